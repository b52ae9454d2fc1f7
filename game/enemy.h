// CEnemy: the computer-controlled machine. It always faces the player, drifts
// in random patterns and every 300 frames starts one of four attacks, whose
// projectiles it owns, moves and draws.
#pragma once

#include "game/bullet.h"

class CEnemy : public CCharacter {
 public:
  int hp = 100;
  myVECTOR armAngle{1, 0};
  myVECTOR armTarget{1, 0};
  CEnemyBullet_LargeCannon largeCannons[2];
  CEnemyBullet_SmallCannon smallCannons[32];
  CEnemyBullet_LargeMissile largeMissiles[2];
  CEnemyBullet_SmallMissile smallMissiles[60];
  int nextLargeCannon = 0;
  int nextSmallCannon = 0;
  int nextLargeMissile = 0;
  int nextSmallMissile = 0;
  myVECTOR velocity{0, 0};
  myVECTOR facing{-1, 0};
  int moveMode = 0;
  int moveTimer = 0;
  int attackKind = 0;
  int attackTimer = 0;
  int imgBody;
  int imgArmR;
  int imgArmL;
  int imgShadow;
  int imgLC1;
  int imgLC2;
  int imgLM;
  int imgSM;

  CEnemy();
  virtual ~CEnemy() = default;

  void Draw() override;
  void Update();
  void Reset();
  void Move();
  void Attack();
};
