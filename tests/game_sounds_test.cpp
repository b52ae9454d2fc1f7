// NEBULA FRAY's sounds on the virtual desktop: which effect and which music
// loop the game asks for at each moment of a match, the M key's mute, and a
// game whose sounds are in an archive or missing altogether.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"
#include "game/control.h"
#include "game/game_sounds.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace tesra;
namespace vd = tesra::platform::virtual_desktop;

constexpr int kLeftButton = 0x01;
constexpr int kKeyM = 0x4D;  // virtual key of M
// sounds フォルダが見つからないため、音を出さずに動作します
const char kNoSounds[] = "sounds \203t\203H\203\213\203_\202\252\214\251\202\302\202\251\202\347\202\310\202\242\202\275\202\337\201A\211\271\202\360\217o\202\263\202\270\202\311\223\256\215\354\202\265\202\334\202\267";

enum class Sounds { Folder, Archive, Missing };

void Shell(const std::string& command) { ASSERT_EQ(system(command.c_str()), 0) << command; }

class GameSounds : public tesra::testing::GameOnVirtualDesktop {
 protected:
  void Start(Sounds sounds) {
    const std::string work = tesra::testing::WorkingFolder();
    if (sounds != Sounds::Missing) {
      ASSERT_TRUE(tesra::testing::CopyGameFolder("sounds", work));
    }
    if (sounds == Sounds::Archive) {
      Shell("cd '" + work + "' && '" TESRA_BINARY_DIR "/tools/qpkpack/qpkpack' sounds >/dev/null && rm -r sounds");
    }
    ASSERT_NO_FATAL_FAILURE(StartGame(7));
    vd::MoveCursor(960, 540);
  }
  void Click() {
    vd::PressButton(kLeftButton, true);
    ASSERT_TRUE(Frame());
    vd::PressButton(kLeftButton, false);
  }
};

int Starts(GameSound s) { return GameSoundStarts(s); }

TEST_F(GameSounds, EachMomentOfAMatchStartsItsSoundAndEachStateItsMusic) {
  ASSERT_NO_FATAL_FAILURE(Start(Sounds::Folder));
  CControl& control = *pControl;
  ASSERT_TRUE(Frame());
  EXPECT_EQ(CurrentGameMusic(), GameMusic::Title);
  for (int s = 0; s < static_cast<int>(GameSound::Count); ++s) EXPECT_EQ(Starts(GameSound(s)), 0) << s;

  // M mutes on the frame it goes down, not while held; M again unmutes.
  vd::PressKey(kKeyM, true);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(GetSoundMute(), 1);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(GetSoundMute(), 1);
  vd::PressKey(kKeyM, false);
  ASSERT_TRUE(Frame());
  vd::PressKey(kKeyM, true);
  ASSERT_TRUE(Frame());
  vd::PressKey(kKeyM, false);
  EXPECT_EQ(GetSoundMute(), 0);

  // The click that starts the match clicks and fires the first fireball.
  Click();
  ASSERT_EQ(control.state, 1);
  EXPECT_EQ(Starts(GameSound::Click), 1);
  EXPECT_EQ(Starts(GameSound::Fireball), 1);
  EXPECT_EQ(CurrentGameMusic(), GameMusic::Match);
  control.player.hp = 100000;  // the player lives through every attack

  // Each attack's sound starts on the frame its first projectile leaves, and
  // only then.
  struct Attack {
    int kind;
    GameSound sound;
  };
  for (const Attack& a : {Attack{1, GameSound::LargeCannon}, Attack{2, GameSound::ShellBarrage},
                          Attack{3, GameSound::LargeMissiles}, Attack{4, GameSound::SmallMissiles}}) {
    SCOPED_TRACE(a.kind);
    CEnemy& enemy = control.enemy;
    for (CBullet& b : enemy.largeCannons) b.active = false;
    for (CBullet& b : enemy.smallCannons) b.active = false;
    for (CBullet& b : enemy.largeMissiles) b.active = false;
    for (CBullet& b : enemy.smallMissiles) b.active = false;
    enemy.attackKind = a.kind;
    enemy.attackTimer = 0;
    auto left = [&] {
      switch (a.kind) {
        case 1:
          for (CBullet& b : enemy.largeCannons)
            if (b.active && b.speed > 50) return true;  // released, not charging
          return false;
        case 2:
          for (CBullet& b : enemy.smallCannons)
            if (b.active) return true;
          return false;
        case 3:
          for (CBullet& b : enemy.largeMissiles)
            if (b.active) return true;
          return false;
        default:
          for (CBullet& b : enemy.smallMissiles)
            if (b.active) return true;
          return false;
      }
    };
    const int before = Starts(a.sound);
    int leftAt = -1, soundAt = -1;
    for (int frame = 0; frame < 120; ++frame) {
      ASSERT_TRUE(Frame());
      if (leftAt < 0 && left()) leftAt = frame;
      if (soundAt < 0 && Starts(a.sound) > before) soundAt = frame;
    }
    EXPECT_GE(leftAt, 0);
    EXPECT_EQ(soundAt, leftAt);
    EXPECT_EQ(Starts(a.sound), before + 1);
  }

  // Two shells on the player and two fireballs on the enemy in one frame:
  // one hit sound for each machine.
  const int playerHits = Starts(GameSound::PlayerHit), enemyHits = Starts(GameSound::EnemyHit);
  control.enemy.attackKind = 0;
  for (CBullet& b : control.enemy.smallMissiles) b.active = false;
  for (CBullet& b : control.enemy.largeMissiles) b.active = false;
  for (CBullet& b : control.enemy.largeCannons) b.active = false;
  for (CBullet& b : control.enemy.smallCannons) b.active = false;
  for (CBullet& b : control.player.fireballs) b.active = false;
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Starts(GameSound::PlayerHit), playerHits);
  control.enemy.smallCannons[0].Fire(control.player.position, myVECTOR(1, 0), 0);
  control.enemy.smallCannons[1].Fire(control.player.position, myVECTOR(1, 0), 0);
  control.player.fireballs[0].Fire(control.enemy.position, myVECTOR(1, 0), 0);
  control.player.fireballs[1].Fire(control.enemy.position, myVECTOR(1, 0), 0);
  const int hpBefore = control.player.hp, enemyHpBefore = control.enemy.hp;
  ASSERT_TRUE(Frame());
  EXPECT_EQ(control.player.hp, hpBefore - 8);
  EXPECT_EQ(control.enemy.hp, enemyHpBefore - 10);
  EXPECT_EQ(Starts(GameSound::PlayerHit), playerHits + 1);
  EXPECT_EQ(Starts(GameSound::EnemyHit), enemyHits + 1);

  // The enemy falls: its explosion and the win, the music fades.
  control.enemy.hp = 0;
  ASSERT_TRUE(Frame());
  ASSERT_EQ(control.state, 3);
  EXPECT_EQ(Starts(GameSound::Explosion), 1);
  EXPECT_EQ(Starts(GameSound::Win), 1);
  EXPECT_EQ(Starts(GameSound::Lose), 0);
  EXPECT_EQ(CurrentGameMusic(), GameMusic::None);
  while (control.state != 0) ASSERT_TRUE(Frame());
  EXPECT_EQ(CurrentGameMusic(), GameMusic::Title);

  // The next match is lost.
  Click();
  ASSERT_EQ(control.state, 1);
  EXPECT_EQ(Starts(GameSound::Click), 2);
  control.player.hp = 0;
  ASSERT_TRUE(Frame());
  ASSERT_EQ(control.state, 2);
  EXPECT_EQ(Starts(GameSound::Explosion), 2);
  EXPECT_EQ(Starts(GameSound::Lose), 1);
  EXPECT_EQ(Starts(GameSound::Win), 1);
}

// The sounds come from sounds/ or from the archive sounds.qpk standing in for
// it; without either the game runs silent and says so once.
TEST_F(GameSounds, FromAFolderOrAnArchiveOrSilentWithOneLogLine) {
  struct Case {
    const char* name;
    Sounds sounds;
  };
  for (const Case& c : {Case{"folder", Sounds::Folder}, Case{"archive", Sounds::Archive},
                        Case{"missing", Sounds::Missing}}) {
    SCOPED_TRACE(c.name);
    Shell("rm -rf '" + tesra::testing::WorkingFolder() + "'/* ");
    ASSERT_NO_FATAL_FAILURE(Start(c.sounds));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame());
    Click();
    EXPECT_EQ(pControl->state, 1);  // the game plays either way
    const bool silent = c.sounds == Sounds::Missing;
    EXPECT_EQ(Starts(GameSound::Click), silent ? 0 : 1);
    EXPECT_EQ(CurrentGameMusic(), silent ? GameMusic::None : GameMusic::Match);
    TearDown();
    const std::string log = tesra::testing::EngineLog();
    EXPECT_EQ(tesra::testing::CountInLog(log, kNoSounds), silent ? 1u : 0u) << log;
    // A sound that failed to load would be named with its path.
    EXPECT_EQ(log.find("sounds/"), std::string::npos) << log;
    EXPECT_NE(log.find("Total size:0("), std::string::npos);
  }
}

}  // namespace
