// The save window and the statistics screen in a real (hidden) window: the pause menu's save window
// shows its list and its delete question, and the main menu's statistics screen shows its text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/platform/window.h"
#include "engine/render/render.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/dropdown.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/SaveLoadManager.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"
#include "game/shell/MenuScreens.h"
#include "game/shell/PauseMenu.h"
#include "tests/game_liveries/liveries_fixture.h"
#include "tests/support/succeeded.h"
#include "tests/support/temp_dir.h"
#include "tests/support_window/window_suite.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
    int r, g, b;
};

class SaveWindow : public trolleysim_test::WindowSuite<640, 360> {
protected:
    void SetUp() override {
        WindowSuite::SetUp();
        if (IsSkipped()) return;
        eng::Log::SetEchoMinimum(eng::LogLevel::Error);
    }
    void TearDown() override {
        world_.reset();
        WindowSuite::TearDown();
    }
    void Open(const std::string& scene) {
        world_ = std::make_unique<eng::World>();
        ASSERT_TRUE(trolleysim_test::Succeeded(eng::SceneManager::Of(*world_).LoadSceneNow(scene)));
        Frames(60);  // past the fade-in
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world_->Frame(1.0f / 60.0f);
    }
    // The share of pixels of the picture's box (fractions of width and height, from the top left)
    // that are close to the colour.
    double Share(const eng::Texture2D& shot, double x0, double y0, double x1, double y1, Rgb c,
                 int tol = 14) {
        int hits = 0, all = 0;
        for (int y = static_cast<int>(y0 * kHeight); y < static_cast<int>(y1 * kHeight); ++y)
            for (int x = static_cast<int>(x0 * kWidth); x < static_cast<int>(x1 * kWidth); ++x) {
                eng::Color32 p = shot.GetPixel32(x, kHeight - 1 - y);
                hits +=
                    std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol;
                ++all;
            }
        return all ? static_cast<double>(hits) / all : 0;
    }
    std::shared_ptr<eng::Texture2D> Shot(const std::string& name) {
        Frames(2);
        auto shot = eng::Screenshot::Read();
        EXPECT_TRUE(shot);
        if (shot && getenv("SAVES_SHOT")) {
            auto b = shot->EncodeToPNG();
            liveries_test::WriteAll(std::string(getenv("SAVES_SHOT")) + name + ".png",
                                    std::string(b.begin(), b.end()));
        }
        return shot;
    }

    std::unique_ptr<eng::World> world_;
};

// The window's panel and the delete question's red panel, as the screen template paints them.
constexpr Rgb kPanel{15, 20, 31};
constexpr Rgb kQuestion{26, 13, 13};

TEST_F(SaveWindow, ThePauseMenusSaveWindowShowsTheListAndTheDeleteQuestion) {
    fs::create_directories(dataDir() / "Saves" / "NSK");
    liveries_test::WriteAll(dataDir() / "Saves" / "NSK" / "Broken.xml", "<SaveData>");
    Open("NSK");
    auto* pause = world_->FindObjectOfType<game::PauseMenu>();
    ASSERT_NE(pause, nullptr);
    pause->Pause();
    auto* manager = world_->FindObjectOfType<game::SaveLoadManager>(true);
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->SaveAs("Evening"));
    game::MenuScreens::HostOf(&manager->gameObject())->Open("Saves");
    auto open = Shot("saves");
    ASSERT_TRUE(open);
    ASSERT_EQ(manager->dropdown->options.size(), 2u);
    // The window stands in the middle of the screen, the map behind it hidden.
    EXPECT_GT(Share(*open, 0.3, 0.3, 0.7, 0.7, kPanel), 0.3);
    EXPECT_LT(Share(*open, 0.4, 0.4, 0.6, 0.6, kQuestion), 0.01);

    manager->DeleteSave();
    auto asking = Shot("saves-delete");
    ASSERT_TRUE(asking);
    EXPECT_GT(Share(*asking, 0.4, 0.42, 0.6, 0.5, kQuestion), 0.5);
    manager->InitializeSaveSystem();
    auto back = Shot("saves-cancelled");
    EXPECT_LT(Share(*back, 0.4, 0.42, 0.6, 0.5, kQuestion), 0.01);
}

TEST_F(SaveWindow, TheStatisticsScreenShowsItsText) {
    game::StatisticSystem::SetInt("Passengers", 321);
    Open("Menu");
    auto* screens = world_->FindObjectOfType<game::MenuScreens>();
    ASSERT_NE(screens, nullptr);
    auto before = Shot("menu");
    screens->Open("Stats");
    auto stats = Shot("stats");
    ASSERT_TRUE(before && stats);
    // Light text on the dark panel where the text stands.
    EXPECT_GT(Share(*stats, 0.08, 0.25, 0.6, 0.6, {240, 242, 250}, 30), 0.01);
}

}  // namespace
