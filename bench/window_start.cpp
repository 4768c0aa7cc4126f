// From the start of the window to NSK's first frame on the screen, as the windowed game starts a map:
// the map is read while the window and its context open, the quality level comes from the device,
// the scene is set up and its first frame drawn and shown (waited for, so a software rasteriser's
// threads count too). The first run of the process is the one a player waits for (templates,
// textures and programs all made anew); the warm runs after it keep what the process already holds.
//
//   build/release/bench/bench_window_start
//   LP_NUM_THREADS=2 taskset -c 0,1 build/release/bench/bench_window_start
//
// Counters: the phases in milliseconds (window_ms: window and context; load_ms: the scene up to its
// first frame; frame_ms: the first frame drawn and shown) and target_ms, the time a player should
// wait at most.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/platform/window.h"
#include "engine/render/gpu_context.h"
#include "engine/render/quality.h"
#include "engine/scene/scene_manager.h"
#include "game/shell/GameSetup.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    game::SetupGame("bench");
    eng::Log::SetEchoMinimum(eng::LogLevel::Error);
    eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
    eng::Paths::SetContentDir(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content");
    char pattern[] = "/tmp/bench_start_XXXXXX";
    if (char* d = mkdtemp(pattern)) eng::Paths::SetDataDir(d);
}

void BM_WindowStartToFirstFrame(benchmark::State& state) {
    SetUpOnce();
    double window = 0, load = 0, frame = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        eng::SceneManager::Prefetch("NSK");
        eng::WindowOptions o;
        o.width = 1280;
        o.height = 720;
        o.hidden = true;
        o.vsync = 0;
        eng::Result<std::unique_ptr<eng::Window>> opened = eng::Window::Create(o);
        if (!opened) {
            state.SkipWithError(("no OpenGL window: " + opened.error()).c_str());
            return;
        }
        std::unique_ptr<eng::Window> win = std::move(opened).value();
        const eng::gpu::DeviceInfo& gpu = eng::gpu::info();
        eng::QualitySettings::SetQualityLevel(eng::QualitySettings::LevelForDevice(
            gpu.vendor, gpu.renderer, gpu.maxTextureSize, gpu.maxSamples));
        const Clock::time_point t1 = Clock::now();
        auto world = std::make_unique<eng::World>();
        if (eng::Result<> loaded = eng::SceneManager::Of(*world).LoadSceneNow("NSK"); !loaded) {
            state.SkipWithError(("NSK does not load: " + loaded.error()).c_str());
            return;
        }
        const Clock::time_point t2 = Clock::now();
        world->Frame(1.0f / 60);
        win->Present();
        eng::gpu::Finish();
        const Clock::time_point t3 = Clock::now();
        window += Ms(t0, t1);
        load += Ms(t1, t2);
        frame += Ms(t2, t3);
        state.PauseTiming();
        world.reset();
        win.reset();
        eng::QualitySettings::Reset();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["window_ms"] = window / n;
    state.counters["load_ms"] = load / n;
    state.counters["frame_ms"] = frame / n;
    state.counters["target_ms"] = 1000;
}

// The first start of the process, then warm starts.
BENCHMARK(BM_WindowStartToFirstFrame)
    ->Name("NskWindowStartToFirstFrame/first")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowStartToFirstFrame)
    ->Name("NskWindowStartToFirstFrame/warm")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
