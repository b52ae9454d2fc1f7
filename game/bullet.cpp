/*
 * Moves each projectile one step per Update and tests enemy shots against the player reached
 * through pControl, which must be set first. Enemy kinds move even while inactive; HitPlayer is
 * what ignores them then.
 */
#include "game/bullet.h"

#include "game/control.h"

void CBullet::Update() {
  if (active) position = position + direction * speed;
}

void CBullet::Fire(const myVECTOR& from, const myVECTOR& towards, double launchSpeed) {
  active = true;
  position = from;
  direction = towards;
  speed = launchSpeed;
}

bool CBullet::HitPlayer(double radius, int damage) {
  CPlayer& player = pControl->player;
  if (!active || (position - player.position).Length() >= radius) return false;
  active = false;
  player.hp -= damage;
  player.hitFlash = 1;
  return true;
}

void CBullet::SteerTowardPlayer(double window, double turnLimit) {
  myVECTOR toPlayer = (pControl->player.position - position).ToLocal(direction);
  double t = toPlayer.Angle();
  if (-window < t && t < window) {
    if (t < -turnLimit) t = -turnLimit;
    if (t > turnLimit) t = turnLimit;
    direction = direction.Rotated(t).Normalized();
  }
}

void CEnemyBullet_LargeCannon::Update() {
  speed = speed + 1.0;
  position = position + direction * speed;
  size = size + 0.5;
  // Starting from size 0, the first test comes on the third update, at size 1.5 and radius 90.
  // Fire leaves size unchanged.
  if (size > 1.0) HitPlayer(size * 60, 20);
}

void CEnemyBullet_SmallCannon::Update() {
  position = position + direction * speed;
  HitPlayer(100, 4);
}

void CEnemyBullet_LargeMissile::Update() {
  SteerTowardPlayer(1.570796325, 0.02);
  position = position + direction * speed;
  HitPlayer(100, 10);
}

void CEnemyBullet_SmallMissile::Update() {
  age = age + 1;
  // Counting from age 0, the first 40 updates fly straight and add 20 to the speed; steering
  // starts at 41.
  if (age > 40) {
    SteerTowardPlayer(2.24399475, 0.036);
  } else {
    speed = speed + 0.5;
  }
  if (age > 300) active = false;
  position = position + direction * speed;
  HitPlayer(100, 1);
}
