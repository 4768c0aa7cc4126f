// Cost of one physics step of NSK with 200 AI trolleybuses on its routes (the map's own fleet made up
// to 200 with copies of the reference template, spread over the routes), and where the time goes: the
// physics engine's simulation alone, the AI drivers' work alone (their rays, priority checks and
// steering), and the rest of the step (drive trains, poles, sounds, lights, stops and the frame's
// share of per-frame work).
//
// Counters: ms_per_step is wall time per physics step (0.02 s of game time) with the frame's share of
// the per-frame work; physics_ms, ai_ms are the parts measured alone; x_realtime is game time per wall
// time. The target is under 5 ms per step on one core.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/physics/physics.h"
#include "engine/runner/headless.h"
#include "game/persistence/FilePrefs.h"
#include "game/shell/GameSetup.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_traffic/soak.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    eng::Log::SetEcho(false);
    eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
    const fs::path data = fs::temp_directory_path() / ("nsk_traffic_bench_" + std::to_string(::getpid()));
    fs::create_directories(data);
    eng::Paths::SetDataDir(data);
    game::FilePrefs::ReloadForTests();
    game::SetupGame("bench");
}

std::unique_ptr<eng::HeadlessRun> City(int vehicles, benchmark::State& state) {
    SetUpOnce();
    auto run = std::make_unique<eng::HeadlessRun>();
    if (eng::Result<> loaded = run->LoadScene("NSK"); !loaded) {
        state.SkipWithError(("NSK does not load: " + loaded.error()).c_str());
        return nullptr;
    }
    traffic::FillWithAIVehicles(run->world(), "Trolleybus", vehicles);
    run->Run(5.0);  // poles up, everybody under way
    return run;
}

double Millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One iteration is one second of game time: 50 physics steps and 60 frames.
void BM_NskTrafficStep(benchmark::State& state) {
    auto run = City(static_cast<int>(state.range(0)), state);
    if (!run) return;
    std::vector<game::Trolleybus*> buses = run->world().FindObjectsOfType<game::Trolleybus>();
    double physics = 0, ai = 0;
    int samples = 0;
    for (auto _ : state) {
        run->Run(1.0);
        // The parts alone, once a game second: the simulation of one step, and every driver's
        // decision of one step and work of one frame.
        state.PauseTiming();
        Clock::time_point t0 = Clock::now();
        eng::Physics::world().PhysicsStep(0.02f);
        physics += Millis(Clock::now() - t0);
        t0 = Clock::now();
        for (game::Trolleybus* t : buses) {
            t->trollAI.Brain(*t->carRigidbody);
            t->trollAI.UpdateAI();
        }
        ai += Millis(Clock::now() - t0);
        ++samples;
        state.ResumeTiming();
    }
    state.counters["vehicles"] = static_cast<double>(buses.size());
    state.counters["ms_per_step"] = benchmark::Counter(
        50.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["physics_ms"] = samples ? physics / samples : 0;
    state.counters["ai_ms"] = samples ? ai / samples : 0;
}
BENCHMARK(BM_NskTrafficStep)->Arg(50)->Arg(200)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
