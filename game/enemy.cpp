/*
 * Runs one opponent machine frame by frame and draws it with its projectiles. Update turns the
 * machine to the player, swings the arms, then lets Move and Attack work from that fresh facing
 * before it advances the projectile pools. Attack is a timeline driven by attackTimer: it launches
 * by calling Fire on slots of fixed pools, reused in rotation through the next... indices. Draw
 * reads the resulting state through the controller's camera and zoom, so pControl must be set
 * before Update or Draw runs.
 */
#include "game/enemy.h"

#include <initializer_list>

#include "engine/tesra.h"
#include "game/control.h"
#include "game/game_sounds.h"

namespace {
constexpr double kQuarterTurn = 1.570796325;
constexpr double kMissileSpread = 1.25663706;
}  // namespace

// Runs while the controller is still being built, so pControl must not be used here. The engine
// has to be started first, or the picture handles are invalid.
CEnemy::CEnemy() {
  position = myVECTOR(300, 0);
  imgBody = LoadImageFile("pics/Enemy/Body.png", 0);
  imgArmR = LoadImageFile("pics/Enemy/Arm_R.png", 0);
  imgArmL = LoadImageFile("pics/Enemy/Arm_L.png", 0);
  imgShadow = LoadImageFile("pics/Enemy/Shadow.png", 0);
  imgLC1 = LoadImageFile("pics/Enemy/LC_1.png", 0);
  imgLC2 = LoadImageFile("pics/Enemy/LC_2.png", 0);
  imgLM = LoadImageFile("pics/Enemy/LM.png", 0);
  imgSM = LoadImageFile("pics/Enemy/SM.png", 0);
}

// Restores the match state but keeps the pictures. Attack kind 0 gives 300 idle frames before the
// first attack, and a zero moveTimer makes the next Move pick a pattern at once.
void CEnemy::Reset() {
  hp = 100;
  position = myVECTOR(300, 0);
  armAngle = myVECTOR(1, 0);
  armTarget = myVECTOR(1, 0);
  moveMode = 0;
  moveTimer = 0;
  attackKind = 0;
  attackTimer = 0;
  velocity = myVECTOR(0, 0);
  facing = myVECTOR(-1, 0);
  nextLargeCannon = nextSmallCannon = nextLargeMissile = nextSmallMissile = 0;
  for (CBullet& b : largeCannons) b.active = false;
  for (CBullet& b : smallCannons) b.active = false;
  for (CBullet& b : largeMissiles) b.active = false;
  for (CBullet& b : smallMissiles) b.active = false;
}

void CEnemy::Update() {
  facing = (pControl->player.position - position).Normalized();

  // The angle left between arm and target, limited to 0.4 radians a frame. A quarter turn (1.571)
  // thus takes four frames: three of 0.4 and one of about 0.371.
  double t = armTarget.ToLocal(armAngle).Angle();
  if (t < -0.4) t = -0.4;
  if (t > 0.4) t = 0.4;
  armAngle = armAngle.Rotated(t);

  Move();
  Attack();

  // Runs after Attack, so a projectile launched this frame also takes its first step this frame.
  for (CBullet& b : largeCannons) b.Update();
  for (CBullet& b : smallCannons) b.Update();
  for (CBullet& b : largeMissiles) b.Update();
  for (CBullet& b : smallMissiles) b.Update();
}

void CEnemy::Move() {
  if (moveTimer == 0) {
    moveTimer = RandomUpTo(100) + 50;
    // Modes 1 to 8 are read as two base-3 digits: mode / 3 picks forward or back, mode % 3 picks
    // the side. Mode 5 gives 1 and 2, so it closes in while pushing against side. Mode 0, no push
    // at all, is never drawn.
    moveMode = RandomUpTo(7) + 1;
  }
  // Damping against a push of 1.2 levels off at 12 units a frame along each axis, since 12 x 0.9 +
  // 1.2 = 12.
  velocity = velocity * 0.9;
  myVECTOR side = facing.Rotated(kQuarterTurn);
  switch (moveMode / 3) {
    case 1: velocity = velocity + facing * 1.2; break;
    case 2: velocity = velocity - facing * 1.2; break;
    default: break;
  }
  switch (moveMode % 3) {
    case 1: velocity = velocity + side * 1.2; break;
    case 2: velocity = velocity - side * 1.2; break;
    default: break;
  }
  position = position + velocity;
  --moveTimer;
}

void CEnemy::Attack() {
  // With hp below 1 the timer counts past 300 and no longer matches, so no new attack starts until
  // Reset.
  if (attackTimer == 300 && hp >= 1) {
    attackTimer = 0;
    attackKind = RandomUpTo(3) + 1;
  }
  const int t = attackTimer;
  const myVECTOR muzzle = position + facing * 60;
  switch (attackKind) {
    case 1:  // large cannon: charge at the muzzle, then release
      if (t == 0) armTarget = myVECTOR(1, 0);
      // The same slot is fired again each frame at speed 0, which pins it to the moving muzzle
      // while size grows from 0 to 0.98. The index advances only on release, so the charged shell
      // is the one that flies.
      if (t < 50) {
        CEnemyBullet_LargeCannon& shell = largeCannons[nextLargeCannon];
        shell.Fire(muzzle, myVECTOR(1, 0), 0);
        shell.size = t / 50.0;
      } else if (t == 50) {
        largeCannons[nextLargeCannon].Fire(muzzle, facing, 100);
        PlayGameSound(GameSound::LargeCannon, ScreenPan(position));
        nextLargeCannon = (nextLargeCannon + 1) % 2;
      }
      break;
    case 2:  // small cannon barrage
      if (t == 0) armTarget = myVECTOR(0, 1);
      // Frames 8 to 256 in steps of 8 make 32 shots, one full round of the pool. Odd multiples of
      // 8 start 60 degrees to one side and aim 6 degrees outward; even ones mirror that.
      if (t > 0 && t <= 256 && t % 8 == 0) {
        if (t == 8) PlayGameSound(GameSound::ShellBarrage, ScreenPan(position));
        double d = (t % 16 == 0) ? 1.0 : -1.0;
        double a = d * 3.14159265;
        smallCannons[nextSmallCannon].Fire(position + (facing * 120).Rotated(a / 3.0),
                                           facing.Rotated(a / 30.0), 100.0);
        nextSmallCannon = (nextSmallCannon + 1) % 32;
      }
      break;
    case 3:  // large missile pair
      if (t == 0) armTarget = myVECTOR(-1, -0.4);
      if (t == 30) {
        PlayGameSound(GameSound::LargeMissiles, ScreenPan(position));
        largeMissiles[nextLargeMissile].Fire(position + (facing * 60).Rotated(-kMissileSpread),
                                             facing.Rotated(-0.2), 70);
        nextLargeMissile = (nextLargeMissile + 1) % 2;
        largeMissiles[nextLargeMissile].Fire(position + (facing * 60).Rotated(kMissileSpread),
                                             facing.Rotated(0.2), 70);
        nextLargeMissile = (nextLargeMissile + 1) % 2;
      }
      break;
    case 4:  // small missile stream
      if (t == 0) armTarget = myVECTOR(-1, 0);
      // Fifteen frames with two missiles each use 30 slots, so the pool of 60 holds two whole
      // streams.
      if (t >= 30 && t <= 72 && t % 3 == 0) {
        if (t == 30) PlayGameSound(GameSound::SmallMissiles, ScreenPan(position));
        for (double side : {-1.0, 1.0}) {
          CEnemyBullet_SmallMissile& missile = smallMissiles[nextSmallMissile];
          missile.Fire(position + (facing * 60).Rotated(side * kMissileSpread),
                       facing.Rotated(side * 0.8), 30.0);
          // A missile expires by age, so a reused slot must start counting from zero again.
          missile.age = 0;
          nextSmallMissile = (nextSmallMissile + 1) % 60;
        }
      }
      break;
    default: break;
  }
  ++attackTimer;
}

void CEnemy::Draw() {
  const double af = facing.Angle();
  // Five jittered afterimages trail back along the velocity, drawn first so that the body covers
  // them.
  for (int i = 1; i <= 13; i += 3) {
    myVECTOR s = WorldToScreen(position - velocity * i);
    int jy = RandomUpTo(10) - 5;
    int jx = RandomUpTo(10) - 5;
    DrawImageRotated(static_cast<int>(s.x) + jx, static_cast<int>(s.y) + jy, 45, 105,
                     pControl->zoom, af, imgShadow, 1, 0);
  }
  DrawAtWorldPoint(position, 45, 105, 1.0, af, imgBody);

  const double h = armAngle.Angle();
  // armAngle is relative to facing; the other arm uses the negated angle, so one value moves both
  // symmetrically.
  DrawAtWorldPoint(position + myVECTOR(18, 73).Rotated(af), 82, 177, 1.0, facing.Rotated(h).Angle(), imgArmR);
  DrawAtWorldPoint(position + myVECTOR(18, -73).Rotated(af), 82, 32, 1.0,
                   facing.Rotated(-h).Angle(), imgArmL);

  // The bar shrinks downward: hp 50 fills from y 240 to 480.
  DrawRect(630, 480 - hp * 480 / 100, 640, 480, PackColor(0, 0, 255), 1);

  for (CEnemyBullet_LargeCannon& shell : largeCannons) {
    if (!shell.active) continue;
    myVECTOR s = WorldToScreen(shell.position);
    int x = static_cast<int>(s.x), y = static_cast<int>(s.y);
    DrawImageRotated(x, y, 50, 50, pControl->zoom * shell.size, 0, imgLC1, 1, 0);
    // A random centre around 50, 50 makes the second picture flicker over the first.
    int cy = 30 + RandomUpTo(40);
    int cx = 30 + RandomUpTo(40);
    DrawImageRotated(x, y, cx, cy, pControl->zoom * shell.size, 0, imgLC2, 1, 0);
  }
  for (CEnemyBullet_SmallCannon& shell : smallCannons) {
    if (!shell.active) continue;
    myVECTOR s = WorldToScreen(shell.position);
    int x = static_cast<int>(s.x), y = static_cast<int>(s.y);
    DrawImageRotated(x, y, 50, 50, pControl->zoom, 0, imgLC1, 1, 0);
    int cy = 30 + RandomUpTo(40);
    int cx = 30 + RandomUpTo(40);
    DrawImageRotated(x, y, cx, cy, pControl->zoom, 0, imgLC2, 1, 0);
  }
  for (CEnemyBullet_LargeMissile& missile : largeMissiles) {
    if (missile.active)
      DrawAtWorldPoint(missile.position, 119, 74, 1.0, missile.direction.Angle(), imgLM);
  }
  for (CEnemyBullet_SmallMissile& missile : smallMissiles) {
    if (missile.active)
      DrawAtWorldPoint(missile.position, 72, 49, 1.0, missile.direction.Angle(), imgSM);
  }
}
