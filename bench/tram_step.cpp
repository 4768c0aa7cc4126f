// Cost of the city's traffic with trams: NSK built by the map builder with ten trams on each track
// of its line (20 in all) and its AI trolleybuses made up to 200, run headless on one core.
//
// BM_CityStep: whole frames; one iteration is one second of game time (50 physics steps, 60 frames);
//   s_per_step is wall time per physics step with a frame's share of the per-frame work.
// BM_CityStepWithoutTrams: the same city with its trams switched off, to show what they add.
// BM_TramWork: the trams' own work alone, as one physics step gives it (every tram's and bogie's step,
//   every tram's three rays), with the world standing still.
// BM_TrolleybusDriverWork: the AI drivers' own work alone (rays, steering) for the same 200 vehicles.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/runner/headless.h"
#include "game/persistence/FilePrefs.h"
#include "game/shell/GameSetup.h"
#include "game/traffic/Tram.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_traffic/soak.h"
#include "tools/mapbuilder/scene.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTrolleybuses = 200;
constexpr int kTramsPerTrack = 10;

const fs::path& Scratch() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("tram_step_bench_" + std::to_string(::getpid()));
        fs::create_directories(d / "data");
        return d;
    }();
    return dir;
}

// NSK as the builder makes it, with more trams on its line: written once per process.
const fs::path& CityWithTrams() {
    static const fs::path file = [] {
        const fs::path src = TROLLEYSIM_SOURCE_DIR;
        mapbuilder::City city = mapbuilder::LoadCity((src / "content/maps/NSK/city.json").string());
        for (auto& line : city.trams) line.trams = kTramsPerTrack;
        mapbuilder::SceneOptions options;
        options.templatesDir = (src / "content/templates").string();
        const mapbuilder::SceneResult r =
            mapbuilder::BuildScene(city, mapbuilder::BuildNetwork(city), options);
        const fs::path out = Scratch() / "NSK_trams.json";
        std::ofstream(out) << r.json;
        return out;
    }();
    return file;
}

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    eng::Log::SetEcho(false);
    eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
    eng::Paths::SetDataDir(Scratch() / "data");
    eng::Paths::SetContentDir(fs::path(TROLLEYSIM_SOURCE_DIR) / "content");
    game::FilePrefs::ReloadForTests();
    game::SetupGame("bench");
}

std::unique_ptr<eng::HeadlessRun> City(bool trams, benchmark::State& state) {
    SetUpOnce();
    auto run = std::make_unique<eng::HeadlessRun>();
    if (eng::Result<> loaded = run->LoadScene(CityWithTrams().string()); !loaded) {
        state.SkipWithError(("the city does not load: " + loaded.error()).c_str());
        return nullptr;
    }
    traffic::FillWithAIVehicles(run->world(), "Trolleybus", kTrolleybuses);
    if (!trams)
        for (game::TramAI* ai : run->world().FindObjectsOfType<game::TramAI>())
            ai->transform().parent()->gameObject().SetActive(false);
    run->Run(5.0);  // poles up, trams pulled away, everybody under way
    state.counters["trams"] = static_cast<double>(run->world().FindObjectsOfType<game::TramAI>().size());
    state.counters["trolleybuses"] =
        static_cast<double>(run->world().FindObjectsOfType<game::Trolleybus>().size());
    return run;
}

void WholeFrames(benchmark::State& state, bool trams) {
    auto run = City(trams, state);
    if (!run) return;
    for (auto _ : state) run->Run(1.0);
    state.counters["s_per_step"] =
        benchmark::Counter(50, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CityStep(benchmark::State& state) {
    WholeFrames(state, true);
}
BENCHMARK(BM_CityStep)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_CityStepWithoutTrams(benchmark::State& state) {
    WholeFrames(state, false);
}
BENCHMARK(BM_CityStepWithoutTrams)->Iterations(10)->Unit(benchmark::kMillisecond);

// One iteration: what one physics step asks of the trams (the rays run once per frame; a frame
// and a step come about equally often at 60 frames and 50 steps a second).
void BM_TramWork(benchmark::State& state) {
    auto run = City(true, state);
    if (!run) return;
    std::vector<game::TramAI*> ais = run->world().FindObjectsOfType<game::TramAI>();
    std::vector<game::Tram*> trams;
    std::vector<game::Bogie*> bogies;
    for (game::TramAI* ai : ais) {
        trams.push_back(ai->GetComponent<game::Tram>());
        for (auto& b : ai->bogies) bogies.push_back(b.get());
    }
    for (auto _ : state) {
        for (game::Tram* t : trams) t->FixedUpdate();
        for (game::Bogie* b : bogies) b->FixedUpdate();
        for (game::TramAI* ai : ais) ai->LateUpdate();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ais.size()));
}
BENCHMARK(BM_TramWork)->Unit(benchmark::kMicrosecond);

void BM_TrolleybusDriverWork(benchmark::State& state) {
    auto run = City(true, state);
    if (!run) return;
    std::vector<game::Trolleybus*> buses;
    for (game::Trolleybus* t : run->world().FindObjectsOfType<game::Trolleybus>())
        if (t->AI) buses.push_back(t);
    for (auto _ : state)
        for (game::Trolleybus* t : buses) {
            t->trollAI.Brain(*t->carRigidbody);
            t->trollAI.UpdateAI();
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(buses.size()));
}
BENCHMARK(BM_TrolleybusDriverWork)->Unit(benchmark::kMicrosecond);

}  // namespace
