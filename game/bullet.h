// The projectiles: the player's fireball (CBullet) and the four enemy kinds,
// kept in fixed pools inside their owners and reused in turn.
#pragma once

#include "game/character.h"

class CBullet : public CCharacter {
 public:
  bool active = false;
  myVECTOR direction{1, 0};  // a unit vector even before the first launch
  double speed = 0;

  // A projectile's own drawing does nothing; its owner draws it.
  void Draw() override {}
  virtual void Update();
  // Launches the projectile: active, at this position, direction and speed.
  void Fire(const myVECTOR& from, const myVECTOR& towards, double launchSpeed);

 protected:
  // True when the active projectile is within radius of the player; it then
  // becomes inactive and the player takes damage and flashes.
  bool HitPlayer(double radius, int damage);
  // Turns toward the player when the player lies strictly within the window
  // either side of the direction of flight, by at most turnLimit.
  void SteerTowardPlayer(double window, double turnLimit);
};

class CEnemyBullet_LargeCannon : public CBullet {
 public:
  double size = 0;
  void Update() override;
  virtual ~CEnemyBullet_LargeCannon() = default;
};

class CEnemyBullet_SmallCannon : public CBullet {
 public:
  void Update() override;
  virtual ~CEnemyBullet_SmallCannon() = default;
};

class CEnemyBullet_LargeMissile : public CBullet {
 public:
  void Update() override;
  virtual ~CEnemyBullet_LargeMissile() = default;
};

class CEnemyBullet_SmallMissile : public CBullet {
 public:
  int age = 0;
  void Update() override;
  virtual ~CEnemyBullet_SmallMissile() = default;
};
