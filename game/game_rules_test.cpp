// The game's rules frame by frame: camera, scene states, hold counters,
// movement, firing, the enemy's attack schedule and the projectiles. The
// engine is not started, so pictures and fonts are invalid handles and
// nothing is drawn; only the rules are exercised.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

#include "engine/tesra.h"
#include "game/control.h"

namespace {

class GameRules : public ::testing::Test {
 protected:
  void SetUp() override {
    SeedRandom(12345);
    pControl = new CControl();
    for (int& k : keyHold) k = 0;
    leftHold = rightHold = 0;
  }
  void TearDown() override {
    delete pControl;
    pControl = nullptr;
  }
  CControl& control() { return *pControl; }
  CPlayer& player() { return pControl->player; }
  CEnemy& enemy() { return pControl->enemy; }
};

TEST_F(GameRules, CameraFramesBothMachines) {
  player().position = myVECTOR(10, 20);
  enemy().position = myVECTOR(10, 20);
  control().Frame();
  EXPECT_EQ(control().zoom, 1.0);
  EXPECT_EQ(control().camera.x, 10);
  EXPECT_EQ(control().camera.y, 20);

  player().position = myVECTOR(-450, 0);
  enemy().position = myVECTOR(450, 0);
  control().Frame();
  EXPECT_DOUBLE_EQ(control().zoom, 0.5);
  myVECTOR p = WorldToScreen(player().position);
  myVECTOR e = WorldToScreen(enemy().position);
  EXPECT_DOUBLE_EQ(p.x, 320 - 225);
  EXPECT_DOUBLE_EQ(e.x, 320 + 225);
  EXPECT_DOUBLE_EQ(p.y, 240);
}

TEST_F(GameRules, BothMachinesDownInOneFrameIsALoss) {
  control().state = 1;
  player().hp = 0;
  enemy().hp = -3;
  control().Frame();
  EXPECT_EQ(control().state, 2);
}

TEST_F(GameRules, ResultLastsExactly300FramesThenBothMachinesAreReset) {
  control().state = 1;
  enemy().hp = 0;
  control().Frame();  // the result begins
  ASSERT_EQ(control().state, 3);
  int frames = 1;
  while (control().state == 3) {
    control().Frame();
    ++frames;
    ASSERT_LE(frames, 400);
  }
  EXPECT_EQ(frames, 301);  // 300 result frames, then the title frame
  EXPECT_EQ(control().state, 0);
  EXPECT_EQ(enemy().hp, 100);  // both machines were reset
  EXPECT_EQ(player().position.x, -300);
}

TEST_F(GameRules, WFromRestApproachesTwentyFourOrFiftyBoosted) {
  enemy().position = myVECTOR(1e12, 0);  // never reached, so W keeps its heading
  keyHold[17] = 1;
  for (int i = 0; i < 300; ++i) player().Move();
  EXPECT_NEAR(player().velocity.Length(), 24.0, 1e-6);

  player().Reset();
  enemy().position = myVECTOR(1e12, 0);
  rightHold = 1;
  player().energy = 1000000;  // enough to boost every frame
  for (int i = 0; i < 300; ++i) player().Move();
  EXPECT_NEAR(player().velocity.Length(), 50.0, 1e-6);
}

TEST_F(GameRules, BoostSpendsSixteenAndRefillsTen) {
  enemy().position = myVECTOR(1e12, 0);
  keyHold[17] = 1;
  rightHold = 1;
  player().energy = 40;
  // (energy after the frame, push of the frame): boosted frames cost 16 and
  // push 5.0; a frame that finds less than 16 pushes 2.4; every frame
  // refills 10.
  const struct {
    int energy;
    double push;
  } frames[] = {{34, 5.0}, {28, 5.0}, {22, 5.0}, {16, 5.0},
                {10, 5.0}, {20, 2.4}, {14, 5.0}, {24, 2.4}};
  for (const auto& frame : frames) {
    myVECTOR before = player().velocity;
    player().Move();
    EXPECT_EQ(player().energy, frame.energy);
    EXPECT_NEAR(player().velocity.x - before.x * 0.9, frame.push, 1e-9);
  }

  keyHold[30] = 1;  // W and A together cost 32
  player().energy = 500;
  player().Move();
  EXPECT_EQ(player().energy, 500 - 32 + 10);
}

TEST_F(GameRules, FireNeedsAFreshPressEnergyAndCooldown) {
  leftHold = 1;
  player().Update();
  EXPECT_TRUE(player().fireballs[0].active);
  EXPECT_EQ(player().fireCooldown, 49);
  EXPECT_EQ(player().energy, 1000 - 300);  // full: no refill before the launch

  leftHold = 2;  // held: nothing more
  player().Update();
  EXPECT_FALSE(player().fireballs[1].active);

  for (int i = 0; i < 48; ++i) player().Update();
  EXPECT_EQ(player().fireCooldown, 0);
  leftHold = 1;
  player().energy = 289;  // the move's refill makes 299: not enough
  player().Update();
  EXPECT_FALSE(player().fireballs[1].active);

  player().energy = 1000;
  player().Update();
  EXPECT_TRUE(player().fireballs[1].active);
  EXPECT_EQ(player().nextFireball, 2);

  // the sixth launch reuses slot 0
  for (int launch = 3; launch <= 6; ++launch) {
    player().fireCooldown = 0;
    player().energy = 1000;
    player().Update();
  }
  EXPECT_EQ(player().nextFireball, 1);
}

TEST_F(GameRules, FireballInheritsVelocityAndStartsAheadOfTheCannon) {
  player().aim = myVECTOR(0, 1);
  player().velocity = myVECTOR(3, 4);
  player().heading = myVECTOR(1, 0);
  player().Fire();
  const CBullet& ball = player().fireballs[0];
  EXPECT_NEAR(ball.speed, std::sqrt(3.0 * 3.0 + 104.0 * 104.0), 1e-9);
  EXPECT_NEAR(ball.position.x, -300 + 25, 1e-9);
  EXPECT_NEAR(ball.position.y, 40 + 300, 1e-9);
}

TEST_F(GameRules, EnemyWaitsThreeHundredFramesBeforeItsFirstAttack) {
  for (int frame = 1; frame <= 300; ++frame) {
    enemy().Update();
    ASSERT_EQ(enemy().attackKind, 0) << frame;
  }
  enemy().Update();  // frame 301: the first attack's t = 0 step
  EXPECT_GE(enemy().attackKind, 1);
  EXPECT_LE(enemy().attackKind, 4);
  EXPECT_EQ(enemy().attackTimer, 1);
}

// Counts the launches of one attack frame by frame: a launch is a Fire of a
// slot, seen as the slot's speed being set to the launch speed.
TEST_F(GameRules, AttackSchedulesLaunchOnTheirFrames) {
  std::vector<int> barrage, stream;
  for (int t = 8; t <= 256; t += 8) barrage.push_back(t);
  for (int t = 30; t <= 72; t += 3) stream.push_back(t);
  struct Case {
    int kind;
    std::vector<int> launchFrames;
    int launchesPerFrame;
    myVECTOR armTarget;
  };
  const Case cases[] = {
      {1, {50}, 1, myVECTOR(1, 0)},
      {2, barrage, 1, myVECTOR(0, 1)},
      {3, {30}, 2, myVECTOR(-1, -0.4)},
      {4, stream, 2, myVECTOR(-1, 0)},
  };
  for (const Case& c : cases) {
    enemy().Reset();
    enemy().attackKind = c.kind;
    auto launched = [&] {
      int n = 0;
      for (auto& b : enemy().largeCannons) n += b.active && b.speed == 100;
      for (auto& b : enemy().smallCannons) n += b.active;
      for (auto& b : enemy().largeMissiles) n += b.active;
      for (auto& b : enemy().smallMissiles) n += b.active;
      return n;
    };
    std::vector<int> seen;
    for (int t = 0; t < 300; ++t) {
      int before = launched();
      enemy().Attack();
      int now = launched();
      if (now != before) {
        EXPECT_EQ(now - before, c.launchesPerFrame) << "kind " << c.kind << " t " << t;
        seen.push_back(t);
      }
      if (t == 0) {
        EXPECT_EQ(enemy().armTarget.x, c.armTarget.x) << "kind " << c.kind;
        EXPECT_EQ(enemy().armTarget.y, c.armTarget.y) << "kind " << c.kind;
      }
    }
    EXPECT_EQ(seen, c.launchFrames) << "kind " << c.kind;
  }
  // the stream launched 30 small missiles in turn
  EXPECT_EQ(enemy().nextSmallMissile, 30);
}

TEST_F(GameRules, LargeCannonChargesAtTheMuzzleThenFlies) {
  enemy().position = myVECTOR(0, 0);
  enemy().facing = myVECTOR(0, 1);
  enemy().attackKind = 1;
  enemy().attackTimer = 0;
  player().position = myVECTOR(100000, 0);  // far away: no hit
  enemy().Attack();
  EXPECT_EQ(enemy().armTarget.x, 1);
  const CEnemyBullet_LargeCannon& shell = enemy().largeCannons[0];
  EXPECT_TRUE(shell.active);
  EXPECT_EQ(shell.size, 0.0);
  EXPECT_EQ(shell.position.y, 60);
  for (int t = 1; t <= 50; ++t) enemy().Attack();
  EXPECT_EQ(shell.speed, 100);
  EXPECT_EQ(enemy().nextLargeCannon, 1);
}

TEST_F(GameRules, ReleasedShellHitRadiusGrows) {
  CEnemyBullet_LargeCannon shell;
  shell.Fire(myVECTOR(0, 0), myVECTOR(1, 0), 100);
  shell.size = 1.48;
  player().position = myVECTOR(101 + 118.7, 0);  // inside 118.8 after one step
  shell.Update();
  EXPECT_FALSE(shell.active);
  EXPECT_EQ(player().hp, 80);
  EXPECT_EQ(player().hitFlash, 1);

  CEnemyBullet_LargeCannon second;
  second.Fire(myVECTOR(0, 0), myVECTOR(1, 0), 100);
  second.size = 1.48;
  player().position = myVECTOR(101 + 118.9, 0);  // just outside 118.8
  second.Update();
  EXPECT_TRUE(second.active);
  player().position = myVECTOR(101 + 102 + 148.7, 0);  // inside 148.8 next frame
  second.Update();
  EXPECT_FALSE(second.active);
}

TEST_F(GameRules, LargeMissileIgnoresATargetExactlyAbeam) {
  CEnemyBullet_LargeMissile missile;
  missile.Fire(myVECTOR(0, 0), myVECTOR(1, 0), 0);
  player().position = myVECTOR(0, 1000);
  missile.Update();
  EXPECT_EQ(missile.direction.x, 1);
  EXPECT_EQ(missile.direction.y, 0);

  player().position = myVECTOR(1000, 1000);  // 45 degrees: turns by 0.02
  missile.Update();
  EXPECT_NEAR(missile.direction.Angle(), 0.02, 1e-12);
}

TEST_F(GameRules, SmallMissileAcceleratesThenTurnsAtMost0036) {
  CEnemyBullet_SmallMissile missile;
  missile.Fire(myVECTOR(0, 0), myVECTOR(1, 0).Rotated(0.8), 30);
  missile.age = 0;
  player().position = myVECTOR(1e7, 0);
  for (int i = 0; i < 40; ++i) missile.Update();
  EXPECT_DOUBLE_EQ(missile.speed, 50);
  EXPECT_NEAR(missile.direction.Angle(), 0.8, 1e-12);
  double before = missile.direction.Angle();
  missile.Update();
  EXPECT_NEAR(before - missile.direction.Angle(), 0.036, 1e-9);
  for (int i = 41; i < 300; ++i) missile.Update();
  EXPECT_TRUE(missile.active);
  missile.Update();  // age 301
  EXPECT_FALSE(missile.active);
}

TEST_F(GameRules, TwoHitsInOneFrameBothCount) {
  control().state = 1;
  player().position = myVECTOR(0, 0);
  enemy().position = myVECTOR(5000, 0);
  enemy().smallCannons[0].Fire(myVECTOR(10, 0), myVECTOR(1, 0), 0);
  enemy().smallCannons[1].Fire(myVECTOR(-10, 0), myVECTOR(1, 0), 0);
  enemy().smallCannons[0].Update();
  enemy().smallCannons[1].Update();
  EXPECT_EQ(player().hp, 92);
  EXPECT_FALSE(enemy().smallCannons[0].active);
  EXPECT_FALSE(enemy().smallCannons[1].active);
}

TEST_F(GameRules, FireballHitsTheEnemyWithinOneHundredForty) {
  enemy().position = myVECTOR(0, 0);
  player().fireballs[2].Fire(myVECTOR(-139, 0), myVECTOR(0, 1), 0);
  player().Update();
  EXPECT_EQ(enemy().hp, 95);
  EXPECT_FALSE(player().fireballs[2].active);
}

// A projectile of kind T built (default-initialised, as a member of its pool
// is) in memory that held something else before: every byte 0xFF, a NaN in
// each double.
template <typename T>
void ExpectNeverLaunchedSlotIsDefined(const char* kind) {
  SCOPED_TRACE(kind);
  alignas(T) unsigned char storage[sizeof(T)];
  memset(storage, 0xFF, sizeof storage);
  asm volatile("" : : "r"(storage) : "memory");  // the old contents stay in place
  T* slot = new (storage) T;
  EXPECT_FALSE(slot->active);
  EXPECT_EQ(slot->position.x, 0);
  EXPECT_EQ(slot->position.y, 0);
  EXPECT_EQ(slot->direction.x, 1);
  EXPECT_EQ(slot->direction.y, 0);
  // The hit test and the steering of an idle slot read only defined values.
  slot->Update();
  EXPECT_TRUE(std::isfinite(slot->position.x) && std::isfinite(slot->position.y));
  EXPECT_TRUE(std::isfinite(slot->direction.x) && std::isfinite(slot->direction.y));
  EXPECT_EQ(pControl->player.hp, 100);
  slot->T::~T();
}

TEST_F(GameRules, NeverLaunchedProjectileSlotsHoldDefinedValues) {
  player().position = myVECTOR(30, 40);
  ExpectNeverLaunchedSlotIsDefined<CBullet>("fireball");
  ExpectNeverLaunchedSlotIsDefined<CEnemyBullet_LargeCannon>("large cannon");
  ExpectNeverLaunchedSlotIsDefined<CEnemyBullet_SmallCannon>("small cannon");
  ExpectNeverLaunchedSlotIsDefined<CEnemyBullet_LargeMissile>("large missile");
  ExpectNeverLaunchedSlotIsDefined<CEnemyBullet_SmallMissile>("small missile");
}

}  // namespace
