#pragma once
// The running game: every scene object, the frame loop, game time, tasks and the engine subsystems.
//
// One frame, in this fixed order (tests depend on it):
//   1. input edges for this frame (held state stays the same in every physics step of the frame),
//      then the subsystems' frame start (BeginFrame, in the order they were created)
//   2. starts of components enabled since the last frame
//   3. physics steps due at the fixed step (none at time scale 0), each:
//        FixedUpdate of every component -> subsystems' step (simulation, trigger callbacks)
//        -> tasks waiting for the next physics step
//   4. Update of every component
//   5. tasks due this frame (next frame, game-time waits, wait-until)
//   6. LateUpdate of every component
//   7. end-of-update hooks (the frame-rate counter)
//   8. destruction of everything flagged this frame
//   9. rendering (subsystems)
//  10. tasks waiting for the end of the frame
// Every call into a component is guarded: an exception is logged as an exception record and the next
// call runs. Starts also run before each physics step, so a component enabled during a step starts
// before its first FixedUpdate. time().frameCount counts the frame being run (1 in the first frame)
// and, between frames, the frames that have run.
//
// Contracts (asserted where assertions are on; a fault of the caller): objects, components, parents
// and task owners given to a world belong to it; a scene id is one the world began; Frame (and
// RunFor) is never called from inside a frame.
//
// Destroyed objects leave the hierarchy and read as none at once (at the end of the frame, or inside
// DestroyImmediate and UnloadScene); their memory is freed only when no engine call is under way, so
// a callback may destroy its own object, or unload its own scene, and still return safely.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/frame_phases.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/input/input.h"

namespace eng {

struct TimeState {
    double time = 0;       // game time at the start of this frame (fixed time inside a step)
    double frameTime = 0;  // game time of frames
    // The run's clock: game time while the game runs, and the frame's own time for a frame in which
    // game time stands still (paused). Input scripts and headless runs count on it, so a script goes
    // on through a pause and a paused run still ends.
    double runTime = 0;
    double fixedTime = 0;  // game time of physics steps
    float deltaTime = 0;   // scaled frame time (the fixed step inside a physics step)
    float frameDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1;
    float maximumDeltaTime = 1.0f / 3.0f;
    float unscaledDeltaTime = 0;
    double realtimeSinceStartup = 0;
    long long frameCount = 0;
    long long physicsStepCount = 0;
    bool inFixedStep = false;
    double accumulator = 0;
};

// An engine service bound to one world (physics, renderer, audio). Hooks run at their place in the frame.
class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual void BeginFrame() {}
    virtual void PhysicsStep(float /*dt*/) {}
    virtual void Render() {}
    // Called before a world destroys all its objects (so subsystems can drop references first).
    virtual void WorldShutdown() {}
};

namespace detail {
// Each subsystem type's own small number: a world finds its subsystem by index instead of comparing
// type names, which Physics::world() and the like would do thousands of times a frame.
std::size_t NewSubsystemSlot();
template <class T>
std::size_t SubsystemSlot() {
    static const std::size_t slot = NewSubsystemSlot();
    return slot;
}
}  // namespace detail

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world the game runs in (the most recently created one that still exists).
    static World& Current();
    static World* CurrentOrNull();

    // ---- objects ----
    SceneObject* CreateObject(std::string name, Transform* parent = nullptr);
    // Flags the object (with its children) or the component for destruction at the end of the frame.
    // Until then it stays findable, Refs to it stay valid and it keeps getting its calls.
    void Destroy(SceneObject* obj);
    void Destroy(Component* c);
    // Destroys now (tools and tests; game code uses Destroy).
    void DestroyImmediate(SceneObject* obj);
    // The object's root and everything below it survive scene loads.
    void MarkSurviveLoad(SceneObject* obj);

    // Wakes and enables an object tree that was built with deferred wakes (scene loading,
    // template copies): every wake, then every enable, in hierarchy order.
    void WakeTree(SceneObject& root);
    void WakeTrees(const std::vector<SceneObject*>& roots);

    // ---- finding (hierarchy order; active objects only unless includeInactive) ----
    std::vector<SceneObject*> RootObjects() const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (SceneObject* r : RootObjects())
            if (T* t = r->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (SceneObject* r : RootObjects()) {
            auto v = r->GetComponentsInChildren<T>(includeInactive);
            out.insert(out.end(), v.begin(), v.end());
        }
        return out;
    }
    SceneObject* FindWithTag(std::string_view tag, bool includeInactive = false) const;
    std::vector<SceneObject*> FindAllWithTag(std::string_view tag, bool includeInactive = false) const;
    SceneObject* FindByName(std::string_view name, bool includeInactive = false) const;
    // "Root/Child/Grandchild", names from a root down.
    SceneObject* FindByPath(std::string_view path) const;
    size_t objectCount() const { return objects_.size(); }

    // ---- scenes ----
    int activeSceneId() const { return activeScene_; }
    // New objects belong to this scene from now on.
    int BeginScene();
    // Disables and destroys every object of the scene now (surviving objects stay).
    void UnloadScene(int sceneId);

    // ---- the frame loop ----
    void Frame(float realDeltaTime);
    // Wall-clock time of each phase of the frames run so far (for the overlay and benchmarks only).
    const FramePhases& phases() const { return phases_; }
    // Runs frames of dt until at least `seconds` of game time (or frames, at time scale 0) have passed.
    void RunFor(float seconds, float dt);
    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }
    InputState& input() { return input_; }
    void AddEndOfUpdateHook(std::function<void()> hook) { endOfUpdateHooks_.push_back(std::move(hook)); }

    // ---- moved transforms ----
    // Watched transforms (Transform::SetWatcher) whose world pose changed since the last take, each
    // once. The physics world re-reads only these instead of scanning everything it knows.
    bool anyTransformMoved() const { return !moved_.empty(); }
    // Hands the list over in `out` (its old contents are dropped) and starts a new one; swapping
    // buffers keeps both allocations, so taking every step allocates nothing.
    void TakeMovedTransforms(std::vector<Transform*>& out);

    // ---- subsystems ----
    template <class T>
    T* FindSubsystem() const {
        const std::size_t slot = detail::SubsystemSlot<T>();
        return slot < subsystemSlots_.size() ? static_cast<T*>(subsystemSlots_[slot]) : nullptr;
    }
    // Returns the world's subsystem of type T, creating it on first use.
    template <class T>
    T& GetSubsystem() {
        if (T* t = FindSubsystem<T>()) return *t;
        auto p = std::make_unique<T>(*this);
        T* raw = p.get();
        subsystems_[std::type_index(typeid(T))] = std::move(p);
        const std::size_t slot = detail::SubsystemSlot<T>();
        if (slot >= subsystemSlots_.size()) subsystemSlots_.resize(slot + 1, nullptr);
        subsystemSlots_[slot] = raw;
        subsystemOrder_.push_back(raw);
        return *raw;
    }

    // ---- tasks ----
    TaskHandle StartTask(Component& owner, Task task);
    void StopTask(const TaskHandle& handle);
    void StopTasksOf(const Component* owner);
    size_t runningTaskCount() const;

    // Runs f, logging an exception that escapes it as an exception record naming `where`.
    template <class F>
    void Guard(const Component* c, const char* where, F&& f) {
        Busy busy(*this);
        try {
            f();
        } catch (const std::exception& e) {
            ReportException(c, where, e.what());
        } catch (...) {
            ReportException(c, where, "unknown exception");
        }
    }
    void ReportException(const Component* c, const char* where, const char* what);

private:
    void FrameBody(float realDeltaTime);
    // Held while the engine is inside a frame or a call into game code; destroyed objects are
    // freed when the last one ends.
    struct Busy {
        explicit Busy(World& w) : world(w) { ++w.busyDepth_; }
        ~Busy() {
            if (--world.busyDepth_ == 0 && world.anyGraves_) world.FreeGraves();
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
        World& world;
    };
    void FreeGraves();

    friend class SceneObject;
    friend class Component;
    friend class Transform;
    void OnComponentAttached(Component& c, bool deferWake);
    void ActivateTree(SceneObject& o);
    void DeactivateTree(SceneObject& o);
    void Awake(Component& c);
    void Enable(Component& c);
    void Disable(Component& c);
    void RunPendingStarts();
    template <class Fn>
    void ForEachLive(int list, Fn&& fn);
    void CompactLive();
    void ResumeTasks(WaitKind kind);
    void Resume(TaskEntry& e);
    void CleanupTasks();
    void FlushDestroyed();
    void DestroyTree(SceneObject& o);
    void DestroyComponent(Component& c);
    void EraseDeleted();
    void ListMoved(Transform& t);
    void UnlistMoved(Transform& t);

    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<SceneObject*> roots_;
    std::vector<Transform*> moved_;    // see TakeMovedTransforms; each knows its slot
    std::vector<Component*> live_[3];  // live components that override FixedUpdate, Update, LateUpdate
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Ref<SceneObject>> destroyObjects_;
    std::vector<Ref<Component>> destroyComponents_;
    std::vector<std::shared_ptr<TaskEntry>> tasks_;
    std::vector<std::function<void()>> endOfUpdateHooks_;
    std::map<std::type_index, std::unique_ptr<Subsystem>> subsystems_;
    std::vector<Subsystem*> subsystemOrder_;
    std::vector<Subsystem*> subsystemSlots_;  // by detail::SubsystemSlot; null once torn down
    TimeState time_;
    FramePhases phases_;
    InputState input_;
    int activeScene_ = 0;
    int nextScene_ = 1;
    int liveHoles_[3] = {0, 0, 0};
    bool anyDeleted_ = false;
    // Destroyed objects and components, already out of the world, waiting to be freed.
    std::vector<std::unique_ptr<SceneObject>> graveObjects_;
    std::vector<std::unique_ptr<Component>> graveComponents_;
    bool anyGraves_ = false;
    bool freeing_ = false;
    int busyDepth_ = 0;
    bool inFrame_ = false;
    unsigned passId_ = 0;  // numbers the update passes (see ForEachLive)
};

}  // namespace eng
