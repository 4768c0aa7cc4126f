// The game's full step with 10, 50 and 200 driving trolleybuses against the bare physics of the same
// vehicles, measured side by side in one run.
//
// Game world: copies of the "Trolleybus" template (every component of the game's bus: controller and
// companions, poles lowered and searching for wires, rope reels, sounds, meshes) on a flat mesh
// ground, not under control, driven by the drive train with the pedal held (motorInput 1, power on,
// AI off), so they run at the 10 m/s limit. One world.Frame of exactly one physics step is timed.
// Bare world: for each bus a Rigidbody with the template's mass, box and centre of mass and its four
// WheelColliders with the same tuning, rear wheels driven at the template's torque; no game
// components, nothing but the engine's step (these keep accelerating, with no drive train to cap them).
//
// Counters: game_us_per_vehicle_step, bare_us_per_vehicle_step and ratio (game / bare); the
// benchmark's own time is the game step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics_components.h"
#include "engine/scene/scene_file.h"
#include "game/shell/GameSetup.h"
#include "game/vehicle/Trolleybus.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kStep = 0.02f;
constexpr int kColumns = 20;
constexpr float kColumnGap = 8.0f, kRowGap = 25.0f;
constexpr int kWarmUpSteps = 100;  // off the drop onto the springs and rolling

eng::Vector3 Slot(int i) {
    return {-80.0f + kColumnGap * static_cast<float>(i % kColumns), 1.0f,
            -kRowGap * static_cast<float>(i / kColumns)};
}

// A flat road of 50 m cells under every slot and far enough ahead for the run.
void BuildGround(eng::World& world) {
    auto* mc = world.CreateObject("Ground")->AddComponent<eng::MeshCollider>();
    std::vector<eng::Vector3> v;
    std::vector<int> t;
    const float x0 = -100, z0 = 50, cell = 50;
    const int nx = 4, nz = 20;  // 200 m across, 1000 m along
    for (int i = 0; i <= nz; ++i)
        for (int j = 0; j <= nx; ++j) v.push_back({x0 + j * cell, 0, z0 - i * cell});
    for (int i = 0; i < nz; ++i)
        for (int j = 0; j < nx; ++j) {
            int a = i * (nx + 1) + j, b = a + 1, c = a + nx + 1, d = c + 1;
            t.insert(t.end(), {a, c, b, b, c, d});
        }
    mc->SetMesh(std::move(v), std::move(t));
}

void BuildBareBus(eng::World& world, eng::Vector3 p) {
    eng::SceneObject* root = world.CreateObject("BareBus");
    root->transform().SetPosition(p);
    root->SetLayer(6);
    auto* box = root->AddComponent<eng::BoxCollider>();
    box->SetCenter({0, 1.1f, 4.7f});
    box->SetSize({2.5f, 2.6f, 12.0f});
    const eng::Vector3 mounts[4] = {
        {1.05f, -0.4f, 1.4f}, {-1.05f, -0.4f, 1.4f}, {1.05f, -0.4f, 7.4f}, {-1.05f, -0.4f, 7.4f}};
    for (int i = 0; i < 4; ++i) {
        eng::SceneObject* wo = world.CreateObject("Wheel", &root->transform());
        wo->transform().SetLocalPosition(mounts[i]);
        auto* w = wo->AddComponent<eng::WheelCollider>();
        w->radius = 0.5f;
        w->mass = 80;
        w->suspensionDistance = 0.3f;
        w->suspensionSpring = {250000.0f, 25000.0f, 0.5f};
        if (i >= 2) w->motorTorque = -3600;
    }
    auto* rb = root->AddComponent<eng::Rigidbody>();
    rb->SetMass(11000);
    rb->SetAngularDrag(0.3f);
    rb->SetCenterOfMass({0, -0.1f, 4.7f});
}

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    eng::Log::SetEchoMinimum(eng::LogLevel::Warning);
    eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
    game::SetupGame("bench");
}

double MeanSpeed(const eng::World& world, bool game) {
    double sum = 0;
    int n = 0;
    if (game) {
        for (game::Trolleybus* t : world.FindObjectsOfType<game::Trolleybus>()) {
            if (t->carRigidbody) sum += t->carRigidbody->velocity().magnitude();
            ++n;
        }
    } else {
        for (eng::SceneObject* r : world.RootObjects())
            if (auto* rb = r->GetComponent<eng::Rigidbody>()) {
                sum += rb->velocity().magnitude();
                ++n;
            }
    }
    return n ? sum / n : 0;
}

void BM_VehiclesStep(benchmark::State& state) {
    SetUpOnce();
    const int count = static_cast<int>(state.range(0));

    // The bare world first: game code works on the newest world, which must be the game's.
    auto bare = std::make_unique<eng::World>();
    bare->time().fixedDeltaTime = kStep;
    BuildGround(*bare);
    for (int i = 0; i < count; ++i) BuildBareBus(*bare, Slot(i));

    auto game = std::make_unique<eng::World>();
    game->time().fixedDeltaTime = kStep;
    BuildGround(*game);
    std::string error;
    const eng::Template* tmpl = eng::Templates::Get("Trolleybus", &error);
    if (!tmpl) {
        state.SkipWithError(("no Trolleybus template: " + error).c_str());
        return;
    }
    std::vector<game::Trolleybus*> buses;
    for (int i = 0; i < count; ++i) {
        eng::SceneObject* o = eng::Instantiate(*tmpl, nullptr, Slot(i), eng::Quaternion::identity());
        auto* t = o ? o->GetComponent<game::Trolleybus>() : nullptr;
        if (!t) {
            state.SkipWithError("a Trolleybus copy has no controller");
            return;
        }
        buses.push_back(t);
    }
    auto drive = [&] {
        for (game::Trolleybus* t : buses) {
            t->AI = false;
            t->activeControl = false;
            t->isOn = true;
            t->motorInput = 1;
            t->steeringInput = 0;
        }
    };
    drive();
    for (int i = 0; i < kWarmUpSteps; ++i) {
        game->Frame(kStep);
        bare->Frame(kStep);
    }
    drive();  // in case a start changed anything

    double gameUs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        game->Frame(kStep);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        gameUs += us;
        state.SetIterationTime(us * 1e-6);
    }
    // The bare fleet for as many steps, after the game's rather than step by step in turn, so that
    // neither evicts the other's data from the caches every step.
    auto b0 = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) bare->Frame(kStep);
    const double bareUs = std::chrono::duration<double, std::micro>(Clock::now() - b0).count();
    const double steps = static_cast<double>(state.iterations());
    state.counters["vehicles"] = count;
    state.counters["game_us_per_vehicle_step"] = gameUs / (steps * count);
    state.counters["bare_us_per_vehicle_step"] = bareUs / (steps * count);
    state.counters["ratio"] = bareUs > 0 ? gameUs / bareUs : 0;
    // Both fleets really drive: the game's at its 10 m/s limit.
    state.counters["game_mean_speed"] = MeanSpeed(*game, true);
    state.counters["bare_mean_speed"] = MeanSpeed(*bare, false);
    state.counters["game_physics_steps"] = static_cast<double>(game->time().physicsStepCount);
    game.reset();
    bare.reset();
}

// 300 steps each (6 s of driving, ~60 m) after the warm-up keep the fleets on the ground.
BENCHMARK(BM_VehiclesStep)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
