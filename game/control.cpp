/*
 * Runs the game one frame at a time: input counters, then the match state, the machines' updates,
 * the camera and the drawing. State 0 is the title, 1 the match, 2 a loss and 3 a win. The free
 * functions here read camera and zoom through pControl, so it must be set before they are called.
 */
#include "game/control.h"

#include "engine/tesra.h"
#include "game/game_sounds.h"
#include "game/game_texts.h"
#include "game/pad_input.h"

CControl* pControl = nullptr;
int keyHold[100];
int leftHold;
int rightHold;

myVECTOR WorldToScreen(const myVECTOR& p) {
  // The camera's point lands at the screen centre: at zoom 0.5, a point 100 to its right is drawn
  // at x 370.
  return (p + pControl->camera * -1) * pControl->zoom + myVECTOR(320, 240);
}

// 0 is the screen centre and -1 and 1 its left and right edges; points off screen go beyond that
// range.
double ScreenPan(const myVECTOR& world) { return (WorldToScreen(world).x - 320) / 320; }

void DrawAtWorldPoint(const myVECTOR& world, int cx, int cy, double scaleFactor, double angle, int image) {
  myVECTOR s = WorldToScreen(world);
  DrawImageRotated(static_cast<int>(s.x), static_cast<int>(s.y), cx, cy,
                   pControl->zoom * scaleFactor, angle, image, 1, 0);
}

CControl::CControl() {
  font = CreateFontToHandle(nullptr, 40, -1, -1, -1, -1, 0, -1, -1);
  LoadGameSounds();
}

CControl::~CControl() { ReleaseGameSounds(); }

void CControl::Frame() {
  // Counts frames held, so a value of 1 marks the first frame of a press.
  for (int k = 0; k < 100; ++k) keyHold[k] = IsKeyPressed(k) != 0 ? keyHold[k] + 1 : 0;
  leftHold = (GetMouseButtons() & 1) ? leftHold + 1 : 0;
  rightHold = (GetMouseButtons() & 2) ? rightHold + 1 : 0;
  ReadPadControls();
  // F12 keeps the frame on screen as a picture beside the log.
  bool shotKey = IsKeyPressed(KEY_INPUT_F12) != 0;
  if (shotKey && !screenshotKeyHeld) SaveScreenshot(nullptr);
  screenshotKeyHeld = shotKey;

  if (keyHold[KEY_INPUT_M] == 1) ToggleGameMute();

  if (state == 0 && (leftHold != 0 || padControls.startHold != 0)) {
    state = 1;
    PlayGameSound(GameSound::Click);
  }
  // Tested before the enemy: if both machines are down in the same frame, state is already 2 below
  // and the player loses.
  if (state == 1 && player.hp <= 0) {
    state = 2;
    stateTimer = 0;
    PlayGameSound(GameSound::Explosion, ScreenPan(player.position));
    PlayGameSound(GameSound::Lose);
    RumbleForExplosion();
  }
  if (state == 1 && enemy.hp <= 0) {
    state = 3;
    stateTimer = 0;
    PlayGameSound(GameSound::Explosion, ScreenPan(enemy.position));
    PlayGameSound(GameSound::Win);
  }
  // The timer restarts when the match ends, so the result stays for 300 frames before the title
  // returns with both machines reset.
  if ((state == 2 || state == 3) && stateTimer == 300) {
    state = 0;
    player.Reset();
    enemy.Reset();
  }
  ++stateTimer;

  SetGameMusic(state == 0 ? GameMusic::Title : state == 1 ? GameMusic::Match : GameMusic::None);

  if (state != 0) {
    // Taken before the updates so that a drop in hp shows a hit. The machines keep updating after
    // the match ends, but without hit sounds.
    const int playerHp = player.hp, enemyHp = enemy.hp;
    player.Update();
    enemy.Update();
    // One hit sound a frame for each machine, however many shots landed.
    if (state == 1 && player.hp < playerHp) PlayGameSound(GameSound::PlayerHit, ScreenPan(player.position));
    if (state == 1 && enemy.hp < enemyHp) PlayGameSound(GameSound::EnemyHit, ScreenPan(enemy.position));
    if (player.hitFlash != 0 && player.hp > 0) RumbleForHit();
  }

  camera = (player.position + enemy.position) * 0.5;
  double distance = (player.position + enemy.position * -1).Length();
  // Distance 900 gives zoom 0.5; at 450 or less the zoom stays at 1, which also covers the
  // infinite ratio of a zero distance.
  double ratio = 450 / distance;
  zoom = ratio > 1 ? 1 : ratio;
  // Needs this frame's camera and zoom, as WorldToScreen reads both.
  PlaceCursorOnPadAim(WorldToScreen(player.position));

  DrawRect(0, 0, 640, 480, PackColor(10, 10, 30), 1);
  player.Draw();
  enemy.Draw();
  DrawTexts();
}

void CControl::DrawTexts() {
  using namespace game_texts;
  if (state == 0) {
    const ColorValue yellow = PackColor(255, 255, 0);
    DrawTextStringByFont(200, 50, "NEBULA FRAY", yellow, font, 0, 0);
    DrawTextString(190, 100, kClickToStart, yellow, 0);
    DrawTextString(210, 340, kMachine, PackColor(255, 0, 0), 0);
    DrawTextString(345, 340, kEnemy, PackColor(0, 0, 255), 0);
    DrawTextString(260, 340, kPilotAndDefeat, yellow, 0);
    DrawTextString(160, 380, kForward, yellow, 0);
    DrawTextString(160, 400, kTurnAndBack, yellow, 0);
    DrawTextString(160, 424, kBoost, yellow, 0);
    DrawTextString(160, 444, kAttack, yellow, 0);
  } else if (state == 2) {
    DrawTextStringByFont(245, 200, "YOU LOSE", PackColor(0, 0, 255), font, 0, 0);
  } else if (state == 3) {
    DrawTextStringByFont(250, 200, "YOU WIN", PackColor(255, 0, 0), font, 0, 0);
  }
}
