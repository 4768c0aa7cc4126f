// The cost of a frame of NSK in the window, at 1280 x 720 on whatever renderer the machine has (the
// software rasteriser in CI), for every quality preset of the graphics menu, without and with the
// rear-view mirrors (two extra views of the city drawn at the mirrors' rate; "Realtime" draws them
// every frame). The driven bus stands in the depot in its cab view, where the mirror overlay shows.
//
//   build/release/bench/bench_nsk_presets                       every preset, mirrors off and at 15/s
//   build/release/bench/bench_nsk_presets --benchmark_filter=Mirrors
//   LP_NUM_THREADS=2 taskset -c 0,1 build/release/bench/bench_nsk_presets --benchmark_filter=Present
//
// Each frame is presented as the game's window loop does it: right after it is drawn. "NskPresent"
// sets that (the reference) against presenting just before the next frame is drawn, so that a
// software rasteriser shades a frame while the next frame's update runs, at the level a software
// renderer gets on its first start: the window loop would take that order only if it were faster.
//
// Counters: fps (with the target in the label: 30 on two cores, 60 on all), draw calls per frame,
// enabled mesh renderers and how many of them the frame's cameras left out of view,
// processor time per frame of all the process's threads (cpu_ms, the rasteriser's included) and of
// the game's own thread (main_ms), which a busy machine disturbs less than the frame rate, and
// mirror pictures drawn per second.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/platform/window.h"
#include "engine/render/quality.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_manager.h"
#include "game/cameras/Switcher.h"
#include "game/persistence/FilePrefs.h"
#include "game/shell/GameSetup.h"
#include "game/vehicle/Trolleybus.h"

namespace {

eng::Window* TheWindow(std::string* error) {
    static std::unique_ptr<eng::Window> window;
    static bool tried = false;
    if (!tried) {
        tried = true;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        game::SetupGame("bench");
        eng::Log::SetEchoMinimum(eng::LogLevel::Error);
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        eng::Paths::SetContentDir(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content");
        char pattern[] = "/tmp/bench_presets_XXXXXX";
        if (char* d = mkdtemp(pattern)) eng::Paths::SetDataDir(d);
        eng::WindowOptions o;
        o.width = 1280;
        o.height = 720;
        o.hidden = true;
        o.vsync = 0;
        eng::Result<std::unique_ptr<eng::Window>> opened = eng::Window::Create(o);
        if (error) *error = opened.error();
        window = std::move(opened).value_or(nullptr);
    }
    return window.get();
}

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// range(0): the quality level (0 "Very Low" .. 5 "Ultra"); range(1): -1 mirrors off, otherwise the
// mirror rate mode (0 Economy 5/s, 1 Medium 15/s, 2 High 30/s, 3 Realtime every frame); range(2):
// 0 present right after the frame (the window loop's way), 1 before the next frame is drawn.
void BM_NskFrame(benchmark::State& state) {
    std::string error;
    eng::Window* win = TheWindow(&error);
    if (!win) {
        state.SkipWithError(("no OpenGL window: " + error).c_str());
        return;
    }
    const int mirrors = static_cast<int>(state.range(1));
    game::FilePrefs::SetInt("Mirrors", mirrors >= 0 ? 1 : 0);
    game::FilePrefs::SetInt("MirrorsFrequncy", mirrors >= 0 ? mirrors : 0);
    eng::QualitySettings::SetQualityLevel(static_cast<int>(state.range(0)));
    auto world = std::make_unique<eng::World>();
    if (eng::Result<> loaded = eng::SceneManager::Of(*world).LoadSceneNow("NSK"); !loaded) {
        state.SkipWithError(("NSK does not load: " + loaded.error()).c_str());
        return;
    }
    for (int i = 0; i < 30; ++i) world->Frame(1.0f / 60);  // past the fade, uploads done
    auto* switcher = world->FindObjectOfType<game::Switcher>();
    game::Trolleybus* bus = switcher ? switcher->current() : nullptr;
    if (bus && bus->cameras.size() > 1) {
        // The cab view, where a driver uses the mirrors.
        for (auto& c : bus->cameras)
            if (c) c->SetEnabled(false);
        bus->camIndex = 1;
        bus->cameras[1]->SetEnabled(true);
    }
    const bool presentLater = state.range(2) != 0;
    eng::Renderer& renderer = world->GetSubsystem<eng::Renderer>();
    // The present waits for the rasteriser, so the time is the whole frame either way.
    auto frame = [&] {
        world->Frame(1.0f / 60);
        if (presentLater)
            renderer.PresentBeforeNextDraw([win] { win->Present(); });
        else
            win->Present();
    };
    for (int i = 0; i < 5; ++i) frame();
    const long long mirrorBefore = bus && bus->trollMirrors.left ? bus->trollMirrors.left->renderCount() : 0;
    const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID), main0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state) frame();
    const double frames = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) * 1000.0 / frames;
    state.counters["main_ms"] = (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0) * 1000.0 / frames;
    const long long mirrorAfter = bus && bus->trollMirrors.left ? bus->trollMirrors.left->renderCount() : 0;
    const eng::RenderStats& s = renderer.stats();
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["mesh_renderers"] = renderer.meshRendererCount();
    state.counters["culled"] = s.culled;
    // Per game second (frames are 1/60 s of game time each).
    state.counters["mirror_pictures_per_s"] =
        static_cast<double>(mirrorAfter - mirrorBefore) * 60.0 / static_cast<double>(state.iterations());
    state.SetLabel(
        eng::QualitySettings::names()[static_cast<size_t>(state.range(0))] +
        (mirrors < 0 ? std::string(", no mirrors") : ", mirrors mode " + std::to_string(mirrors)) +
        (presentLater ? ", presented before the next frame" : ", presented at once (the game's way)") +
        "; target 30 fps on 2 cores, 60 on all");
    world.reset();
    eng::QualitySettings::Reset();
}

void Presets(benchmark::internal::Benchmark* b) {
    for (int level = 0; level < 6; ++level)
        for (int mirrors : {-1, 1}) b->Args({level, mirrors, 0});
}
void MirrorRates(benchmark::internal::Benchmark* b) {
    for (int mirrors : {-1, 0, 1, 2, 3}) b->Args({2, mirrors, 0});
}
// "Medium", the level of a software renderer's first start, presented both ways in turn.
void PresentModes(benchmark::internal::Benchmark* b) {
    for (int repeat = 0; repeat < 2; ++repeat)
        for (int later : {0, 1}) b->Args({2, -1, later});
}

}  // namespace

BENCHMARK(BM_NskFrame)
    ->Name("NskPresets")
    ->Apply(Presets)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_NskFrame)
    ->Name("NskPresent")
    ->Apply(PresentModes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(BM_NskFrame)
    ->Name("NskMirrors")
    ->Apply(MirrorRates)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
