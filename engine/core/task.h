#pragma once
// Resumable tasks: C++20 coroutines owned by a component.
//
//   Task StopService() {
//       co_await WaitSeconds{1.0f};
//       co_await WaitUntil{[this] { return ready; }};
//       co_await WaitWhile{[this] { return busy; }};
//       co_await OtherTask();        // nested: runs at once, resumes us when it ends
//   }
//   StartTask(StopService());
//
// A task runs synchronously up to its first wait when started. It ends when its owner's object is
// deactivated or destroyed, or when stopped by handle. An exception escaping a task step is logged as
// an exception record and ends that task only.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace eng {

class Component;
struct TaskEntry;

enum class WaitKind { None, Seconds, NextFrame, Until, EndOfFrame, PhysicsStep };

// Scheduler record of one started task (shared by the coroutines nested in it).
struct TaskEntry {
    Component* owner = nullptr;
    std::coroutine_handle<> top;      // the outermost coroutine (owned)
    std::coroutine_handle<> current;  // the innermost running or waiting coroutine
    WaitKind wait = WaitKind::None;
    double until = 0;                 // game time for Seconds
    long long frame = 0;              // frame in which the wait began
    long long step = 0;               // physics step in which the wait began
    std::function<bool()> predicate;  // Until
    std::exception_ptr error;
    bool running = false;
    bool stopped = false;
    bool done = false;
    ~TaskEntry();
};

struct Task {
    struct promise_type {
        TaskEntry* entry = nullptr;
        std::coroutine_handle<> continuation;
        Task get_return_object() { return Task{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto& p = h.promise();
                if (p.continuation && p.entry && !p.entry->error) {
                    p.entry->current = p.continuation;
                    return p.continuation;
                }
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {
            if (entry) entry->error = std::current_exception();
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle(h) {}
    Task(Task&& o) noexcept : handle(o.handle) { o.handle = {}; }
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (handle) handle.destroy();
            handle = o.handle;
            o.handle = {};
        }
        return *this;
    }
    ~Task() {
        if (handle) handle.destroy();
    }
    Handle release() {
        Handle h = handle;
        handle = {};
        return h;
    }

    // Awaiting a task runs it as part of the awaiting one.
    bool await_ready() const noexcept { return !handle || handle.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept {
        auto& cp = handle.promise();
        cp.entry = parent.promise().entry;
        cp.continuation = parent;
        cp.entry->current = handle;
        return handle;
    }
    void await_resume() const noexcept {}

    Handle handle;
};

// A started task. Empty handles and handles of ended tasks are safe to stop.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<TaskEntry> e) : entry_(std::move(e)) {}
    bool running() const {
        auto e = entry_.lock();
        return e && !e->done && !e->stopped;
    }
    explicit operator bool() const { return running(); }
    std::shared_ptr<TaskEntry> lock() const { return entry_.lock(); }

private:
    std::weak_ptr<TaskEntry> entry_;
};

namespace detail {
// Clocks of the current world (kept for older callers).
double GameTime();
long long FrameCount();
long long PhysicsStepCount();
// Clocks of the world the task's owner lives in.
double GameTime(const TaskEntry* e);
long long FrameCount(const TaskEntry* e);
long long PhysicsStepCount(const TaskEntry* e);
}  // namespace detail

// Waits for seconds of game time (stands still while the time scale is 0). Resumes in the task pass
// of the first later frame whose game time has reached the end of the wait (never in the same frame,
// even for 0 seconds).
struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        TaskEntry* e = h.promise().entry;
        e->wait = WaitKind::Seconds;
        e->until = detail::GameTime(e) + seconds;
        e->frame = detail::FrameCount(e);
    }
    void await_resume() const noexcept {}
};

// Waits until the game time (seconds since the world began, as World::time().time) reaches a point:
// WaitSeconds on a fixed schedule, for repeating work that must not drift.
struct WaitUntilTime {
    double gameTime;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        TaskEntry* e = h.promise().entry;
        e->wait = WaitKind::Seconds;
        e->until = gameTime;
        e->frame = detail::FrameCount(e);
    }
    void await_resume() const noexcept {}
};

// Waits until the task pass of the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        TaskEntry* e = h.promise().entry;
        e->wait = WaitKind::NextFrame;
        e->frame = detail::FrameCount(e);
    }
    void await_resume() const noexcept {}
};

// A condition for WaitUntil and WaitWhile. The compiler we build with (GCC 12) destroys the
// temporaries inside a co_await expression twice, one of them at a wrong address: a lambda written
// in the co_await that owns anything (a shared_ptr, a string) frees it twice and the game crashes
// later, far from the cause. So a condition written there may hold only what needs no destruction:
// `this`, raw pointers, references, numbers. Shared state the condition reads is kept in a named
// local of the task (locals are destroyed once) or in the component, and captured by pointer:
//
//     std::shared_ptr<SceneLoadOperation> op = LoadScene(n);
//     co_await WaitUntil{[o = op.get()] { return o->isDone(); }};
//
// A named condition object (an lvalue) is copied and may hold anything.
template <class F>
concept TaskCondition = std::is_invocable_r_v<bool, F&> &&
    (std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<F>);

namespace detail {
// Takes the condition out of the co_await expression at once, onto the heap, so that the awaiter
// itself needs no destruction either; the task's record takes it over when the wait begins.
template <class F>
std::function<bool()>* HoldCondition(F&& f) {
    return new std::function<bool()>(std::forward<F>(f));
}
// The record's condition from a held one; the held one is freed (suspension always follows
// construction: await_ready is false).
void TakeCondition(TaskEntry* e, std::function<bool()>*& held, bool negate);
}  // namespace detail

// Waits until the predicate holds; tested once per frame, in the task pass, from the next frame on
// (so it always waits at least one frame). A throwing predicate is logged and ends the task, as an
// exception inside the task would.
struct WaitUntil {
    template <class F>
    requires TaskCondition<F>
    explicit WaitUntil(F&& f) : held(detail::HoldCondition(std::forward<F>(f))) {}
    std::function<bool()>* held;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) noexcept {
        TaskEntry* e = h.promise().entry;
        detail::TakeCondition(e, held, false);
        e->wait = WaitKind::Until;
        e->frame = detail::FrameCount(e);
    }
    void await_resume() const noexcept {}
};

// Waits while the predicate holds: WaitUntil of its negation.
struct WaitWhile {
    template <class F>
    requires TaskCondition<F>
    explicit WaitWhile(F&& f) : held(detail::HoldCondition(std::forward<F>(f))) {}
    std::function<bool()>* held;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) noexcept {
        TaskEntry* e = h.promise().entry;
        detail::TakeCondition(e, held, true);
        e->wait = WaitKind::Until;
        e->frame = detail::FrameCount(e);
    }
    void await_resume() const noexcept {}
};

// Waits until the end of the current frame: after rendering and deferred destruction.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        TaskEntry* e = h.promise().entry;
        e->wait = WaitKind::EndOfFrame;
        e->frame = detail::FrameCount(e);
    }
    void await_resume() const noexcept {}
};

// Waits until just after the next physics step (after its trigger callbacks).
struct NextPhysicsStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        TaskEntry* e = h.promise().entry;
        e->wait = WaitKind::PhysicsStep;
        e->step = detail::PhysicsStepCount(e);
    }
    void await_resume() const noexcept {}
};

}  // namespace eng
