// The NSK map headless: from the scene file to the first frame, the cost of one physics step (one
// frame of 20 ms) with all its vehicles driving, and how much faster than real time the map runs as
// `--headless` runs it (60 frames a second). The first load also reads the vehicle templates; later
// loads find them kept. StarGorod's load and step are measured beside NSK's.
//
// NskHeadless reports x_realtime (game seconds per second of the thread's processor time, so other
// work on the machine does not lower it) with the target beside it; NskHeadless/painted is the same
// run with the interface painted as a window would, the way headless runs used to work.
// Headless600/NSK and Headless600/StarGorod are what `--headless --seconds 600 --seed 7` runs after
// the load: the whole ten minutes once, x_realtime beside target_x, and the mean milliseconds per
// frame of each phase of the frame loop (ms_fixed_steps holds the physics and everything run per step).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/phase_counters.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/random.h"
#include "engine/render/renderer.h"
#include "engine/runner/headless.h"
#include "game/shell/GameSetup.h"
#include "game/vehicle/Trolleybus.h"

namespace {

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    game::SetupGame("bench");
    eng::Log::SetEchoMinimum(eng::LogLevel::Error);
    eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
    eng::Paths::SetContentDir(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content");
    char pattern[] = "/tmp/bench_nsk_XXXXXX";
    if (char* d = mkdtemp(pattern)) eng::Paths::SetDataDir(d);
}

std::unique_ptr<eng::HeadlessRun> LoadMap(benchmark::State& state, const std::string& map) {
    auto run = std::make_unique<eng::HeadlessRun>();
    if (eng::Result<> loaded = run->LoadScene(map); !loaded) {
        state.SkipWithError((map + " does not load: " + loaded.error()).c_str());
        return nullptr;
    }
    run->RunFrames(1);
    return run;
}
std::unique_ptr<eng::HeadlessRun> LoadNsk(benchmark::State& state) {
    return LoadMap(state, "NSK");
}

void BM_LoadToFirstFrame(benchmark::State& state, const char* map) {
    SetUpOnce();
    size_t objects = 0;
    for (auto _ : state) {
        auto run = LoadMap(state, map);
        if (!run) return;
        objects = run->world().objectCount();
        state.PauseTiming();
        run.reset();  // tearing the world down is not part of loading
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
}
// The first load reads the templates too: measured on its own, before the warm loads.
BENCHMARK_CAPTURE(BM_LoadToFirstFrame, nsk_first, "NSK")
    ->Name("NskLoadToFirstFrame/first")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadToFirstFrame, nsk_warm, "NSK")
    ->Name("NskLoadToFirstFrame/warm")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadToFirstFrame, stargorod_warm, "StarGorod")
    ->Name("StarGorodLoadToFirstFrame/warm")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_Step(benchmark::State& state, const char* map) {
    SetUpOnce();
    auto run = LoadMap(state, map);
    if (!run) return;
    run->SetFrameStep(0.02f);
    run->Run(5.0);  // poles up, everyone under way
    int vehicles = 0, ai = 0;
    for (game::Trolleybus* t : run->world().FindObjectsOfType<game::Trolleybus>()) {
        ++vehicles;
        ai += t->AI;
    }
    for (auto _ : state) run->RunFrames(1);
    state.counters["vehicles"] = vehicles;
    state.counters["aiVehicles"] = ai;
    state.counters["realTimeFactor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.02, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_Step, nsk, "NSK")
    ->Name("NskPhysicsStepFrame")
    ->MinTime(3.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Step, stargorod, "StarGorod")
    ->Name("StarGorodPhysicsStepFrame")
    ->MinTime(3.0)
    ->Unit(benchmark::kMicrosecond);

// One iteration is ten seconds of game time; state.range(0) 1 paints the interface without a screen.
void BM_NskHeadless(benchmark::State& state) {
    SetUpOnce();
    auto run = LoadNsk(state);
    if (!run) return;
    run->world().GetSubsystem<eng::Renderer>().SetOverlaysWithoutScreen(state.range(0) != 0);
    run->Run(5.0);  // poles up, everyone under way
    for (auto _ : state) run->Run(10.0);
    state.counters["x_realtime"] = benchmark::Counter(10, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["target_x"] = 100;
}
BENCHMARK(BM_NskHeadless)->Name("NskHeadless")->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NskHeadless)->Name("NskHeadless/painted")->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// The runner's ten minutes: seeded, loaded, then 600 s of game time at 60 frames a second.
void BM_Headless600(benchmark::State& state, const char* map) {
    SetUpOnce();
    eng::Random::Seed(7);
    auto run = std::make_unique<eng::HeadlessRun>();
    if (eng::Result<> loaded = run->LoadScene(map); !loaded) {
        state.SkipWithError((std::string(map) + " does not load: " + loaded.error()).c_str());
        return;
    }
    bench::PhaseCounters phases;
    phases.Start(run->world());
    for (auto _ : state) run->Run(600.0);
    phases.Report(state, run->world());
    state.counters["x_realtime"] = benchmark::Counter(600, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["target_x"] = 100;
    state.counters["objects"] = static_cast<double>(run->world().objectCount());
}
BENCHMARK_CAPTURE(BM_Headless600, nsk, "NSK")
    ->Name("Headless600/NSK")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Headless600, stargorod, "StarGorod")
    ->Name("Headless600/StarGorod")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
