// StarGorod drawn in a real (hidden) window at the start, the player's bus in the depot yard: a
// winter street, with snow on the ground and the roofs (bright, colourless pixels over the lower
// part of the picture), a grey sky instead of a blue one, and snow sprayed up behind the bus under
// control once it drives off, measured as what changes on the screen when just the spray is hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/effects.h"
#include "engine/render/screenshot.h"
#include "engine/scene/scene_manager.h"
#include "game/shell/SceneFlow.h"
#include "game/vehicle/SnowTroll.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/support/succeeded.h"
#include "tests/support_window/window_suite.h"

namespace {

bool Snowy(eng::Color32 c) {
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    return lo > 140 && hi - lo < 30;
}
bool Grey(eng::Color32 c) {
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    return hi - lo < 40 && lo > 110;
}
bool SummerBlue(eng::Color32 c) {
    return c.b > c.r + 50;
}

class WinterWindow : public trolleysim_test::WindowSuite<640, 360> {
protected:
    void SetUp() override {
        WindowSuite::SetUp();
        if (IsSkipped()) return;
        world_ = std::make_unique<eng::World>();
        ASSERT_TRUE(trolleysim_test::Succeeded(eng::SceneManager::Of(*world_).LoadSceneNow("StarGorod")));
        for (game::Trolleybus* t : world_->FindObjectsOfType<game::Trolleybus>())
            if (t->activeControl) bus_ = t;
        ASSERT_NE(bus_, nullptr);
    }
    void TearDown() override {
        world_.reset();
        WindowSuite::TearDown();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world_->Frame(1.0f / 60.0f);
    }
    std::unique_ptr<eng::World> world_;
    game::Trolleybus* bus_ = nullptr;
};

TEST_F(WinterWindow, TheDepotStreetLiesUnderSnowAndAGreySkyWithSnowSprayedBehindTheBus) {
    Frames(90);  // past the fade-in; the spray has started
    // The driving interface hidden (F1): the picture is the town alone.
    world_->input().QueueKey(eng::Key::F1, true);
    Frames(1);
    world_->input().QueueKey(eng::Key::F1, false);
    Frames(2);
    auto shot = eng::Screenshot::Read();
    ASSERT_TRUE(shot);
    if (const char* dir = std::getenv("TROLLEYSIM_SHOTS")) {
        EXPECT_TRUE(
            trolleysim_test::Succeeded(eng::Screenshot::Capture(std::string(dir) + "/stargorod_winter.png")));
    }
    const int w = shot->width(), h = shot->height();
    // Rows are counted from the bottom of the picture.
    int snow = 0, lower = 0, grey = 0, blue = 0, upper = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const eng::Color32 c = shot->GetPixel32(x, y);
            if (y < h / 3) {
                ++lower;
                snow += Snowy(c);
            } else if (y > h * 5 / 6) {
                ++upper;
                grey += Grey(c);
                blue += SummerBlue(c);
            }
        }
    RecordProperty("snow_share_percent", 100 * snow / lower);
    RecordProperty("grey_sky_share_percent", 100 * grey / upper);
    EXPECT_GT(snow * 10, lower) << "a tenth of the lower third is snow (a summer map has none): " << snow
                                << " of " << lower;
    EXPECT_GT(grey * 3, upper) << "a third of the top is grey sky or snowy roofs: " << grey << " of "
                               << upper;
    EXPECT_LT(blue * 20, upper) << "no summer-blue sky: " << blue << " of " << upper;

    // The spray of the bus under control plays and shows.
    game::SnowTroll* spray = nullptr;
    for (game::SnowTroll* s : world_->FindObjectsOfType<game::SnowTroll>())
        if (s->trolleybus.get() == bus_) spray = s;
    ASSERT_NE(spray, nullptr);
    ASSERT_TRUE(spray->effect);
    EXPECT_TRUE(spray->effect->isPlaying());
    EXPECT_EQ(spray->effect->particleCount(), 0) << "the wheels of a standing bus throw up nothing";
    // Poles up, then away along the depot street: the wheels throw the snow up.
    world_->input().QueueKey(eng::Key::T, true);
    Frames(1);
    world_->input().QueueKey(eng::Key::T, false);
    Frames(60);
    world_->input().QueueKey(eng::Key::UpArrow, true);
    Frames(150);
    ASSERT_NE(bus_->carRigidbody, nullptr);
    EXPECT_GT(bus_->carRigidbody->velocity().magnitude(), 2.0f) << "the bus drives off";
    EXPECT_GT(spray->effect->particleCount(), 5);
    auto with = eng::Screenshot::Read();
    spray->gameObject().SetActive(false);
    Frames(1);
    auto without = eng::Screenshot::Read();
    spray->gameObject().SetActive(true);
    ASSERT_TRUE(with && without);
    int changed = 0;
    for (int y = 0; y < with->height(); ++y)
        for (int x = 0; x < with->width(); ++x) {
            const eng::Color32 a = with->GetPixel32(x, y), b = without->GetPixel32(x, y);
            changed += std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 30;
        }
    RecordProperty("spray_pixels", changed);
    EXPECT_GT(changed, 200);
}

}  // namespace
