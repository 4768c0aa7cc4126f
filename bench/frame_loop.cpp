// The frame loop with many components: each has a trivial Update and FixedUpdate, so what is
// measured is the engine's own cost per component per frame (dispatch, guards, bookkeeping).
// Items are component-frames: one component carried through one whole frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/phase_counters.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace {

class Ticker : public eng::Component {
public:
    int updates = 0, steps = 0;
    void FixedUpdate() override { ++steps; }
    void Update() override { ++updates; }
};

// state.range(0) components on as many objects; state.range(1) physics steps per frame.
void BM_FrameLoop(benchmark::State& state) {
    eng::Log::SetEcho(false);
    const int n = static_cast<int>(state.range(0));
    const float dt = 0.02f * static_cast<float>(state.range(1));
    eng::World world;
    std::vector<Ticker*> tickers;
    tickers.reserve(n);
    for (int i = 0; i < n; ++i) tickers.push_back(world.CreateObject("T")->AddComponent<Ticker>());
    world.Frame(dt);  // starts
    bench::PhaseCounters phases;
    phases.Start(world);
    for (auto _ : state) world.Frame(dt);
    phases.Report(state, world);
    benchmark::DoNotOptimize(tickers.front()->updates);
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameLoop)->Args({10000, 1})->Args({10000, 3})->Args({1000, 1})->Unit(benchmark::kMicrosecond);

// The same with a deep hierarchy under ten roots, so that the active-in-hierarchy walk counts.
void BM_FrameLoopNested(benchmark::State& state) {
    eng::Log::SetEcho(false);
    const int n = static_cast<int>(state.range(0));
    eng::World world;
    std::vector<eng::Transform*> parents;
    for (int r = 0; r < 10; ++r) parents.push_back(&world.CreateObject("Root")->transform());
    for (int i = 0; i < n; ++i) {
        eng::Transform*& p = parents[static_cast<size_t>(i % 10)];
        eng::SceneObject* o = world.CreateObject("T", p);
        o->AddComponent<Ticker>();
        if (i % 100 == 0) p = &o->transform();  // chains a hundred levels deep
    }
    world.Frame(0.02f);
    for (auto _ : state) world.Frame(0.02f);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameLoopNested)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
