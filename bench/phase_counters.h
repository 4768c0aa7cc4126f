#pragma once
// The frame loop's phases as benchmark counters: the mean milliseconds per frame of each phase over
// the frames run between Start and Report ("ms_update", "ms_render", ...), so a benchmark of whole
// frames says where their time went.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "engine/core/world.h"

namespace bench {

class PhaseCounters {
public:
    void Start(const eng::World& w) {
        const eng::FramePhases& f = w.phases();
        frames_ = f.frames();
        for (std::size_t p = 0; p < eng::FramePhases::kCount; ++p)
            summed_[p] = f.summed(static_cast<eng::FramePhases::Phase>(p));
    }
    void Report(benchmark::State& state, const eng::World& w) const {
        const eng::FramePhases& f = w.phases();
        const double frames = static_cast<double>(f.frames() - frames_);
        if (frames <= 0) return;
        for (std::size_t p = 0; p < eng::FramePhases::kCount; ++p) {
            std::string name = std::string("ms_") + eng::FramePhases::kNames[p];
            for (char& c : name)
                if (c == ' ') c = '_';
            state.counters[name] = (f.summed(static_cast<eng::FramePhases::Phase>(p)) - summed_[p]) / frames;
        }
    }

private:
    long long frames_ = 0;
    std::array<double, eng::FramePhases::kCount> summed_{};
};

}  // namespace bench
