// Taking over the city's trolleybuses: Tab walks the whole fleet and back to the first, the views
// and the speedometer panel go with control, and a route bus taken over and handed to the player
// drives off under the wires.
#include <string>

#include "engine/render/camera.h"
#include "engine/runner/headless.h"
#include "game/cameras/InMapSpeedometers.h"
#include "game/cameras/Switcher.h"
#include "game/vehicle/Trolleybus.h"
#include "gtest/gtest.h"
#include "tests/support/succeeded.h"

namespace {

class NskControl : public ::testing::Test {
protected:
    void SetUp() override {
        run_ = std::make_unique<eng::HeadlessRun>();
        ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene("NSK")));
        run_->RunFrames(2);
        switcher_ = world().FindObjectOfType<game::Switcher>();
        ASSERT_NE(switcher_, nullptr);
    }
    eng::World& world() { return run_->world(); }
    void Tap(eng::Key k) {
        world().input().QueueKey(k, true);
        run_->RunFrames(1);
        world().input().QueueKey(k, false);
        run_->RunFrames(2);
    }
    // Whether a view of this vehicle is on, and no view of another.
    bool ViewsFollow(const game::Trolleybus& current) {
        for (eng::Camera* c : eng::Camera::allCameras()) {
            if (!c->isActiveAndEnabled() || c->gameObject().name() == "FreeCamera") continue;
            if (!c->transform().IsChildOf(current.transform())) return false;
        }
        for (auto& c : current.cameras)
            if (c && c->isActiveAndEnabled()) return true;
        return false;
    }
    std::unique_ptr<eng::HeadlessRun> run_;
    game::Switcher* switcher_ = nullptr;
};

TEST_F(NskControl, TabWalksTheWholeFleetWithItsViewsAndPanels) {
    const int n = switcher_->count();
    ASSERT_GE(n, 13);
    auto* panels = world().FindObjectOfType<game::InMapSpeedometers>();
    ASSERT_NE(panels, nullptr);
    const int first = switcher_->currentTroll;
    // The second car of a train is driven by its first: Tab passes over it.
    int drivable = 0, passedOver = 0;
    for (auto& r : switcher_->trolls) (r->DrivenByLeader() ? passedOver : drivable) += 1;
    EXPECT_GE(passedOver, 1) << "NSK runs a train";
    int want = first;
    for (int k = 1; k <= drivable; ++k) {
        Tap(eng::Key::Tab);
        do want = (want + 1) % n;
        while (switcher_->trolls[static_cast<size_t>(want)]->DrivenByLeader());
        ASSERT_EQ(switcher_->currentTroll, want);
        game::Trolleybus* t = switcher_->current();
        ASSERT_NE(t, nullptr);
        int controlled = 0;
        for (auto& r : switcher_->trolls) controlled += r && r->activeControl ? 1 : 0;
        EXPECT_EQ(controlled, 1);
        EXPECT_TRUE(t->activeControl);
        EXPECT_TRUE(ViewsFollow(*t)) << t->gameObject().name();
        ASSERT_NE(panels->shownPanel(), nullptr) << t->gameObject().name();
        EXPECT_EQ(panels->shownPanel()->name(), "Speedometer " + t->gameObject().name());
    }
    EXPECT_EQ(switcher_->currentTroll, first) << "round the fleet and back";
}

TEST_F(NskControl, ARouteBusTakenOverDrivesWhereThePlayerSteers) {
    run_->Run(6);  // the AI drivers raise their poles and set off
    // The first AI bus after the player's own that runs under its wires.
    int hops = 0;
    while (!(switcher_->current()->AI && switcher_->current()->ShtangiIsConnected()) &&
           hops < switcher_->count()) {
        Tap(eng::Key::Tab);
        ++hops;
    }
    game::Trolleybus* t = switcher_->current();
    ASSERT_TRUE(t->AI);
    ASSERT_TRUE(t->ShtangiIsConnected()) << "a route bus runs under the wires";
    Tap(eng::Key::M);  // the player takes the wheel
    ASSERT_FALSE(t->AI);
    // Stand still first, then pedal.
    world().input().QueueKey(eng::Key::Space, true);
    run_->Run(3);
    world().input().QueueKey(eng::Key::Space, false);
    const eng::Vector3 from = t->transform().position();
    world().input().SetAxis("Vertical", 1);
    run_->Run(4);
    world().input().SetAxis("Vertical", 0);
    EXPECT_GT((t->transform().position() - from).magnitude(), 5.0f);
    EXPECT_GT(t->trollSpeedometer.speed, 5.0f) << "and its speedometer shows it";
}

}  // namespace
