// Saving and loading the vehicles of NSK: writing a save of the whole fleet (collecting the
// vehicles, the document, the write through a temporary file), reading one into the save list, and a
// load up to the end of its frame (every vehicle removed and the saved ones copied in again). The
// save window does these on the main thread, so they are what a player waits for.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/runner/headless.h"
#include "game/cameras/Switcher.h"
#include "game/persistence/SaveLoadManager.h"
#include "game/shell/GameSetup.h"

namespace {

std::unique_ptr<eng::HeadlessRun> LoadNsk(benchmark::State& state, game::SaveLoadManager*& manager) {
    static bool setUp = false;
    if (!setUp) {
        setUp = true;
        game::SetupGame("bench");
        eng::Log::SetEchoMinimum(eng::LogLevel::Error);
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        eng::Paths::SetContentDir(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content");
        char pattern[] = "/tmp/bench_saves_XXXXXX";
        if (char* d = mkdtemp(pattern)) eng::Paths::SetDataDir(d);
    }
    auto run = std::make_unique<eng::HeadlessRun>();
    if (eng::Result<> loaded = run->LoadScene("NSK"); !loaded) {
        state.SkipWithError(("NSK does not load: " + loaded.error()).c_str());
        return nullptr;
    }
    run->RunFrames(2);
    manager = run->world().FindObjectOfType<game::SaveLoadManager>(true);
    if (!manager) state.SkipWithError("NSK has no save window");
    return run;
}

void BM_SaveTheFleet(benchmark::State& state) {
    game::SaveLoadManager* manager = nullptr;
    auto run = LoadNsk(state, manager);
    if (!manager) return;
    for (auto _ : state)
        if (!manager->SaveAs("Bench")) state.SkipWithError("the save failed");
    state.counters["vehicles"] =
        static_cast<double>(run->world().FindObjectOfType<game::Switcher>()->count());
}
BENCHMARK(BM_SaveTheFleet)->Unit(benchmark::kMillisecond);

void BM_ListSaves(benchmark::State& state) {
    game::SaveLoadManager* manager = nullptr;
    auto run = LoadNsk(state, manager);
    if (!manager) return;
    for (int i = 0; i < 20; ++i) (void)manager->SaveAs("Bench " + std::to_string(i));
    for (auto _ : state) manager->InitializeSaveSystem();
    state.counters["saves"] = static_cast<double>(manager->saves().size());
}
BENCHMARK(BM_ListSaves)->Unit(benchmark::kMillisecond);

void BM_LoadTheFleetToTheEndOfItsFrame(benchmark::State& state) {
    game::SaveLoadManager* manager = nullptr;
    auto run = LoadNsk(state, manager);
    if (!manager) return;
    (void)manager->SaveAs("Bench");
    for (auto _ : state) {
        if (!manager->LoadByName("Bench")) state.SkipWithError("the load failed");
        run->RunFrames(1);
    }
}
BENCHMARK(BM_LoadTheFleetToTheEndOfItsFrame)->Unit(benchmark::kMillisecond);

}  // namespace
