#pragma once
// Small worlds for the vehicle switcher, the cameras and the speedometer: a parent with a Switcher
// and as many buses as a test needs, each with one view tagged "MainCamera", and the touch input
// fed straight into the world's input. Frames run at 1/60 s with the 0.02 s physics step.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics_components.h"
#include "engine/render/camera.h"
#include "game/cameras/InMapSpeedometers.h"
#include "game/cameras/MobileCameraControl.h"
#include "game/cameras/Switcher.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/support/temp_dir.h"

namespace ct {

inline constexpr float kFrame = 1.0f / 60.0f;
inline const std::filesystem::path kContent = std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content";

struct Bus {
    eng::SceneObject* root = nullptr;
    game::Trolleybus* t = nullptr;
    eng::Rigidbody* rb = nullptr;
    eng::SceneObject* views = nullptr;
    eng::Camera* camera = nullptr;
};

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::SetEchoMinimum(eng::LogLevel::Error);
        eng::Paths::SetDataDir(data_.path());
        eng::Paths::SetContentDir(kContent);
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
        game::MobileCameraControl::Reset();
        world_ = std::make_unique<eng::World>();
    }
    void TearDown() override {
        world_.reset();
        game::MobileCameraControl::Reset();
        game::FilePrefs::ReloadForTests();
    }
    eng::World& world() { return *world_; }

    // A bus named after its model, with a body that floats and one view; not yet enabled when
    // `parent` is inactive (the switcher's fleet is built that way and woken at once).
    Bus MakeBus(const std::string& model, eng::Transform* parent, bool ai = false) {
        Bus b;
        b.root = world().CreateObject(model, parent);
        b.rb = b.root->AddComponent<eng::Rigidbody>();
        b.rb->SetUseGravity(false);  // a free body keeps the speed a test gives it
        b.views = world().CreateObject("Views", &b.root->transform());
        eng::SceneObject* c = world().CreateObject("View", &b.views->transform());
        c->SetTag("MainCamera");
        b.camera = c->AddComponent<eng::Camera>();
        b.camera->SetEnabled(false);
        b.t = b.root->AddComponent<game::Trolleybus>();
        b.t->AI = ai;
        b.t->trollMove.maxSpeed = 100;  // the tests drive faster than a trolleybus may
        b.t->camerasObjects.emplace_back(b.views);
        b.t->cameras.emplace_back(b.camera);
        return b;
    }

    // A fleet under one switcher: models in list order, `ai` marks the AI-driven ones.
    game::Switcher* MakeFleet(const std::vector<std::string>& models, int currentTroll = 0,
                              const std::vector<bool>& ai = {}) {
        fleet_ = world().CreateObject("Fleet");
        fleet_->SetActive(false);
        buses.clear();
        for (size_t i = 0; i < models.size(); ++i)
            buses.push_back(MakeBus(models[i], &fleet_->transform(), i < ai.size() && ai[i]));
        auto* s = fleet_->AddComponent<game::Switcher>();
        s->currentTroll = currentTroll;
        switcher = s;
        return s;
    }
    void Wake() { fleet_->SetActive(true); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) world().Frame(kFrame);
    }
    void Tap(eng::Key k) {
        world().input().QueueKey(k, true);
        Frames(1);
        world().input().QueueKey(k, false);
        Frames(1);
    }
    void ShiftTab() {
        world().input().QueueKey(eng::Key::LeftShift, true);
        Tap(eng::Key::Tab);
        world().input().QueueKey(eng::Key::LeftShift, false);
        Frames(1);
    }
    // Which buses have control, as "0" / "1" per bus, e.g. "010".
    std::string Control() const {
        std::string s;
        for (const Bus& b : buses) s += b.t->activeControl ? '1' : '0';
        return s;
    }

    trolleysim_test::TempDir data_;
    std::unique_ptr<eng::World> world_;
    eng::SceneObject* fleet_ = nullptr;
    game::Switcher* switcher = nullptr;
    std::vector<Bus> buses;
};

}  // namespace ct
