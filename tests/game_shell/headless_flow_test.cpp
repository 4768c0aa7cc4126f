// The whole way a player goes, headless, by clicks on the real buttons: intro, start screen, menu, the
// city, pause, resume, restart, back to the menu, quit. Each step checks the shell's state dump. And
// one input script, timed from its start, that pauses a map, saves in the pause menu and resumes.
#include <filesystem>
#include <string>

#include "game/shell/PauseMenu.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_shell/shell_fixture.h"

namespace {

using shelltest::ShellTest;

TEST_F(ShellTest, FromTheStartScreenThroughTheCityBackToTheMenuAndOut) {
    Load("Start");
    run().Run(0.5);
    EXPECT_EQ(Shell()["introPlaying"], true);
    Press(eng::Key::Space);
    EXPECT_TRUE(Shown("StartScreen"));
    Click("StartUI/StartScreen/Continue");
    ASSERT_TRUE(RunUntilScene("Menu", 2));
    run().Run(0.7);
    EXPECT_TRUE(Shown("Home"));
    // The first visit shows what is new over the map chooser; a click on the chooser hits the window.
    EXPECT_TRUE(Shown("Changelog"));
    Click("Menu/Home/MapChooser/StartMap");
    run().Run(2.0);
    EXPECT_EQ(ActiveScene(), "Menu");
    Click("Menu/Changelog/Close");
    EXPECT_FALSE(Shown("Changelog"));

    Click("Menu/Home/MapChooser/StartMap");
    ASSERT_TRUE(RunUntilScene("NSK", 3));
    run().Run(0.5);
    eng::Json shell = Shell();
    EXPECT_EQ(shell["sceneNumber"], SceneNumber("NSK"));
    EXPECT_EQ(shell["season"], "Summer");
    EXPECT_EQ(shell["paused"], false);
    EXPECT_TRUE(Shown("Loading")) << "the map opens under its loading note";
    EXPECT_NE(world().FindObjectOfType<game::Trolleybus>(), nullptr);

    Press(eng::Key::Escape);
    EXPECT_EQ(Shell()["paused"], true);
    Click("PauseMenu/PausePanel/PauseHome/Resume");
    EXPECT_EQ(Shell()["paused"], false);

    Press(eng::Key::Escape);
    Click("PauseMenu/PausePanel/PauseHome/Restart");
    world().CreateObject("BeforeRestart");
    ASSERT_TRUE(RunUntil([&] { return Object("BeforeRestart") == nullptr; }, 2));
    EXPECT_EQ(ActiveScene(), "NSK");
    run().RunFrames(2);
    EXPECT_EQ(Shell()["paused"], false);

    Press(eng::Key::Escape);
    Click("PauseMenu/PausePanel/PauseHome/ToMenu");
    ASSERT_TRUE(RunUntilScene("Menu", 4));
    run().Run(0.7);
    Click("Menu/Home/Quit");
    EXPECT_TRUE(run().quitRequested());
    for (const char* line :
         {"Переход на сцену 'картанск'", "Перезапуск сцены", "Выход в меню", "Выход из игры."})
        EXPECT_EQ(log.Count(eng::LogLevel::Info, line), 1) << line;
    EXPECT_TRUE(log.AtLeast(eng::LogLevel::Error).empty()) << log.AtLeast(eng::LogLevel::Error).front();
}

TEST_F(ShellTest, OneScriptPausesSavesInThePauseMenuAndResumes) {
    Load("TestStreet");
    const double gameStart = run().time();
    // Every event after 0.5 s comes while the game is paused: only the run's clock goes on.
    Script(
        "0.5 key Escape down\n0.55 key Escape up\n"
        "1.0 click PauseMenu/PausePanel/PauseHome/Saves\n"
        "1.5 click PauseMenu/PausePanel/Screens/Saves/Window/Name\n"
        "1.7 text Before the hill\n"
        "2.0 click PauseMenu/PausePanel/Screens/Saves/Window/Save\n"
        "2.5 click PauseMenu/PausePanel/Screens/Saves/Window/Close\n"
        "3.0 click PauseMenu/PausePanel/PauseHome/Resume\n");
    run().Run(2.8);
    EXPECT_EQ(Shell()["paused"], true);
    EXPECT_NEAR(run().time() - gameStart, 0.5, 0.05) << "game time stood still from the pause";
    EXPECT_TRUE(std::filesystem::exists(data_.path() / "Saves" / "TestStreet" / "Before the hill.xml"));
    EXPECT_FALSE(Shown("Saves"));
    EXPECT_TRUE(Shown("PausePanel"));
    ASSERT_NE(Object("PauseMenu/PausePanel/PauseHome"), nullptr);
    EXPECT_TRUE(Object("PauseMenu/PausePanel/PauseHome")->activeInHierarchy())
        << "back to the pause menu's buttons";
    run().Run(1.0);
    EXPECT_EQ(Shell()["paused"], false);
    EXPECT_FALSE(Shown("PausePanel"));
    EXPECT_GT(run().time() - gameStart, 0.7) << "game time runs again after the resume";
    EXPECT_TRUE(log.AtLeast(eng::LogLevel::Warning).empty()) << log.AtLeast(eng::LogLevel::Warning).front();
}

}  // namespace
