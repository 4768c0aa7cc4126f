// Many waiting tasks resumed over frames: game-time waits and condition waits, as traffic lights,
// stops and passengers use them. Items are task-frames: one waiting task carried through one frame,
// whether or not it resumed in it.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace {

class Waiter : public eng::Component {
public:
    long long resumes = 0;
    int phase = 0;  // flipped by the benchmark so that condition waits come true now and then

    // A light cycle: a timed wait, then a wait for a condition.
    eng::Task Cycle(float seconds, int offset) {
        for (;;) {
            co_await eng::WaitSeconds{seconds};
            ++resumes;
            co_await eng::WaitUntil{[this, offset] { return (phase + offset) % 4 == 0; }};
            ++resumes;
        }
    }
};

// state.range(0) tasks, spread over a hundred components.
void BM_WaitingTasks(benchmark::State& state) {
    eng::Log::SetEcho(false);
    const int n = static_cast<int>(state.range(0));
    eng::World world;
    std::vector<Waiter*> hosts;
    for (int i = 0; i < 100; ++i) hosts.push_back(world.CreateObject("Host")->AddComponent<Waiter>());
    for (int i = 0; i < n; ++i) {
        Waiter* h = hosts[static_cast<size_t>(i % 100)];
        h->StartTask(h->Cycle(0.02f * static_cast<float>(1 + i % 25), i % 4));
    }
    world.Frame(0.02f);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (Waiter* h : hosts) h->phase = frame;
        world.Frame(0.02f);
    }
    long long resumes = 0;
    for (Waiter* h : hosts) resumes += h->resumes;
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["resumes/s"] =
        benchmark::Counter(static_cast<double>(resumes), benchmark::Counter::kIsRate);
    if (world.runningTaskCount() != static_cast<size_t>(n)) state.SkipWithError("tasks were lost");
}
BENCHMARK(BM_WaitingTasks)->Arg(10000)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Starting and finishing short tasks every frame (a blinker step, a one-frame wait).
void BM_TaskChurn(benchmark::State& state) {
    eng::Log::SetEcho(false);
    const int n = static_cast<int>(state.range(0));
    eng::World world;
    Waiter* h = world.CreateObject("Host")->AddComponent<Waiter>();
    auto once = [](Waiter* w) -> eng::Task {
        co_await eng::NextFrame{};
        ++w->resumes;
    };
    world.Frame(0.02f);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) h->StartTask(once(h));
        world.Frame(0.02f);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TaskChurn)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
