// The game's Japanese texts as the Shift-JIS bytes the engine draws.
#pragma once

namespace game_texts {

// マウスを左クリックしてスタート
inline constexpr char kClickToStart[] = "\203}\203E\203X\202\360\215\266\203N\203\212\203b\203N\202\265\202\304\203X\203^\201[\203g";
// マシン
inline constexpr char kMachine[] = "\203}\203V\203\223";
// 敵
inline constexpr char kEnemy[] = "\223G";
// を操縦して　を倒せ！
inline constexpr char kPilotAndDefeat[] = "\202\360\221\200\217c\202\265\202\304\201@\202\360\223|\202\271\201I";
// 　　　　　　　 W:前進 (seven ideographic spaces and one plain space)
inline constexpr char kForward[] = "\201@\201@\201@\201@\201@\201@\201@ W:\221O\220i";
// A:時計回り旋回 S:後退 D:反時計回り旋回
inline constexpr char kTurnAndBack[] = "A:\216\236\214v\211\361\202\350\220\371\211\361 S:\214\343\221\336 D:\224\275\216\236\214v\211\361\202\350\220\371\211\361";
// 右クリックしながらW,A,S,Dで、高速移動 (ends with one plain space)
inline constexpr char kBoost[] = "\211E\203N\203\212\203b\203N\202\265\202\310\202\252\202\347W,A,S,D\202\305\201A\215\202\221\254\210\332\223\256 ";
// 左クリックで攻撃
inline constexpr char kAttack[] = "\215\266\203N\203\212\203b\203N\202\305\215U\214\202";

}  // namespace game_texts
