// Cost of AI traffic: whole frames with 25, 100 and 200 AI trolleybuses on copies of the test loop
// (tests/game_traffic/data/Loop.json), the driver's own work alone (its rays and steering) for the
// same counts, and how much faster than real time the city runs headless with 30 AI trolleybuses.
//
// Counters: s_per_step is wall time per physics step (0.02 s of game time, with a frame's share of
// the per-frame work); x_realtime is game time per wall time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/runner/headless.h"
#include "engine/scene/scene_file.h"
#include "game/persistence/FilePrefs.h"
#include "game/shell/GameSetup.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_traffic/soak.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("ai_step_bench_" + std::to_string(::getpid()));
        fs::create_directories(d / "data");
        return d;
    }();
    return dir;
}

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    eng::Log::SetEcho(false);
    eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
    eng::Paths::SetDataDir(Scratch() / "data");
    game::FilePrefs::ReloadForTests();
    game::SetupGame("bench");
}

// Ids of a copy of the fixture get a prefix, and so do the references to them.
void Prefix(eng::Json& j, const std::string& p) {
    if (j.is_object()) {
        for (auto& [k, v] : j.items()) {
            if ((k == "id" || k == "ref") && v.is_string())
                v = p + v.get<std::string>();
            else
                Prefix(v, p);
        }
    } else if (j.is_array()) {
        for (auto& e : j) Prefix(e, p);
    }
}

struct Copies {
    eng::Json doc;
    std::vector<std::pair<std::string, std::vector<eng::Vector3>>> routes;  // id, waypoints (world)
};

// `count` copies of the loop, 400 m apart along x and 240 m along z, three in a row.
Copies LoopCopies(int count) {
    eng::Result<eng::Json> read =
        eng::ReadContentJson(fs::path(TROLLEYSIM_SOURCE_DIR) / "tests/game_traffic/data/Loop.json");
    if (!read) std::abort();
    eng::Json loop = std::move(read).value();
    Copies c;
    c.doc = {{"scene", "AIBench"}, {"objects", eng::Json::array()}};
    for (int i = 0; i < count; ++i) {
        const float dx = static_cast<float>(i % 3) * 400.0f, dz = static_cast<float>(i / 3) * 240.0f;
        const std::string p = "c" + std::to_string(i) + "_";
        for (eng::Json o : loop["objects"]) {
            Prefix(o, p);
            eng::Json pos = o.contains("position") ? o["position"] : eng::Json::array({0, 0, 0});
            pos[0] = pos[0].get<float>() + dx;
            pos[2] = pos[2].get<float>() + dz;
            o["position"] = pos;
            if (o["id"] == p + "Loop") {
                std::vector<eng::Vector3> w;
                for (auto& ch : o["children"])
                    w.push_back(
                        {ch["position"][0].get<float>() + dx, 0, ch["position"][2].get<float>() + dz});
                c.routes.push_back({o["id"].get<std::string>(), w});
            }
            c.doc["objects"].push_back(o);
        }
    }
    return c;
}

// `vehicles` AI trolleybuses spread evenly over the copies of the loop needed to hold them (at most
// 40 a loop).
std::unique_ptr<eng::HeadlessRun> LoopTraffic(int vehicles) {
    SetUpOnce();
    const int loops = std::max(1, (vehicles + 39) / 40);
    Copies c = LoopCopies(loops);
    for (int v = 0; v < vehicles; ++v) {
        auto& [id, w] = c.routes[static_cast<size_t>(v % loops)];
        const int perLoop = (vehicles + loops - 1) / loops;
        const size_t at = static_cast<size_t>(v / loops) * w.size() / static_cast<size_t>(perLoop);
        const eng::Vector3 a = w[at], b = w[(at + 1) % w.size()];
        const float yaw = std::atan2(-(b.x - a.x), -(b.z - a.z)) * 57.29578f;
        c.doc["objects"].push_back(
            {{"template", "Trolleybus"},
             {"id", "bus" + std::to_string(v)},
             {"name", "Bus" + std::to_string(v)},
             {"position", {a.x, 1.0f, a.z}},
             {"rotation", {{"euler", {0, yaw, 0}}}},
             {"overrides",
              {{"", {{"components", {{"Trolleybus", {{"AI", true}, {"path", {{"ref", id}}}}}}}}}}}});
    }
    const fs::path file = Scratch() / "scene.json";
    std::ofstream(file) << c.doc.dump();
    auto run = std::make_unique<eng::HeadlessRun>();
    if (eng::Result<> loaded = run->LoadScene(file.string()); !loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().c_str());
        std::abort();
    }
    return run;
}

// Whole frames: one iteration is one second of game time (50 physics steps, 60 frames).
void BM_TrafficFrames(benchmark::State& state) {
    auto run = LoopTraffic(static_cast<int>(state.range(0)));
    run->Run(3.0);  // poles up, everybody under way
    for (auto _ : state) run->Run(1.0);
    state.counters["s_per_step"] =
        benchmark::Counter(50, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TrafficFrames)->Arg(25)->Arg(100)->Arg(200)->Iterations(20)->Unit(benchmark::kMillisecond);

// The driver alone: one iteration is every vehicle's physics-step decision (eight ray casts) and
// frame work (steering, waypoints, pole watchdog), with the world standing still.
void BM_AIDriverWork(benchmark::State& state) {
    auto run = LoopTraffic(static_cast<int>(state.range(0)));
    run->Run(3.0);
    std::vector<game::Trolleybus*> buses = run->world().FindObjectsOfType<game::Trolleybus>();
    for (auto _ : state) {
        for (game::Trolleybus* t : buses) {
            t->trollAI.Brain(*t->carRigidbody);
            t->trollAI.UpdateAI();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(buses.size()));
}
BENCHMARK(BM_AIDriverWork)->Arg(25)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// The city headless with its AI trolleybuses made up to 30: one iteration is ten seconds of game time.
void BM_CityRealTime(benchmark::State& state) {
    SetUpOnce();
    auto run = std::make_unique<eng::HeadlessRun>();
    if (eng::Result<> loaded = run->LoadScene("NSK"); !loaded) {
        state.SkipWithError(("NSK does not load: " + loaded.error()).c_str());
        return;
    }
    traffic::FillWithAIVehicles(run->world(), "Trolleybus", static_cast<int>(state.range(0)));
    run->Run(3.0);
    for (auto _ : state) run->Run(10.0);
    state.counters["x_realtime"] = benchmark::Counter(10, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["s_per_step"] =
        benchmark::Counter(500, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CityRealTime)->Arg(30)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
