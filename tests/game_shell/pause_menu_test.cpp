// The pause menu of a map: what pauses it, what stops and what goes on while paused, which sounds
// play again, F1, the loading note, restart, back to the menu and quit.
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "game/localization/FadeOverlay.h"
#include "game/shell/PauseMenu.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_shell/shell_fixture.h"

namespace {

// Starts each test on a loaded map with its pause menu found. A failed ASSERT in SetUp keeps the
// test body from running, so the tests use both pointers without checking them.
class PauseTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Load("TestStreet");
        pause = world().FindObjectOfType<game::PauseMenu>();
        ASSERT_NE(pause, nullptr);
        ASSERT_TRUE(pause->inGameUI) << "the map's instance names its driving interface";
        hud = pause->inGameUI.get();
    }
    // The clip loops, so a source that falls silent was stopped or paused and did not merely reach
    // its end.
    eng::AudioSource* Source(const char* name, float volume, bool play) {
        auto* s = world().CreateObject(name)->AddComponent<eng::AudioSource>();
        s->SetClip("sounds/ambience.wav");
        s->SetLoop(true);
        s->SetVolume(volume);
        if (play) s->Play();
        return s;
    }
    // Both point into the loaded map; after a restart or a change of scene they must not be used.
    game::PauseMenu* pause = nullptr;
    eng::SceneObject* hud = nullptr;
};

struct PauseWay {
    const char* name;
    const char* script;
};

class PauseWays : public PauseTest, public ::testing::WithParamInterface<PauseWay> {};

// Each way of pausing must end in the same state, so all of them go through the same checks, and
// Resume must undo every part of it.
TEST_P(PauseWays, StopGameTimeShowTheMenuAndHideTheDrivingInterface) {
    run().Run(1.0);
    Script(GetParam().script);
    run().RunFrames(3);
    EXPECT_TRUE(pause->GameIsPaused);
    EXPECT_EQ(world().time().timeScale, 0.0f);
    EXPECT_TRUE(Shown("PausePanel"));
    EXPECT_FALSE(hud->activeSelf());
    const eng::Json shell = Shell();
    EXPECT_EQ(shell["paused"], true);
    EXPECT_EQ(shell["timeScale"], 0.0);

    // Frames go on, game time and the vehicle do not.
    auto* bus = world().FindObjectOfType<game::Trolleybus>();
    const eng::Vector3 at = bus->transform().position();
    const double t = world().time().frameTime;
    const long long frames = world().time().frameCount;
    run().RunFrames(60);
    // Compared exactly: a paused frame must add nothing to game time, not just very little, while
    // the frame count still grows by one each.
    EXPECT_EQ(world().time().frameTime, t);
    EXPECT_EQ(world().time().frameCount, frames + 60);
    EXPECT_EQ(bus->transform().position().x, at.x);
    EXPECT_EQ(bus->transform().position().z, at.z);

    // The click has to work with the time scale at 0, or there would be no way out of the menu by
    // its own button.
    Click("PauseMenu/PausePanel/PauseHome/Resume");
    EXPECT_FALSE(pause->GameIsPaused);
    EXPECT_EQ(world().time().timeScale, 1.0f);
    EXPECT_FALSE(Shown("PausePanel"));
    EXPECT_TRUE(hud->activeSelf());
}

// The last argument names each test after its case; gtest accepts only letters, digits and
// underscores there, and no name twice.
INSTANTIATE_TEST_SUITE_P(Ways, PauseWays,
                         ::testing::Values(PauseWay{"EscapeKey", "0 key Escape down\n0.02 key Escape up"},
                                           PauseWay{"OnScreenPauseButton", "0 click PauseMenu/PauseButton"},
                                           PauseWay{"GamepadStart",
                                                    "0 button Pause down\n0.02 button Pause up"}),
                         [](const auto& i) { return std::string(i.param.name); });

// Three sources tell the rule apart: Loud played with a volume and comes back, Silent played at
// volume 0 and stays paused, Idle has a volume but never played and must not be started.
TEST_F(PauseTest, ResumePlaysAgainExactlyTheSourcesThatHadAVolume) {
    eng::AudioSource* loud = Source("Loud", 0.7f, true);
    eng::AudioSource* silent = Source("Silent", 0.0f, true);
    eng::AudioSource* idle = Source("Idle", 0.5f, false);
    run().RunFrames(2);
    ASSERT_TRUE(loud->isPlaying());
    ASSERT_TRUE(silent->isPlaying());
    Press(eng::Key::Escape);
    EXPECT_FALSE(loud->isPlaying());
    EXPECT_FALSE(silent->isPlaying());
    EXPECT_TRUE(loud->isPaused());
    EXPECT_TRUE(silent->isPaused());
    // Pausing again while paused changes nothing for the sources.
    Press(eng::Key::Escape);
    // The second press neither resumes nor loses what the first one remembered, since Resume still
    // brings Loud back.
    EXPECT_TRUE(loud->isPaused());
    pause->Resume();
    EXPECT_TRUE(loud->isPlaying());
    EXPECT_FALSE(silent->isPlaying()) << "a source without volume at the pause stays paused";
    EXPECT_FALSE(idle->isPlaying());
}

// F1 flips whatever state the interface is in. Escape has hidden it, so the next F1 shows it and
// the one after hides it again, with the game paused throughout.
TEST_F(PauseTest, F1HidesAndShowsTheDrivingInterfaceWithoutPausing) {
    run().Run(0.5);
    Press(eng::Key::F1);
    EXPECT_FALSE(hud->activeSelf());
    EXPECT_FALSE(pause->GameIsPaused);
    EXPECT_EQ(world().time().timeScale, 1.0f);
    Press(eng::Key::F1);
    EXPECT_TRUE(hud->activeSelf());
    Press(eng::Key::Escape);
    Press(eng::Key::F1);
    EXPECT_TRUE(hud->activeSelf()) << "F1 while paused shows the hidden interface";
    EXPECT_TRUE(pause->GameIsPaused);
    Press(eng::Key::F1);
    EXPECT_FALSE(hud->activeSelf());
}

// Game time adds up to 1.0 + 1.8 = 2.8 s, still under three, then 3.1 s. The 400 paused frames in
// between must add nothing.
TEST_F(PauseTest, TheLoadingNoteGoesAfterThreeSecondsOfGameTime) {
    EXPECT_TRUE(Shown("Loading"));
    run().Run(1.0);
    Press(eng::Key::Escape);
    run().RunFrames(400);  // paused: the wait stands still
    EXPECT_TRUE(Shown("Loading"));
    pause->Resume();
    run().Run(1.8);
    EXPECT_TRUE(Shown("Loading"));
    run().Run(0.3);
    EXPECT_FALSE(Shown("Loading"));
}

TEST_F(PauseTest, RestartFadesLogsAndReloadsTheMapAfterASecond) {
    // The map has the same name after a restart, so an object made at run time serves as proof: it
    // is gone only once the scene was really loaded anew.
    world().CreateObject("Marker");
    run().Run(0.8);
    Press(eng::Key::Escape);
    Click("PauseMenu/PausePanel/PauseHome/Restart");
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Перезапуск сцены"), 1);
    // The scale is back at 1 from the click on, before the reload.
    EXPECT_EQ(world().time().timeScale, 1.0f);
    auto* fade = world().FindObjectOfType<game::FadeOverlay>(true);
    ASSERT_NE(fade, nullptr);
    run().Run(0.9);
    EXPECT_NE(Object("Marker"), nullptr);
    // Together with the 0.9 s above, this places the reload between 0.9 and 1.2 s after the click.
    EXPECT_TRUE(RunUntil([&] { return Object("Marker") == nullptr; }, 0.3));
    EXPECT_EQ(ActiveScene(), "TestStreet");
    run().RunFrames(2);
    // Asked through Shell(), because `pause` belonged to the map that was just replaced.
    EXPECT_EQ(Shell()["paused"], false);
    EXPECT_EQ(world().time().timeScale, 1.0f);
}

TEST_F(PauseTest, TheMenuButtonGoesBackToTheMenuAfterItsFade) {
    Press(eng::Key::Escape);
    Click("PauseMenu/PausePanel/PauseHome/ToMenu");
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Выход в меню"), 1);
    EXPECT_EQ(world().time().timeScale, 1.0f);
    // The scene must still be the map after 2.8 s and be the menu by 3.3 s.
    run().Run(2.8);
    EXPECT_EQ(ActiveScene(), "TestStreet");
    EXPECT_TRUE(RunUntilScene("Menu", 0.5));
}

TEST_F(PauseTest, QuitFromThePauseMenuEndsTheRunWithoutALogLine) {
    Press(eng::Key::Escape);
    // Counted after Escape, so that a line logged by pausing would not be blamed on Quit.
    const size_t before = log.lines.size();
    Click("PauseMenu/PausePanel/PauseHome/Quit");
    EXPECT_TRUE(run().quitRequested());
    EXPECT_EQ(log.lines.size(), before);
}

TEST_F(PauseTest, APausedHeadlessRunStillEndsAfterItsSeconds) {
    Script("0.5 key Escape down\n0.52 key Escape up");
    const long long frames = world().time().frameCount;
    run().Run(3.0);  // paused from 0.5 s on: frames count instead of game time
    EXPECT_TRUE(pause->GameIsPaused);
    // Waiting for game time alone would never end here. Each paused frame counts as one step
    // instead: with a step of 0.02 s, 3 s make 150 frames, give or take two for rounding.
    EXPECT_NEAR(static_cast<double>(world().time().frameCount - frames), 3.0 / run().frameStep(), 2);
}

}  // namespace
