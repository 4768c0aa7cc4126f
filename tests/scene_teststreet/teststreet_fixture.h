#pragma once
// The test street run headless: one fresh world per test with the street loaded, a data folder of
// its own (so settings written by one test never reach another) and short-cuts to the bus, its
// poles and the wire switch.
#include <gtest/gtest.h>
#include "tests/support/log_lines.h"
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/wheel_collider.h"
#include "engine/runner/headless.h"
#include "game/cameras/Switcher.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Strelka.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/support/succeeded.h"

namespace street {

// Where the street's objects are (see tools/teststreet/make_teststreet.py).
inline constexpr float kLaneX = -1.75f;   // the wired lane
inline constexpr float kForkZ = -200.0f;  // the switch's fork
inline constexpr float kWireHeight = 5.8f;
inline constexpr float kMaxSpeed = 10.0f;  // the template's trollMove.maxSpeed
inline const char* const kLeftWire = "(left branch)";
inline const char* const kRightWire = "(right branch)";

using TempDir = trolleysim_test::TempDir;

using LogLines = trolleysim_test::LogLines;

inline void SetUpGameOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    game::SetupGame("test");
}

// Samples the bus's speed in every physics step, after the bus's own step (it is made after the
// scene, so it runs later in the step): the speed the drive train leaves for the simulation.
class SpeedProbe : public eng::Component {
public:
    game::Trolleybus* bus = nullptr;
    float highest = 0;
    int steps = 0;
    void FixedUpdate() override {
        if (!bus || !bus->carRigidbody) return;
        highest = std::max(highest, bus->carRigidbody->velocity().magnitude());
        ++steps;
    }
    void Restart() {
        highest = 0;
        steps = 0;
    }
};

// Sits on the switch's object and sees the pole tips come and go. It can also move the throttle the
// moment the first tip enters and the moment the first tip leaves, so that the switch decides on a
// known throttle whatever the timing of the approach.
class SwitchProbe : public eng::Component {
public:
    double firstEnter = -1, firstExit = -1;  // frame time at the start of the frame of the step
    int enters = 0, exits = 0;
    std::optional<float> throttleOnEnter, throttleOnExit;
    void OnTriggerEnter(eng::Collider& other) override {
        if (!other.gameObject().CompareTag("TrollShtangi")) return;
        if (enters++ == 0) {
            firstEnter = world().time().frameTime;
            if (throttleOnEnter) world().input().SetAxis("Vertical", *throttleOnEnter);
        }
    }
    void OnTriggerExit(eng::Collider& other) override {
        if (!other.gameObject().CompareTag("TrollShtangi")) return;
        if (exits++ == 0) {
            firstExit = world().time().frameTime;
            if (throttleOnExit) world().input().SetAxis("Vertical", *throttleOnExit);
        }
    }
};

class TestStreet : public ::testing::Test {
protected:
    void SetUp() override {
        SetUpGameOnce();
        eng::Log::SetEchoMinimum(eng::LogLevel::Warning);
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        eng::Paths::SetDataDir(data_.path());
        ReloadStores();
        run_ = std::make_unique<eng::HeadlessRun>();
        ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene("TestStreet")));
        bus_ = run_->world().FindObjectOfType<game::Trolleybus>();
        ASSERT_NE(bus_, nullptr);
        ASSERT_EQ(bus_->shtangi.size(), 2u);
        strelka_ = run_->world().FindObjectOfType<game::Strelka>();
        ASSERT_NE(strelka_, nullptr);
    }
    void TearDown() override {
        run_.reset();
        ReloadStores();
    }

    // The stores read their files again from the data folder of the moment, as in a new process.
    static void ReloadStores() {
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
    }
    eng::HeadlessRun& run() { return *run_; }
    eng::World& world() { return run_->world(); }
    game::Trolleybus& bus() { return *bus_; }
    // The street's switcher keeps its only bus under control; a test that takes control away
    // switches the switcher off first.
    void TakeControlAway() {
        if (auto* s = world().FindObjectOfType<game::Switcher>()) s->SetEnabled(false);
        bus().activeControl = false;
    }
    game::Shtanga& pole(int i) { return *bus_->shtangi[static_cast<size_t>(i)]; }
    game::Strelka& strelka() { return *strelka_; }
    eng::Rigidbody& body() { return *bus_->GetComponent<eng::Rigidbody>(); }
    float speed() { return body().velocity().magnitude(); }
    bool PolesRaised() { return pole(0)._contact && pole(1)._contact; }
    bool PolesConnected() { return pole(0).isConnected && pole(1).isConnected; }
    SpeedProbe& AddSpeedProbe() {
        auto* p = world().CreateObject("SpeedProbe")->AddComponent<SpeedProbe>();
        p->bus = bus_;
        return *p;
    }
    SwitchProbe& AddSwitchProbe() { return *strelka_->gameObject().AddComponent<SwitchProbe>(); }
    game::Path* Route(std::string_view name) {
        eng::SceneObject* o = world().FindByName(name);
        return o ? o->GetComponent<game::Path>() : nullptr;
    }

    // Input events in the input-script text form, at game times from the start of the run.
    void Script(std::string_view text) { ASSERT_TRUE(trolleysim_test::Succeeded(run_->input().Parse(text))); }
    // Runs until game time t (from the start of the run).
    void RunUntil(double t) {
        if (t > run_->time()) run_->Run(t - run_->time());
    }
    // Puts the bus at p, facing along the street, at rest. Before the first frame this is where the
    // bus starts; the physics picks it up at its next step.
    void PlaceBus(eng::Vector3 p) {
        eng::Transform& root = bus_->thisTrollRoot ? bus_->thisTrollRoot->transform() : bus_->transform();
        root.SetPositionAndRotation(p, eng::Quaternion::identity());
        body().SetVelocity(eng::Vector3::zero());
        body().SetAngularVelocity(eng::Vector3::zero());
    }
    void SetFreeRideRoute(std::string_view routeName, int freeRide) {
        game::FilePrefs::SetInt("FreeRide", freeRide);
        if (routeName.empty()) {
            bus_->path = nullptr;
        } else {
            game::Path* p = Route(routeName);
            ASSERT_NE(p, nullptr) << routeName;
            bus_->path = p;
        }
    }
    std::vector<eng::WheelCollider*> Wheels() {
        std::vector<eng::WheelCollider*> out;
        for (auto& axis : bus_->trollMove.axes)
            for (auto& w : axis.wheels) out.push_back(w.get());
        return out;
    }
    static bool Contains(const std::string& s, std::string_view part) {
        return s.find(part) != std::string::npos;
    }
    std::string WireOf(int i) {
        eng::SceneObject* w = pole(i).wire.get();
        return w ? w->name() : std::string("(none)");
    }

    TempDir data_;
    std::unique_ptr<eng::HeadlessRun> run_;
    game::Trolleybus* bus_ = nullptr;
    game::Strelka* strelka_ = nullptr;
};

}  // namespace street
