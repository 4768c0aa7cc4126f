// The NSK map drawn in a real (hidden) window at the game's own size: the signal heads of a junction
// seen from the player's bus 80 m before its stop line show enough lit pixels, in their colour, to be
// read, in the chase view and from the cab. The lit lamps are measured as what changes on the screen
// when just they are hidden.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/window.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/screenshot.h"
#include "engine/scene/scene_manager.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"
#include "game/shell/PauseMenu.h"
#include "game/traffic/TrafficLight.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/support/succeeded.h"
#include "tests/support_window/window_suite.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr float kDistance = 80;  // m from the bus to the stop line
// A lamp of about five pixels across: enough to tell red from yellow from green.
constexpr int kReadablePixels = 20;

enum class Lamp { Red, Yellow, Green };

bool OfColour(eng::Color32 c, Lamp l) {
    switch (l) {
        case Lamp::Red:
            return c.r > 150 && c.r > c.g + 70 && c.r > c.b + 70;
        case Lamp::Yellow:
            return c.r > 150 && c.g > 100 && c.b + 70 < c.g && c.r + 20 >= c.g;
        case Lamp::Green:
            return c.g > 150 && c.g > c.r + 50 && c.g > c.b + 10;
    }
    return false;
}

class SignalsWindow : public trolleysim_test::WindowSuite<kWidth, kHeight> {
protected:
    void SetUp() override {
        WindowSuite::SetUp();
        if (IsSkipped()) return;
        world_ = std::make_unique<eng::World>();
        ASSERT_TRUE(trolleysim_test::Succeeded(eng::SceneManager::Of(*world_).LoadSceneNow("NSK")));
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

    // The red-light trigger of the first approach of the first junction with lights: the bus is set
    // down on its lane kDistance before it, facing it, at rest.
    eng::SceneObject* PlaceBusBeforeALight() {
        for (game::TrafficLight* tl : world_->FindObjectsOfType<game::TrafficLight>()) {
            for (auto& o : tl->redLightX) {
                if (!o || !o->CompareTag("RedLight")) continue;
                eng::Vector3 along = o->transform().forward();
                along.y = 0;
                along = along.normalized();
                eng::Vector3 at = o->transform().position() - along * kDistance;
                at.y = 1.0f;
                eng::SceneObject& root = bus_->thisTrollRoot ? *bus_->thisTrollRoot : bus_->gameObject();
                root.transform().SetPositionAndRotation(at, eng::Quaternion::LookRotation(along * -1.0f));
                if (auto* rb = root.GetComponent<eng::Rigidbody>()) rb->SetIsKinematic(true);
                light_ = tl;
                return o.get();
            }
        }
        return nullptr;
    }
    // The lamps of the junction that are lit now and face the bus (within 25 m of its stop line).
    std::vector<eng::MeshRenderer*> LitLampsOfTheApproach(const eng::SceneObject& stopLine, Lamp* colour) {
        std::vector<eng::MeshRenderer*> out;
        const eng::Vector3 line = stopLine.transform().position();
        auto take = [&](std::vector<eng::Ref<eng::SceneObject>>& group, Lamp l) {
            for (auto& o : group) {
                if (!o || o->CompareTag("RedLight") || !o->activeInHierarchy()) continue;
                if (eng::Vector3::Distance(o->transform().position(), line) > 25) continue;
                for (auto* r : o->GetComponentsInChildren<eng::MeshRenderer>()) {
                    out.push_back(r);
                    *colour = l;
                }
            }
        };
        take(light_->redLightX, Lamp::Red);
        take(light_->yellowLight, Lamp::Yellow);
        take(light_->greenLightX, Lamp::Green);
        return out;
    }
    // Pixels that change, to the lamp's colour, when the lit lamps are hidden for a frame.
    int LitPixels(const eng::SceneObject& stopLine) {
        Lamp colour = Lamp::Red;
        std::vector<eng::MeshRenderer*> lamps = LitLampsOfTheApproach(stopLine, &colour);
        EXPECT_FALSE(lamps.empty()) << "no lamp of the approach is lit";
        if (lamps.empty()) return 0;
        Frames(1);
        auto lit = eng::Screenshot::Read();
        if (const char* dir = std::getenv("TROLLEYSIM_SHOTS")) {
            EXPECT_TRUE(trolleysim_test::Succeeded(eng::Screenshot::Capture(
                std::string(dir) + "/signals_" + std::to_string(bus_->camIndex) + ".png")));
        }
        for (auto* r : lamps) r->SetEnabled(false);
        Frames(1);
        auto dark = eng::Screenshot::Read();
        for (auto* r : lamps) r->SetEnabled(true);
        if (!lit || !dark) return 0;
        int n = 0;
        for (int y = 0; y < lit->height(); ++y)
            for (int x = 0; x < lit->width(); ++x) {
                const eng::Color32 a = lit->GetPixel32(x, y), b = dark->GetPixel32(x, y);
                const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                n += d > 40 && OfColour(a, colour) ? 1 : 0;
            }
        return n;
    }

    std::unique_ptr<eng::World> world_;
    game::Trolleybus* bus_ = nullptr;
    game::TrafficLight* light_ = nullptr;
};

TEST_F(SignalsWindow, TheLitHeadsOfAJunctionAreReadableFrom80mInTheChaseAndTheCabView) {
    eng::SceneObject* stopLine = PlaceBusBeforeALight();
    ASSERT_NE(stopLine, nullptr) << "NSK has no traffic lights";
    Frames(60);  // past the fade-in
    // The map's loading note goes after its first seconds; it stands where the overhead heads of a
    // junction ahead are seen, so the heads are measured as a player sees them once it has gone.
    game::PauseMenu* menu = world_->FindObjectOfType<game::PauseMenu>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->loading);
    menu->loading->SetActive(false);
    const int chase = LitPixels(*stopLine);
    RecordProperty("chase_pixels", chase);
    EXPECT_GE(chase, kReadablePixels) << "chase view";
    world_->input().QueueKey(eng::Key::C, true);
    Frames(1);
    world_->input().QueueKey(eng::Key::C, false);
    Frames(20);
    ASSERT_EQ(bus_->camIndex, 1);
    const int cab = LitPixels(*stopLine);
    RecordProperty("cab_pixels", cab);
    EXPECT_GE(cab, kReadablePixels) << "cab view";
}

}  // namespace
