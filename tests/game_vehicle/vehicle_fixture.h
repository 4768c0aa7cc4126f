#pragma once
// Small worlds built in code for the vehicle components: a bus body with as many poles and cameras
// as a test needs, no scene files, no wheels unless asked for. Frames run at 1/60 s with the
// 0.02 s physics step.
#include <gtest/gtest.h>
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/physics/physics_components.h"
#include "engine/render/camera.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/support/log_lines.h"

namespace vt {

inline constexpr float kFrame = 1.0f / 60.0f;

using TempDir = trolleysim_test::TempDir;

using LogLines = trolleysim_test::LogLines;

struct BusSetup {
    int poles = 2;
    int cameras = 1;
    bool activeControl = true;
    bool ai = false;
    float vehicleWidth = 2;
    int camIndex = 0;
    bool kinematic = true;  // a body that stays where the test puts it
};

// The parts of a bus built by VehicleTest::MakeBus.
struct Bus {
    eng::SceneObject* root = nullptr;
    game::Trolleybus* t = nullptr;
    eng::Rigidbody* rb = nullptr;
    eng::SceneObject* views = nullptr;  // the one camerasObjects entry
    std::vector<eng::Camera*> cameras;
    std::vector<game::Shtanga*> poles;
};

class VehicleTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::SetEchoMinimum(eng::LogLevel::Warning);
        eng::Paths::SetDataDir(data_.path());
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
        world_ = std::make_unique<eng::World>();
    }
    void TearDown() override {
        world_.reset();
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
    }

    eng::World& world() { return *world_; }

    // A bus whose fields are all set before its controller is enabled.
    Bus MakeBus(const BusSetup& s = {}) {
        Bus b;
        b.root = world().CreateObject("Bus");
        b.root->SetActive(false);
        b.rb = b.root->AddComponent<eng::Rigidbody>();
        b.rb->SetIsKinematic(s.kinematic);
        b.rb->SetUseGravity(!s.kinematic);
        b.rb->SetMass(11000);
        b.views = world().CreateObject("Views", &b.root->transform());
        for (int i = 0; i < s.cameras; ++i) {
            eng::SceneObject* c = world().CreateObject("Camera" + std::to_string(i), &b.views->transform());
            b.cameras.push_back(c->AddComponent<eng::Camera>());
        }
        for (int i = 0; i < s.poles; ++i) {
            eng::SceneObject* p = world().CreateObject("Pole" + std::to_string(i), &b.root->transform());
            b.poles.push_back(p->AddComponent<game::Shtanga>());
        }
        b.t = b.root->AddComponent<game::Trolleybus>();
        b.t->activeControl = s.activeControl;
        b.t->AI = s.ai;
        b.t->vehicleWidth = s.vehicleWidth;
        b.t->camIndex = s.camIndex;
        b.t->camerasObjects.emplace_back(b.views);
        for (auto* c : b.cameras) b.t->cameras.emplace_back(c);
        for (auto* p : b.poles) b.t->shtangi.emplace_back(p);
        b.root->SetActive(true);
        return b;
    }

    // A route of waypoints at the given points, in that order.
    game::Path* MakePath(const std::string& name, const std::vector<eng::Vector3>& points) {
        eng::SceneObject* o = world().CreateObject(name);
        auto* path = o->AddComponent<game::Path>();
        int i = 0;
        for (eng::Vector3 p : points) {
            eng::SceneObject* w = world().CreateObject("WP" + std::to_string(i++), &o->transform());
            w->transform().SetPosition(p);
            path->waypoints.emplace_back(w->AddComponent<game::Waypoint>());
        }
        return path;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) world().Frame(kFrame);
    }
    // Runs frames until `seconds` more of game time have passed.
    void RunFor(double seconds) {
        const double end = world().time().frameTime + seconds - 1e-7;
        while (world().time().frameTime < end) world().Frame(kFrame);
    }
    // A key pressed in the next frame and released in the one after.
    void Tap(eng::Key k) {
        world().input().QueueKey(k, true);
        Frames(1);
        world().input().QueueKey(k, false);
        Frames(1);
    }
    void Hold(eng::Key k, double seconds) {
        world().input().QueueKey(k, true);
        RunFor(seconds);
        world().input().QueueKey(k, false);
        Frames(1);
    }
    static int EnabledCamera(const Bus& b) {
        int found = -1;
        for (size_t i = 0; i < b.cameras.size(); ++i) {
            if (!b.cameras[i]->enabled()) continue;
            if (found >= 0) return -2;  // more than one
            found = static_cast<int>(i);
        }
        return found;
    }

    TempDir data_;
    std::unique_ptr<eng::World> world_;
};

}  // namespace vt
