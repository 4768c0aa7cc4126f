#pragma once
// Where a frame's time goes: the wall-clock time of each phase of the frame loop, for the status
// overlay and the benchmarks. These are readings of the real clock, so nothing in the game's state
// may depend on them (a seeded run must repeat exactly).
#include <array>
#include <chrono>
#include <cstddef>

namespace eng {

class FramePhases {
public:
    enum Phase : std::size_t {
        Input,       // input, subsystem frame starts (a pending scene change), pending starts
        FixedSteps,  // every fixed step: FixedUpdate, physics, tasks waiting for a step
        Update,
        Tasks,       // tasks resumed after the updates
        LateUpdate,  // late updates and end-of-update hooks
        Render,
        EndOfFrame,  // deferred destruction, tasks waiting for the end of the frame, freeing
        kCount
    };
    static constexpr std::array<const char*, kCount> kNames{
        "input", "fixed steps", "update", "tasks", "late update", "render", "end of frame"};

    // Milliseconds of the last whole frame, and an average over roughly the last second at 60 frames
    // a second (each frame weighs a thirtieth), which is steady enough to read.
    double last(Phase p) const { return last_[p]; }
    double average(Phase p) const { return average_[p]; }
    // Milliseconds summed over every frame so far (a benchmark divides a stretch of it by its frames).
    double summed(Phase p) const { return summed_[p]; }
    double lastTotal() const { return Sum(last_); }
    double averageTotal() const { return Sum(average_); }
    long long frames() const { return frames_; }

    // The frame loop's side: Begin at the start of the frame; Mark(p) at the end of a stretch of
    // phase p adds the time since the previous mark to p (a phase may come in more than one
    // stretch); End after the last.
    using Clock = std::chrono::steady_clock;
    void Begin() {
        current_ = {};
        mark_ = Clock::now();
    }
    void Mark(Phase p) {
        const Clock::time_point now = Clock::now();
        current_[p] += std::chrono::duration<double, std::milli>(now - mark_).count();
        mark_ = now;
    }
    void End() {
        constexpr double kWeight = 1.0 / 30.0;
        for (std::size_t p = 0; p < kCount; ++p) {
            average_[p] = frames_ == 0 ? current_[p] : average_[p] + (current_[p] - average_[p]) * kWeight;
            summed_[p] += current_[p];
        }
        last_ = current_;
        ++frames_;
    }

private:
    static double Sum(const std::array<double, kCount>& a) {
        double s = 0;
        for (double v : a) s += v;
        return s;
    }
    std::array<double, kCount> current_{}, last_{}, average_{}, summed_{};
    Clock::time_point mark_{};
    long long frames_ = 0;
};

}  // namespace eng
