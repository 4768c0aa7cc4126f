// The player's wait at the two doors of the game, headless: from a fresh world to the main menu's
// first frame (the start of the game once the intro is skipped), and from the menu's start button to
// the first frame of NSK (the map chooser's own 1.5 s wait left out: it is a fixed fade, not work).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/runner/headless.h"
#include "engine/scene/scene_manager.h"
#include "game/shell/GameSetup.h"
#include "game/shell/SceneFlow.h"

namespace {

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    game::SetupGame("bench");
    eng::Log::SetEchoMinimum(eng::LogLevel::Error);
    eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
    eng::Paths::SetContentDir(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content");
    char pattern[] = "/tmp/bench_shell_XXXXXX";
    if (char* d = mkdtemp(pattern)) eng::Paths::SetDataDir(d);
}

void BM_ColdStartToMenuFirstFrame(benchmark::State& state) {
    SetUpOnce();
    for (auto _ : state) {
        auto run = std::make_unique<eng::HeadlessRun>();
        if (eng::Result<> loaded = run->LoadScene("Menu"); !loaded) {
            state.SkipWithError(loaded.error().c_str());
            return;
        }
        run->RunFrames(1);
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColdStartToMenuFirstFrame)->Unit(benchmark::kMillisecond);

void BM_MenuToNskFirstFrame(benchmark::State& state) {
    SetUpOnce();
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<eng::HeadlessRun>();
        if (eng::Result<> loaded = run->LoadScene("Menu"); !loaded) {
            state.SkipWithError(loaded.error().c_str());
            return;
        }
        run->RunFrames(1);
        auto* chooser = run->world().FindObjectOfType<game::SingleMapDescription>();
        if (!chooser) {
            state.SkipWithError("no map chooser in the menu");
            return;
        }
        chooser->waitTimer = 0;
        state.ResumeTiming();
        chooser->SelectMap();
        eng::SceneManager& scenes = eng::SceneManager::Of(run->world());
        while (scenes.activeSceneName() != "NSK") run->RunFrames(1);
        run->RunFrames(1);
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MenuToNskFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
