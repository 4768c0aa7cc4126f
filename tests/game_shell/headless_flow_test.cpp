// The whole way a player goes, headless, by clicks on the real buttons: intro, start screen, menu, the
// city, pause, resume, restart, back to the menu, quit. Each step checks the shell's state dump.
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

}  // namespace
