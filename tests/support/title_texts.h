// The texts of the game's title screen as the scene controller draws them
// (position, Shift-JIS bytes, colour and whether the size-40 font is used),
// shared by the text rendering test and the text benchmark.
#pragma once

namespace tesra::testing {

struct TitleText {
  int x, y;
  const char* text;
  int red, green, blue;
  bool bigFont;
};

inline constexpr TitleText kTitleTexts[9] = {
    {200, 50, "NEBULA FRAY", 255, 255, 0, true},
    {190, 100, "\203}\203E\203X\202\360\215\266\203N\203\212\203b\203N\202\265\202\304\203X\203^\201[\203g",
     255, 255, 0, false},  // マウスを左クリックしてスタート
    {210, 340, "\203}\203V\203\223", 255, 0, 0, false},  // マシン
    {345, 340, "\223G", 0, 0, 255, false},               // 敵
    {260, 340, "\202\360\221\200\217c\202\265\202\304\201@\202\360\223|\202\271\201I", 255, 255, 0,
     false},  // を操縦して　を倒せ！
    {160, 380, "\201@\201@\201@\201@\201@\201@\201@ W:\221O\220i", 255, 255, 0, false},  // 　　　　　　　 W:前進
    {160, 400, "A:\216\236\214v\211\361\202\350\220\371\211\361 S:\214\343\221\336 D:\224\275\216\236\214v\211\361\202\350\220\371\211\361",
     255, 255, 0, false},  // A:時計回り旋回 S:後退 D:反時計回り旋回
    {160, 424, "\211E\203N\203\212\203b\203N\202\265\202\310\202\252\202\347W,A,S,D\202\305\201A\215\202\221\254\210\332\223\256 ",
     255, 255, 0, false},  // 右クリックしながらW,A,S,Dで、高速移動 (and a space)
    {160, 444, "\215\266\203N\203\212\203b\203N\202\305\215U\214\202", 255, 255, 0, false},  // 左クリックで攻撃
};

}  // namespace tesra::testing
