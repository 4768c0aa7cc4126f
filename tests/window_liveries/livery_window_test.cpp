// Liveries in a real (hidden) window: choosing a livery changes the pixels of the driven bus and not
// those of its neighbour of the same model, and the pictures leave the GPU once nothing shows them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/platform/window.h"
#include "engine/render/gpu_context.h"
#include "engine/render/render.h"
#include "engine/scene/scene_manager.h"
#include "game/liveries/Repaints.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_liveries/liveries_fixture.h"
#include "tests/support/succeeded.h"
#include "tests/support_window/window_suite.h"

namespace fs = std::filesystem;

namespace {

// Two buses of one model side by side, the left one driven, seen from behind by a camera that draws
// over the buses' own views.
const char* const kScene = R"({"scene": "LiveryWindowTest", "objects": [
  {"name": "Sun", "rotation": {"euler": [50, -30, 0]}, "components": [{"type": "Light", "intensity": 1.1}]},
  {"name": "Ground", "components": [{"type": "BoxCollider", "center": [0, -0.5, 0], "size": [200, 1, 200]}]},
  {"template": "ZiU", "id": "driven", "name": "ZiU", "position": [2.5, 1, 0],
   "overrides": {"": {"components": {"Trolleybus": {"AI": false, "activeControl": true}}}}},
  {"template": "ZiU", "id": "neighbour", "name": "ZiU", "position": [-2.5, 1, 0],
   "overrides": {"": {"components": {"Trolleybus": {"AI": false, "activeControl": false}}}}},
  {"name": "Viewer", "position": [0, 2.5, 22], "rotation": {"euler": [0, 180, 0]},
   "components": [{"type": "Camera", "depth": 10, "fieldOfView": 50}]},
  {"template": "DrivingHUD", "id": "hud"}]})";

bool Magenta(eng::Color32 c) {
    // Lit or in the shade: red and blue alike and well above green.
    return c.r > 50 && c.b > 50 && c.g < c.r / 3 && c.g < c.b / 3 && std::abs(c.r - c.b) < 40;
}

class LiveryWindow : public trolleysim_test::WindowSuite<480, 270> {
protected:
    void SetUp() override {
        WindowSuite::SetUp();
        if (IsSkipped()) return;
        UseDataDir(files.data());
        for (auto [name, c] : {std::pair<const char*, eng::Color32>{"magenta", {230, 0, 230, 255}},
                               {"orange", {240, 140, 0, 255}},
                               {"teal", {0, 160, 160, 255}}})
            liveries_test::WriteAll(files.liveries() / "ZiU" / (std::string(name) + ".png"),
                                    liveries_test::PngBytes(64, 32, c));
        liveries_test::WriteAll(files.root() / "scene.json", kScene);
        world_ = std::make_unique<eng::World>();
        ASSERT_TRUE(trolleysim_test::Succeeded(
            eng::SceneManager::Of(*world_).LoadSceneNow((files.root() / "scene.json").string())));
        window = world_->FindObjectOfType<game::Repaints>(true);
        opener = world_->FindObjectOfType<game::RepaintsOpener>();
        ASSERT_TRUE(window && opener);
    }
    void TearDown() override {
        world_.reset();
        WindowSuite::TearDown();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world_->Frame(1.0f / 60.0f);
    }
    // Shares of magenta pixels in the left and the right half of the middle band of the picture.
    std::pair<double, double> MagentaLeftRight() {
        Frames(2);
        auto shot = eng::Screenshot::Read();
        EXPECT_TRUE(shot);
        if (!shot) return {0, 0};
        if (getenv("LIVERY_SHOT")) {
            auto b = shot->EncodeToPNG();
            liveries_test::WriteAll(std::string(getenv("LIVERY_SHOT")) + std::to_string(shots_++) + ".png",
                                    std::string(b.begin(), b.end()));
        }
        int left = 0, right = 0, all = 0;
        for (int y = shot->height() / 4; y < shot->height() * 3 / 4; ++y)
            for (int x = 0; x < shot->width(); ++x) {
                const bool m = Magenta(shot->GetPixel32(x, y));
                (x < shot->width() / 2 ? left : right) += m;
                ++all;
            }
        return {2.0 * left / all, 2.0 * right / all};
    }

    liveries_test::PlayerFiles files;
    std::unique_ptr<eng::World> world_;
    game::Repaints* window = nullptr;
    game::RepaintsOpener* opener = nullptr;
    int shots_ = 0;
};

TEST_F(LiveryWindow, TheChosenLiveryPaintsTheDrivenBusOnlyAndLeavesTheGpuWhenDropped) {
    Frames(60);  // past the fade-in
    const auto [leftBefore, rightBefore] = MagentaLeftRight();
    EXPECT_LT(leftBefore, 0.002);
    EXPECT_LT(rightBefore, 0.002);
    const int gpuBefore = eng::gpu::LiveTextureCount();

    opener->Toggle();
    Frames(2);
    ASSERT_EQ(window->options.size(), 4u);
    EXPECT_EQ(eng::gpu::LiveTextureCount(), gpuBefore + 3) << "the three previews are drawn";
    window->Choose(1);  // "magenta"
    opener->Toggle();
    const auto [left, right] = MagentaLeftRight();
    // The camera looks back along -Z, so +X (the driven bus) is on the picture's left.
    EXPECT_GT(left, 0.03) << "the driven bus wears the livery";
    EXPECT_LT(right, 0.002) << "its neighbour of the same model does not";
    EXPECT_EQ(eng::gpu::LiveTextureCount(), gpuBefore + 1) << "only the worn livery stays on the GPU";

    opener->Toggle();
    window->Choose(0);
    opener->Toggle();
    const auto [leftAfter, rightAfter] = MagentaLeftRight();
    EXPECT_LT(leftAfter, 0.002);
    EXPECT_EQ(eng::gpu::LiveTextureCount(), gpuBefore);
}

}  // namespace
