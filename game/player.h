// CPlayer: the machine the user pilots. It always faces the enemy, moves with
// W, S, A and D (boosted by the right button), fires fireballs at the cursor
// and draws its own gauges.
#pragma once

#include "game/bullet.h"

class CPlayer : public CCharacter {
 public:
  int hp = 100;
  int energy = 1000;
  int hitFlash = 0;
  myVECTOR velocity{0, 0};
  myVECTOR heading{1, 0};
  myVECTOR aim{1, 0};
  CBullet fireballs[5];
  int nextFireball = 0;
  int fireCooldown = 0;
  int imgBody;
  int imgCannon;
  int imgBoosterTop;
  int imgBoosterBottom;
  int imgFireBall[3];

  CPlayer();
  virtual ~CPlayer() = default;

  void Draw() override;
  void Update();
  void Reset();
  void Move();
  void Fire();
};

// The mouse position as a vector of draw-target pixels.
myVECTOR GetMouseVector();
