// Frames per second of the TestStreet, NSK and StarGorod maps in the window at 1280 x 720 on the software
// rasteriser, with the bus driving under the wires (chase view, HUD and on-screen controls drawn). Counters:
// frames per second and draw calls per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/phase_counters.h"
#include "engine/core/paths.h"
#include "engine/platform/window.h"
#include "engine/render/render.h"
#include "engine/runner/headless.h"
#include "game/shell/GameSetup.h"

namespace {

void MapFrame(benchmark::State& state, const char* scene) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    eng::Paths::SetDataDir(std::filesystem::temp_directory_path() / "trolleysim-bench");
    game::SetupGame("bench");
    eng::WindowOptions o;
    o.width = 1280;
    o.height = 720;
    o.hidden = true;
    o.vsync = 0;
    auto opened = eng::Window::Create(o);
    if (!opened) {
        state.SkipWithError(("no OpenGL window: " + opened.error()).c_str());
        return;
    }
    auto win = std::move(opened).value();
    eng::QualitySettings::SetQualityLevel(static_cast<int>(state.range(0)));
    eng::HeadlessRun run;
    if (eng::Result<> loaded = run.LoadScene(scene); !loaded) {
        state.SkipWithError(loaded.error().c_str());
        return;
    }
    if (eng::Result<> parsed = run.input().Parse("0.1 key T down\n0.2 key T up\n0.5 axis Vertical 1\n");
        !parsed) {
        state.SkipWithError(parsed.error().c_str());
        return;
    }
    run.Run(2.0);  // poles up, moving
    bench::PhaseCounters phases;
    phases.Start(run.world());
    for (auto _ : state) {
        run.RunFrames(1);
        win->Present();  // waits for the rasteriser, so the time is the whole frame
    }
    const eng::RenderStats& s = run.world().GetSubsystem<eng::Renderer>().stats();
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["triangles"] = s.triangles;
    state.counters["target_fps"] = 30;
    phases.Report(state, run.world());
    eng::QualitySettings::Reset();
}

void BM_TestStreetFrame(benchmark::State& state) {
    MapFrame(state, "TestStreet");
}
void BM_NskFrame(benchmark::State& state) {
    MapFrame(state, "NSK");
}
void BM_StarGorodFrame(benchmark::State& state) {
    MapFrame(state, "StarGorod");
}

}  // namespace

// 1: "Low" (no shadows), 2: "Medium", what a software rasteriser starts at (filtered shadows near the
// camera), 3: "High" (soft shadows, 2x multisampling), the level this machine drew at before the
// device chose. Pin to two cores with `taskset -c 0,1` and LP_NUM_THREADS=2 for the two-core figure.
BENCHMARK(BM_TestStreetFrame)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_NskFrame)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StarGorodFrame)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
