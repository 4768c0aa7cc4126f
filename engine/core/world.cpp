#include "engine/core/world.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <string>

#include "engine/core/log.h"

namespace eng {

namespace {
// Every existing world, oldest first; the current one is the newest. A list rather than a link to
// the previous world, so that worlds may end in any order (tests make several).
std::vector<World*>& Worlds() {
    static std::vector<World*> worlds;
    return worlds;
}
World* CurrentWorld() {
    return Worlds().empty() ? nullptr : Worlds().back();
}
World* WorldOf(const TaskEntry* e) {
    return (e && e->owner) ? &e->owner->world() : CurrentWorld();
}
}  // namespace

namespace detail {
double GameTime() {
    return GameTime(nullptr);
}
long long FrameCount() {
    return FrameCount(nullptr);
}
long long PhysicsStepCount() {
    return PhysicsStepCount(nullptr);
}
double GameTime(const TaskEntry* e) {
    World* w = WorldOf(e);
    return w ? w->time().time : 0.0;
}
long long FrameCount(const TaskEntry* e) {
    World* w = WorldOf(e);
    return w ? w->time().frameCount : 0;
}
long long PhysicsStepCount(const TaskEntry* e) {
    World* w = WorldOf(e);
    return w ? w->time().physicsStepCount : 0;
}
}  // namespace detail

namespace detail {
void TakeCondition(TaskEntry* e, std::function<bool()>*& held, bool negate) {
    std::unique_ptr<std::function<bool()>> owned(held);
    held = nullptr;
    if (!owned || !*owned) {
        e->predicate = negate ? std::function<bool()>([] { return true; }) : nullptr;
        return;
    }
    if (negate)
        e->predicate = [p = std::move(*owned)] { return !p(); };
    else
        e->predicate = std::move(*owned);
}
}  // namespace detail

TaskEntry::~TaskEntry() {
    if (top) top.destroy();
}

World::World() {
    Worlds().push_back(this);
}

World::~World() {
    {
        Busy busy(*this);
        for (Subsystem* s : subsystemOrder_) s->WorldShutdown();
        // Disable and destroy everything while the subsystems still exist.
        for (SceneObject* r : RootObjects()) DestroyTree(*r);
    }
    // Task frames first: their locals may still point at components.
    tasks_.clear();
    graveComponents_.clear();
    graveObjects_.clear();
    objects_.clear();
    roots_.clear();
    for (auto& l : live_) l.clear();
    for (auto it = subsystemOrder_.rbegin(); it != subsystemOrder_.rend(); ++it) {
        // Gone before it is freed: a later subsystem's teardown no longer finds it.
        std::replace(subsystemSlots_.begin(), subsystemSlots_.end(), *it, static_cast<Subsystem*>(nullptr));
        for (auto& [k, v] : subsystems_)
            if (v.get() == *it) v.reset();
    }
    subsystems_.clear();
    subsystemSlots_.clear();
    std::erase(Worlds(), this);
}

// The input facade reads the current world's input; it is defined here because the input layer
// knows nothing of worlds.
InputState& Input::state() {
    return World::Current().input();
}

std::size_t detail::NewSubsystemSlot() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

World& World::Current() {
    World* w = CurrentWorld();
    if (!w) throw NullReferenceError("no world is running");
    return *w;
}
World* World::CurrentOrNull() {
    return CurrentWorld();
}

void World::ReportException(const Component* c, const char* where, const char* what) {
    std::string msg;
    if (c) msg += c->logName();
    msg += " (";
    msg += where;
    msg += "): ";
    msg += what;
    Log::Exception(msg);
}

// ---------------------------------------------------------------- objects

SceneObject* World::CreateObject(std::string name, Transform* parent) {
    assert((!parent || &parent->gameObject().world() == this) && "a parent of another world");
    auto o = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject* raw = o.get();
    raw->sceneId_ = parent ? parent->gameObject().sceneId() : activeScene_;
    objects_.push_back(std::move(o));
    if (parent && parent->gameObject().destroyed_) {
        // Made under an object whose destruction already ran (from its OnDestroy, say): it goes
        // with it instead of hanging on to a parent that is about to be freed.
        Busy busy(*this);
        DestroyTree(*raw);
    } else if (parent) {
        raw->transform_.parent_ = parent;
        parent->children_.push_back(&raw->transform_);
        raw->transform_.MarkDirty();
    } else {
        roots_.push_back(raw);
    }
    return raw;
}

void World::ListMoved(Transform& t) {
    t.movedSlot_ = static_cast<std::int32_t>(moved_.size());
    moved_.push_back(&t);
}

void World::UnlistMoved(Transform& t) {
    auto slot = static_cast<size_t>(t.movedSlot_);
    t.movedSlot_ = Transform::kUnlisted;
    if (slot >= moved_.size() || moved_[slot] != &t) return;
    if (slot + 1 != moved_.size()) {
        moved_[slot] = moved_.back();
        moved_[slot]->movedSlot_ = static_cast<std::int32_t>(slot);
    }
    moved_.pop_back();
}

void World::TakeMovedTransforms(std::vector<Transform*>& out) {
    out.clear();
    out.swap(moved_);
    for (Transform* t : out) t->movedSlot_ = Transform::kUnlisted;
}

std::vector<SceneObject*> World::RootObjects() const {
    std::vector<SceneObject*> out;
    out.reserve(roots_.size());
    for (SceneObject* r : roots_)
        if (r) out.push_back(r);
    return out;
}

void World::OnComponentAttached(Component& c, bool deferWake) {
    // Added during its object's destruction: it goes with the object and is never woken.
    if (c.object_->destroyed_) {
        c.destroying_ = c.removed_ = true;
        c.object_->ForgetFoundComponents();
        return;
    }
    if (deferWake || !c.object_->activeInHierarchy()) return;
    Busy busy(*this);
    Awake(c);
    if (c.enabled_ && !c.destroying_ && c.object_->activeInHierarchy()) Enable(c);
}

void World::Awake(Component& c) {
    if (c.awoken_) return;
    c.awoken_ = true;
    Guard(&c, "Awake", [&] { c.Awake(); });
}

void World::Enable(Component& c) {
    if (c.live_ || c.destroying_) return;
    c.live_ = true;
    for (int k = 0; k < 3; ++k) {
        if (!(c.callbacks_ & (1 << k))) continue;
        c.updateSlot_[k] = static_cast<int>(live_[k].size());
        live_[k].push_back(&c);
    }
    Guard(&c, "OnEnable", [&] { c.OnEnable(); });
    if (!c.started_) pendingStart_.push_back(Ref<Component>(&c));
}

void World::Disable(Component& c) {
    if (!c.live_) return;
    c.live_ = false;
    for (int k = 0; k < 3; ++k) {
        int slot = c.updateSlot_[k];
        if (slot >= 0 && slot < static_cast<int>(live_[k].size())) {
            live_[k][static_cast<size_t>(slot)] = nullptr;
            ++liveHoles_[k];
        }
        c.updateSlot_[k] = -1;
    }
    Guard(&c, "OnDisable", [&] { c.OnDisable(); });
}

void World::WakeTree(SceneObject& root) {
    WakeTrees({&root});
}

void World::WakeTrees(const std::vector<SceneObject*>& roots) {
    Busy busy(*this);
    // Every wake of the batch comes before every enable.
    std::vector<Component*> order;
    std::vector<SceneObject*> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
    std::vector<SceneObject*> walk;
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (!o->activeInHierarchy()) continue;
        walk.push_back(o);
        auto& ch = o->transform_.children_;
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(&(*it)->gameObject());
    }
    for (SceneObject* o : walk)
        for (auto& c : o->components_) order.push_back(c.get());
    std::vector<Ref<Component>> refs(order.begin(), order.end());
    for (auto& r : refs)
        if (Component* c = r.get(); c && !c->destroying_ && c->object_->activeInHierarchy()) Awake(*c);
    for (auto& r : refs)
        if (Component* c = r.get(); c && c->enabled_ && !c->destroying_ && c->object_->activeInHierarchy())
            Enable(*c);
}

void World::ActivateTree(SceneObject& o) {
    WakeTree(o);
}

void World::DeactivateTree(SceneObject& o) {
    Busy busy(*this);
    std::vector<SceneObject*> stack{&o};
    while (!stack.empty()) {
        SceneObject* s = stack.back();
        stack.pop_back();
        // A copy: OnDisable may add components to this object.
        std::vector<Component*> comps;
        comps.reserve(s->components_.size());
        for (auto& c : s->components_) comps.push_back(c.get());
        for (Component* c : comps) {
            StopTasksOf(c);
            Disable(*c);
        }
        // An OnDisable may have switched the object back on; then its children stay as they are.
        if (s->activeInHierarchy()) continue;
        for (Transform* ch : s->transform_.children_)
            if (ch->gameObject().activeSelf_) stack.push_back(&ch->gameObject());
    }
}

void World::Destroy(SceneObject* obj) {
    assert((!obj || &obj->world() == this) && "destroying an object of another world");
    if (!obj || obj->destroyPending_) return;
    obj->destroyPending_ = true;
    destroyObjects_.push_back(Ref<SceneObject>(obj));
}

void World::Destroy(Component* c) {
    assert((!c || &c->world() == this) && "destroying a component of another world");
    if (!c || c->destroying_) return;
    destroyComponents_.push_back(Ref<Component>(c));
}

void World::DestroyImmediate(SceneObject* obj) {
    assert((!obj || &obj->world() == this) && "destroying an object of another world");
    if (!obj) return;
    Busy busy(*this);
    DestroyTree(*obj);
    EraseDeleted();
}

void World::DestroyTree(SceneObject& o) {
    if (o.destroyed_) return;
    Busy busy(*this);
    // Children first, so a parent's OnDestroy still sees nothing half-dead above it.
    std::vector<Transform*> kids = o.transform_.children_;
    for (Transform* k : kids) DestroyTree(k->gameObject());
    o.destroyPending_ = true;
    o.destroyed_ = true;  // from here on, components added to it are never woken
    // A copy: the callbacks may add components to this object.
    std::vector<Component*> comps;
    comps.reserve(o.components_.size());
    for (auto& c : o.components_)
        if (!c->destroying_) comps.push_back(c.get());
    for (Component* c : comps) {
        StopTasksOf(c);
        Disable(*c);
    }
    // No re-enabling from here on: an OnDisable that enabled a sibling again is undone.
    for (Component* c : comps) {
        c->destroying_ = true;
        Disable(*c);
    }
    // Siblings stay visible to GetComponent until every OnDestroy of the object has run.
    for (Component* c : comps)
        if (c->awoken_) Guard(c, "OnDestroy", [&] { c->OnDestroy(); });
    for (auto& c : o.components_) c->destroying_ = c->removed_ = true;
    o.ForgetFoundComponents();
    if (!o.transform_.parent_)
        std::replace(roots_.begin(), roots_.end(), &o, static_cast<SceneObject*>(nullptr));
    o.transform_.DetachFromParent();
    anyDeleted_ = true;
}

void World::DestroyComponent(Component& c) {
    Busy busy(*this);
    StopTasksOf(&c);
    Disable(c);
    c.destroying_ = true;
    Disable(c);  // in case its OnDisable enabled it again
    if (c.awoken_) Guard(&c, "OnDestroy", [&] { c.OnDestroy(); });
    c.removed_ = true;
    c.object_->ForgetFoundComponents();
    auto& v = c.object_->components_;
    auto it =
        std::find_if(v.begin(), v.end(), [&](const std::unique_ptr<Component>& p) { return p.get() == &c; });
    if (it == v.end()) return;
    c.ExpireRefs();
    graveComponents_.push_back(std::move(*it));
    v.erase(it);
    anyGraves_ = true;
}

void World::EraseDeleted() {
    if (!anyDeleted_) return;
    anyDeleted_ = false;
    std::erase(roots_, nullptr);
    // Objects whose destruction ran leave the world now and every Ref to them reads as none. They
    // were detached from their parents, so none of them is still in the hierarchy. Their memory
    // waits in the graves until no engine call is under way.
    size_t keep = 0;
    for (size_t i = 0; i < objects_.size(); ++i) {
        std::unique_ptr<SceneObject>& o = objects_[i];
        if (o->destroyed_) {
            for (auto& c : o->components_) c->ExpireRefs();
            o->ExpireRefs();
            graveObjects_.push_back(std::move(o));
            anyGraves_ = true;
        } else {
            if (keep != i) objects_[keep] = std::move(o);
            ++keep;
        }
    }
    objects_.resize(keep);
}

void World::FreeGraves() {
    // Only called with no engine call under way, so no task pass is walking the task list either.
    // Not re-entered: the destructors run here may call into the engine.
    if (freeing_) return;
    freeing_ = true;
    anyGraves_ = false;
    CleanupTasks();
    auto comps = std::move(graveComponents_);
    auto objs = std::move(graveObjects_);
    graveComponents_.clear();
    graveObjects_.clear();
    comps.clear();
    objs.clear();
    freeing_ = false;
}

void World::FlushDestroyed() {
    Busy busy(*this);
    // Destruction may flag more objects (OnDestroy of one destroying another): loop until quiet;
    // whatever is still flagged after that goes at the end of the next frame.
    for (int guard = 0; guard < 8 && (!destroyObjects_.empty() || !destroyComponents_.empty()); ++guard) {
        auto comps = std::move(destroyComponents_);
        destroyComponents_.clear();
        for (auto& r : comps)
            if (Component* c = r.get(); c && !c->destroying_) DestroyComponent(*c);
        auto objs = std::move(destroyObjects_);
        destroyObjects_.clear();
        for (auto& r : objs)
            if (SceneObject* o = r.get()) DestroyTree(*o);
        EraseDeleted();
    }
    for (int k = 0; k < 3; ++k)
        if (liveHoles_[k] > 64 && liveHoles_[k] * 4 > static_cast<int>(live_[k].size())) {
            CompactLive();
            break;
        }
}

void World::MarkSurviveLoad(SceneObject* obj) {
    if (!obj) return;
    SceneObject& root = obj->transform_.root().gameObject();
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* s = stack.back();
        stack.pop_back();
        s->sceneId_ = -1;
        for (Transform* c : s->transform_.children_) stack.push_back(&c->gameObject());
    }
}

SceneObject* World::FindWithTag(std::string_view tag, bool includeInactive) const {
    auto all = FindAllWithTag(tag, includeInactive);
    return all.empty() ? nullptr : all.front();
}

std::vector<SceneObject*> World::FindAllWithTag(std::string_view tag, bool includeInactive) const {
    std::vector<SceneObject*> out;
    std::vector<SceneObject*> stack;
    auto roots = RootObjects();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        // Objects flagged for destruction stay findable until the end of the frame.
        if (!includeInactive && !o->activeSelf_) continue;
        if (o->tag_ == tag) out.push_back(o);
        auto& ch = o->transform_.children_;
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(&(*it)->gameObject());
    }
    return out;
}

SceneObject* World::FindByName(std::string_view name, bool includeInactive) const {
    std::vector<SceneObject*> stack;
    auto roots = RootObjects();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (!includeInactive && !o->activeSelf_) continue;
        if (o->name_ == name) return o;
        auto& ch = o->transform_.children_;
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(&(*it)->gameObject());
    }
    return nullptr;
}

SceneObject* World::FindByPath(std::string_view path) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);  // "/Root/Child" as well
    auto slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (SceneObject* r : RootObjects()) {
        if (r->name_ != first) continue;
        if (slash == std::string_view::npos) return r;
        if (Transform* t = r->transform_.Find(path.substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
}

// ---------------------------------------------------------------- scenes

int World::BeginScene() {
    activeScene_ = nextScene_++;
    return activeScene_;
}

void World::UnloadScene(int sceneId) {
    assert(sceneId >= 0 && sceneId < nextScene_ && "a scene id this world never began");
    Busy busy(*this);
    for (SceneObject* r : RootObjects())
        if (r->sceneId_ == sceneId) DestroyTree(*r);
    EraseDeleted();
}

// ---------------------------------------------------------------- frame loop

void World::CompactLive() {
    for (int k = 0; k < 3; ++k) {
        std::erase(live_[k], nullptr);
        for (size_t i = 0; i < live_[k].size(); ++i) live_[k][i]->updateSlot_[k] = static_cast<int>(i);
        liveHoles_[k] = 0;
    }
}

template <class Fn>
void World::ForEachLive(int list, Fn&& fn) {
    // Components enabled for the first time during the pass wait for the next one (they have not
    // started). One disabled and enabled again during the pass moves to the end of the list and is
    // still called in this pass, unless it was called already: the stamp makes it once per pass.
    const unsigned pass = ++passId_;
    std::vector<Component*>& live = live_[list];
    for (size_t i = 0; i < live.size(); ++i) {
        Component* c = live[i];
        if (!c || !c->started_ || !c->live_ || c->passStamp_ == pass) continue;
        c->passStamp_ = pass;
        fn(*c);
    }
}

void World::RunPendingStarts() {
    while (!pendingStart_.empty()) {
        auto batch = std::move(pendingStart_);
        pendingStart_.clear();
        for (auto& r : batch) {
            Component* c = r.get();
            if (!c || c->started_ || !c->live_) continue;
            c->started_ = true;
            Guard(c, "Start", [&] { c->Start(); });
        }
    }
}

void World::Frame(float realDt) {
    // A frame run from inside a frame (a callback, a task) would run every phase again in the
    // middle of the one under way: updates twice, destruction under the feet of the loop.
    assert(!inFrame_ && "World::Frame called from inside a frame");
    inFrame_ = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{inFrame_};
    phases_.Begin();
    {
        Busy busy(*this);
        FrameBody(realDt);
    }
    // Freeing what the frame destroyed counts to its end.
    phases_.Mark(FramePhases::EndOfFrame);
    phases_.End();
}

void World::FrameBody(float realDt) {
    using P = FramePhases;
    if (!(realDt >= 0.0f) || !std::isfinite(realDt)) realDt = 0.0f;
    TimeState& t = time_;
    // Counted at the start, so that a wait begun between frames (scene load, a test) counts this
    // frame as its next one.
    ++t.frameCount;
    t.unscaledDeltaTime = realDt;
    t.realtimeSinceStartup += realDt;
    // A time scale that is not a number (a broken setting) stops game time rather than poisoning it.
    const float scale = (std::isfinite(t.timeScale) && t.timeScale > 0.0f) ? t.timeScale : 0.0f;
    float dt = std::min(realDt, t.maximumDeltaTime) * scale;
    if (!std::isfinite(dt)) dt = 0.0f;

    input_.BeginFrame(realDt);
    // By index: a hook may create a subsystem or add a hook.
    for (size_t i = 0; i < subsystemOrder_.size(); ++i)
        Guard(nullptr, "subsystem frame start", [&] { subsystemOrder_[i]->BeginFrame(); });
    RunPendingStarts();
    phases_.Mark(P::Input);

    if (scale > 0.0f && t.fixedDeltaTime > 0.0f) {
        t.accumulator += dt;
        // A hair of tolerance, so frames of exactly the fixed step give exactly one step each.
        const double eps = 1e-7;
        const int maxSteps = 64;
        int steps = 0;
        while (t.accumulator + eps >= t.fixedDeltaTime && steps < maxSteps) {
            ++steps;
            RunPendingStarts();
            t.inFixedStep = true;
            t.deltaTime = t.fixedDeltaTime;
            t.time = t.fixedTime;
            ForEachLive(0, [&](Component& c) { Guard(&c, "FixedUpdate", [&] { c.FixedUpdate(); }); });
            for (size_t i = 0; i < subsystemOrder_.size(); ++i)
                Guard(nullptr, "physics step", [&] { subsystemOrder_[i]->PhysicsStep(t.fixedDeltaTime); });
            t.fixedTime += t.fixedDeltaTime;
            ++t.physicsStepCount;
            t.accumulator -= t.fixedDeltaTime;
            t.inFixedStep = false;
            ResumeTasks(WaitKind::PhysicsStep);
        }
        // A backlog beyond the cap (a huge time scale) is dropped rather than carried into every
        // later frame, which would never catch up.
        if (steps == maxSteps && t.accumulator >= t.fixedDeltaTime)
            t.accumulator = std::fmod(t.accumulator, t.fixedDeltaTime);
        if (t.accumulator < 0) t.accumulator = 0;
    }
    phases_.Mark(P::FixedSteps);

    t.frameTime += dt;
    // A frame that moves no game time (the game paused) still moves the run's clock by its own length.
    t.runTime += dt > 0.0f ? dt : realDt;
    t.time = t.frameTime;
    t.deltaTime = dt;
    t.frameDeltaTime = dt;
    RunPendingStarts();
    ForEachLive(1, [&](Component& c) { Guard(&c, "Update", [&] { c.Update(); }); });
    phases_.Mark(P::Update);
    ResumeTasks(WaitKind::None);
    phases_.Mark(P::Tasks);
    ForEachLive(2, [&](Component& c) { Guard(&c, "LateUpdate", [&] { c.LateUpdate(); }); });
    for (size_t i = 0; i < endOfUpdateHooks_.size(); ++i) {
        auto hook = endOfUpdateHooks_[i];  // a copy: the hook may add hooks
        Guard(nullptr, "end-of-update hook", hook);
    }
    phases_.Mark(P::LateUpdate);
    FlushDestroyed();
    phases_.Mark(P::EndOfFrame);  // destruction is end-of-frame work, though it runs before rendering
    for (size_t i = 0; i < subsystemOrder_.size(); ++i)
        Guard(nullptr, "render", [&] { subsystemOrder_[i]->Render(); });
    phases_.Mark(P::Render);
    ResumeTasks(WaitKind::EndOfFrame);
    CleanupTasks();
}

void World::RunFor(float seconds, float dt) {
    if (!(dt > 0) || !(seconds > 0)) return;
    float step = std::min(dt, time_.maximumDeltaTime) * time_.timeScale;
    if (!(step > 0) || seconds / step > 1e7f) {
        // Game time stands still (or moves too little to ever add up): count frames instead.
        int frames = static_cast<int>(std::ceil(seconds / dt));
        for (int i = 0; i < frames; ++i) Frame(dt);
        return;
    }
    double end = time_.frameTime + seconds - 1e-6;
    while (time_.frameTime < end) Frame(dt);
}

// ---------------------------------------------------------------- tasks

TaskHandle World::StartTask(Component& owner, Task task) {
    assert(&owner.world() == this && "a task owner of another world");
    if (!task.handle) return {};
    if (!owner.object_->activeInHierarchy() || owner.destroying_) {
        Log::Error("task not started: '" + owner.gameObject().name() + "' is inactive");
        return {};
    }
    Busy busy(*this);
    auto e = std::make_shared<TaskEntry>();
    e->owner = &owner;
    owner.hadTasks_ = true;
    auto h = task.release();
    h.promise().entry = e.get();
    e->top = h;
    e->current = h;
    tasks_.push_back(e);
    Resume(*e);  // `e` keeps the entry alive through it
    return TaskHandle(e);
}

// The caller holds a shared_ptr to the entry, so it survives being stopped from inside.
void World::Resume(TaskEntry& e) {
    if (e.stopped || e.done) return;
    e.wait = WaitKind::None;
    e.predicate = nullptr;
    e.running = true;
    Guard(e.owner, "task", [&] { e.current.resume(); });
    e.running = false;
    if (e.error) {
        try {
            std::rethrow_exception(e.error);
        } catch (const std::exception& ex) {
            ReportException(e.owner, "task", ex.what());
        } catch (...) {
            ReportException(e.owner, "task", "unknown exception");
        }
        e.error = nullptr;
        e.done = true;
    } else if (e.top.done()) {
        e.done = true;
    }
}

void World::ResumeTasks(WaitKind kind) {
    // Tasks started during the pass have already run to their first wait: they wait for the next.
    size_t n = tasks_.size();
    for (size_t i = 0; i < n && i < tasks_.size(); ++i) {
        TaskEntry* e = tasks_[i].get();
        if (e->done || e->stopped || e->running) continue;
        bool due = false;
        switch (e->wait) {
            case WaitKind::PhysicsStep:
                due = kind == WaitKind::PhysicsStep && time_.physicsStepCount > e->step;
                break;
            case WaitKind::EndOfFrame:
                due = kind == WaitKind::EndOfFrame;
                break;
            case WaitKind::NextFrame:
                due = kind == WaitKind::None && time_.frameCount > e->frame;
                break;
            case WaitKind::Seconds:
                // 10 microseconds of slack: game time is summed from float frame times, and a wait
                // of 0.1 s at 50 frames a second must end after 5 frames, not 6.
                due = kind == WaitKind::None && time_.frameCount > e->frame && time_.time >= e->until - 1e-5;
                break;
            case WaitKind::Until:
                if (kind == WaitKind::None && time_.frameCount > e->frame) {
                    bool threw = true;
                    Guard(e->owner, "task condition", [&] {
                        due = e->predicate && e->predicate();
                        threw = false;
                    });
                    if (threw) e->done = true;  // logged by Guard; the task ends as on any exception
                }
                break;
            case WaitKind::None:
                break;
        }
        if (due && !e->stopped) {
            std::shared_ptr<TaskEntry> hold = tasks_[i];
            Resume(*hold);
        }
    }
}

void World::StopTask(const TaskHandle& handle) {
    if (auto e = handle.lock()) e->stopped = true;
}

void World::StopTasksOf(const Component* owner) {
    if (!owner || !owner->hadTasks_) return;  // most components never start one
    for (auto& e : tasks_)
        if (e->owner == owner) e->stopped = true;
}

void World::CleanupTasks() {
    std::erase_if(tasks_,
                  [](const std::shared_ptr<TaskEntry>& e) { return (e->done || e->stopped) && !e->running; });
}

size_t World::runningTaskCount() const {
    size_t n = 0;
    for (auto& e : tasks_)
        if (!e->done && !e->stopped) ++n;
    return n;
}

}  // namespace eng
