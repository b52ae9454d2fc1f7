/*
 * Moves the player's machine, launches its fireballs and draws both with the gauges. Update runs
 * Move first, since that refreshes the heading and aim from which Fire places and directs a shot,
 * and then tests the fireballs against the enemy. Boosts and shots draw on one energy store, so
 * boosting can delay a shot.
 */
#include "game/player.h"

#include "engine/tesra.h"
#include "game/control.h"
#include "game/game_sounds.h"
#include "game/pad_input.h"

namespace {
constexpr double kQuarterTurn = 1.570796325;
}  // namespace

myVECTOR GetMouseVector() {
  int x = 0, y = 0;
  GetMousePosition(&x, &y);
  return myVECTOR(x, y);
}

CPlayer::CPlayer() {
  position = myVECTOR(-300, 0);
  imgBody = LoadImageFile("pics/Player/Body.png", 0);
  imgCannon = LoadImageFile("pics/Player/Cannon.png", 0);
  imgBoosterTop = LoadImageFile("pics/Player/Booster_top.png", 0);
  imgBoosterBottom = LoadImageFile("pics/Player/Booster_bottom.png", 0);
  imgFireBall[0] = LoadImageFile("pics/Player/FireBall_1.png", 0);
  imgFireBall[1] = LoadImageFile("pics/Player/FireBall_2.png", 0);
  imgFireBall[2] = LoadImageFile("pics/Player/FireBall_3.png", 0);
}

void CPlayer::Reset() {
  hp = 100;
  energy = 1000;
  position = myVECTOR(-300, 0);
  velocity = myVECTOR(0, 0);
  heading = myVECTOR(1, 0);
  aim = myVECTOR(1, 0);
  nextFireball = 0;
  fireCooldown = 0;
}

void CPlayer::Update() {
  Move();
  // A hold count of 1 is the first frame of a press, so holding does not repeat the shot. The
  // cooldown of 50 already drops to 49 in the firing frame, allowing the next shot 50 frames
  // later.
  bool fire = leftHold == 1 || padControls.fireHold == 1;
  if (fire && fireCooldown == 0 && energy >= 300) {
    Fire();
    PlayGameSound(GameSound::Fireball, ScreenPan(position));
    energy -= 300;
    fireCooldown = 50;
  }
  if (fireCooldown > 0) --fireCooldown;

  CEnemy& enemy = pControl->enemy;
  for (CBullet& fireball : fireballs) {
    fireball.Update();
    if ((fireball.position - enemy.position).Length() < 140 && fireball.active) {
      enemy.hp -= 5;
      fireball.active = false;
    }
  }
}

void CPlayer::Move() {
  heading = (pControl->enemy.position - position).Normalized();
  aim = padControls.stickAims ? padControls.aim : (GetMouseVector() - WorldToScreen(position)).Normalized();
  // This damping limits speed: under a steady push a, velocity settles at 10a, so 2.4 leads to 24
  // per frame and 5.0 to 50.
  velocity = velocity * 0.9;

  // Each held key pays for its own boost.
  auto acceleration = [this] {
    if ((rightHold != 0 || padControls.boostHold != 0) && energy >= 16) {
      energy -= 16;
      return 5.0;
    }
    return 2.4;
  };
  myVECTOR side = heading.Rotated(kQuarterTurn);
  if (keyHold[KEY_INPUT_W]) velocity = velocity + heading * acceleration();
  if (keyHold[KEY_INPUT_S]) velocity = velocity - heading * acceleration();
  if (keyHold[KEY_INPUT_A]) velocity = velocity + side * acceleration();
  if (keyHold[KEY_INPUT_D]) velocity = velocity - side * acceleration();
  // The left stick moves as the keys do, as far as it is pushed; a pushed
  // stick pays for one boost.
  if (padControls.toward != 0 || padControls.circle != 0) {
    // Called once and stored, because each call may take 16 energy; calling it per axis could
    // charge twice.
    double push = acceleration();
    velocity = velocity + heading * (push * padControls.toward) + side * (push * padControls.circle);
  }

  if (energy < 1000) energy += 10;
  position = position + velocity;
}

void CPlayer::Fire() {
  myVECTOR v = aim * 100 + velocity;
  double theta = heading.Angle();
  myVECTOR start = position + myVECTOR(25, 40).Rotated(theta) + aim * 300;
  fireballs[nextFireball].Fire(start, v.Normalized(), v.Length());
  // The slots form a ring: after index 4 comes 0, reused without asking whether its fireball is
  // still active.
  nextFireball = (nextFireball + 1) % 5;
}

void CPlayer::Draw() {
  if (hitFlash != 0) DrawRect(0, 0, 640, 480, PackColor(255, 0, 0), 1);
  hitFlash = 0;
  // At 75 hp the bar starts at y = 25 * 480 / 100 = 120 and reaches down to 480.
  DrawRect(0, (100 - hp) * 480 / 100, 10, 480, PackColor(255, 0, 0), 1);
  DrawRect(8, (1000 - energy) * 480 / 1000, 16, 480, PackColor(0, 255, 0), 1);

  for (CBullet& fireball : fireballs) {
    if (!fireball.active) continue;
    int picture = imgFireBall[RandomUpTo(2)];
    // A fireball flying straight down the screen has angle pi/2, so its picture is drawn unturned.
    DrawAtWorldPoint(fireball.position, 26, 65, 1.0, fireball.direction.Angle() - kQuarterTurn, picture);
  }

  double theta = heading.Angle();
  DrawAtWorldPoint(position + myVECTOR(27, 43).Rotated(theta), 154, 184, 1.0,
                   aim.Rotated(-0.137).Angle(), imgCannon);
  DrawAtWorldPoint(position, 133, 140, 1.0, theta, imgBody);
  DrawAtWorldPoint(position, 133, 140, 1.0, theta, imgBoosterTop);
  DrawAtWorldPoint(position, 133, 140, 1.0, theta, imgBoosterBottom);
}
