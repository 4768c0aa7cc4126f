#include "engine/core/world.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"

namespace eng {

namespace {
World* g_current = nullptr;
}

namespace detail {
double GameTime() { return g_current ? g_current->time().time : 0.0; }
long long FrameCount() { return g_current ? g_current->time().frameCount : 0; }
long long PhysicsStepCount() { return g_current ? g_current->time().physicsStepCount : 0; }
}  // namespace detail

TaskEntry::~TaskEntry() {
    if (top) top.destroy();
}

World::World() : previous_(g_current) { g_current = this; }

World::~World() {
    for (Subsystem* s : subsystemOrder_) s->WorldShutdown();
    // Disable and destroy everything, children before nothing else refers to them.
    for (SceneObject* r : RootObjects()) DestroyTree(*r);
    tasks_.clear();
    objects_.clear();
    roots_.clear();
    live_.clear();
    for (auto it = subsystemOrder_.rbegin(); it != subsystemOrder_.rend(); ++it) {
        for (auto& [k, v] : subsystems_)
            if (v.get() == *it) v.reset();
    }
    subsystems_.clear();
    if (g_current == this) g_current = previous_;
}

World& World::Current() {
    if (!g_current) throw NullReferenceError("no world is running");
    return *g_current;
}
World* World::CurrentOrNull() { return g_current; }

void World::ReportException(const Component* c, const char* where, const char* what) {
    std::string msg;
    if (c) {
        msg += c->typeName();
        msg += " on '";
        msg += c->gameObject().name();
        msg += "'";
    }
    msg += " (";
    msg += where;
    msg += "): ";
    msg += what;
    Log::Exception(msg);
}

// ---------------------------------------------------------------- objects

SceneObject* World::CreateObject(std::string name, Transform* parent) {
    auto o = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject* raw = o.get();
    raw->sceneId_ = parent ? parent->gameObject().sceneId() : activeScene_;
    objects_.push_back(std::move(o));
    if (parent) {
        raw->transform_.parent_ = parent;
        parent->children_.push_back(&raw->transform_);
        raw->transform_.MarkDirty();
    } else {
        roots_.push_back(raw);
    }
    return raw;
}

std::vector<SceneObject*> World::RootObjects() const {
    std::vector<SceneObject*> out;
    out.reserve(roots_.size());
    for (SceneObject* r : roots_)
        if (r) out.push_back(r);
    return out;
}

void World::OnComponentAttached(Component& c, bool deferWake) {
    if (deferWake || !c.object_->activeInHierarchy()) return;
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
    c.updateSlot_ = static_cast<int>(live_.size());
    live_.push_back(&c);
    Guard(&c, "OnEnable", [&] { c.OnEnable(); });
    if (!c.started_) pendingStart_.push_back(Ref<Component>(&c));
}

void World::Disable(Component& c) {
    if (!c.live_) return;
    c.live_ = false;
    if (c.updateSlot_ >= 0 && c.updateSlot_ < static_cast<int>(live_.size())) {
        live_[static_cast<size_t>(c.updateSlot_)] = nullptr;
        ++liveHoles_;
    }
    c.updateSlot_ = -1;
    Guard(&c, "OnDisable", [&] { c.OnDisable(); });
}

void World::WakeTree(SceneObject& root) { WakeTrees({&root}); }

void World::WakeTrees(const std::vector<SceneObject*>& roots) {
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

void World::ActivateTree(SceneObject& o) { WakeTree(o); }

void World::DeactivateTree(SceneObject& o) {
    std::vector<SceneObject*> stack{&o};
    while (!stack.empty()) {
        SceneObject* s = stack.back();
        stack.pop_back();
        for (auto& c : s->components_) {
            StopTasksOf(c.get());
            Disable(*c);
        }
        for (Transform* ch : s->transform_.children_)
            if (ch->gameObject().activeSelf_) stack.push_back(&ch->gameObject());
    }
}

void World::Destroy(SceneObject* obj) {
    if (!obj || obj->destroyPending_) return;
    obj->destroyPending_ = true;
    destroyObjects_.push_back(Ref<SceneObject>(obj));
}

void World::Destroy(Component* c) {
    if (!c || c->destroying_) return;
    destroyComponents_.push_back(Ref<Component>(c));
}

void World::DestroyImmediate(SceneObject* obj) {
    if (!obj) return;
    DestroyTree(*obj);
    EraseDeleted();
}

void World::DestroyTree(SceneObject& o) {
    // Children first, so a parent's OnDestroy still sees nothing half-dead above it.
    std::vector<Transform*> kids = o.transform_.children_;
    for (Transform* k : kids) DestroyTree(k->gameObject());
    o.destroyPending_ = true;
    for (auto& c : o.components_) {
        StopTasksOf(c.get());
        Disable(*c);
    }
    for (auto& c : o.components_) {
        if (c->destroying_) continue;
        c->destroying_ = true;
        if (c->awoken_) Guard(c.get(), "OnDestroy", [&] { c->OnDestroy(); });
    }
    if (!o.transform_.parent_) std::replace(roots_.begin(), roots_.end(), &o, static_cast<SceneObject*>(nullptr));
    o.transform_.DetachFromParent();
    anyDeleted_ = true;
}

void World::EraseDeleted() {
    if (!anyDeleted_) return;
    anyDeleted_ = false;
    std::erase(roots_, nullptr);
    // Objects flagged and detached are deleted now; Refs to them read as none from here on.
    std::erase_if(objects_, [](const std::unique_ptr<SceneObject>& o) {
        return o->destroyPending_ && !o->transform_.parent_ &&
               std::all_of(o->components_.begin(), o->components_.end(),
                           [](const std::unique_ptr<Component>& c) { return c->destroying_; });
    });
    // Children of deleted roots were detached in DestroyTree, so every flagged object is a root here.
}

void World::FlushDestroyed() {
    // Destruction may flag more objects (OnDestroy of one destroying another): loop until quiet.
    for (int guard = 0; guard < 8 && (!destroyObjects_.empty() || !destroyComponents_.empty()); ++guard) {
        auto comps = std::move(destroyComponents_);
        destroyComponents_.clear();
        for (auto& r : comps) {
            Component* c = r.get();
            if (!c || c->destroying_) continue;
            StopTasksOf(c);
            Disable(*c);
            c->destroying_ = true;
            if (c->awoken_) Guard(c, "OnDestroy", [&] { c->OnDestroy(); });
            auto& v = c->object_->components_;
            std::erase_if(v, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
        }
        auto objs = std::move(destroyObjects_);
        destroyObjects_.clear();
        for (auto& r : objs)
            if (SceneObject* o = r.get()) DestroyTree(*o);
        EraseDeleted();
    }
    if (liveHoles_ > 64 && liveHoles_ * 4 > static_cast<int>(live_.size())) CompactLive();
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
        if (o->destroyPending_) continue;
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
    for (SceneObject* r : RootObjects())
        if (r->sceneId_ == sceneId) DestroyTree(*r);
    EraseDeleted();
}

// ---------------------------------------------------------------- frame loop

void World::CompactLive() {
    std::erase(live_, nullptr);
    for (size_t i = 0; i < live_.size(); ++i) live_[i]->updateSlot_ = static_cast<int>(i);
    liveHoles_ = 0;
}

template <class Fn>
void World::ForEachLive(Fn&& fn) {
    // Components enabled during the pass wait for the next one (they have not started yet).
    size_t n = live_.size();
    for (size_t i = 0; i < n && i < live_.size(); ++i) {
        Component* c = live_[i];
        if (c && c->started_ && c->live_) fn(*c);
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
    if (!(realDt >= 0.0f) || !std::isfinite(realDt)) realDt = 0.0f;
    TimeState& t = time_;
    t.unscaledDeltaTime = realDt;
    t.realtimeSinceStartup += realDt;
    float dt = std::min(realDt, t.maximumDeltaTime) * t.timeScale;

    input_.BeginFrame(realDt);
    for (Subsystem* s : subsystemOrder_) s->BeginFrame();
    RunPendingStarts();

    if (t.timeScale > 0.0f && t.fixedDeltaTime > 0.0f) {
        t.accumulator += dt;
        // A hair of tolerance, so frames of exactly the fixed step give exactly one step each.
        const double eps = 1e-7;
        int steps = 0;
        while (t.accumulator + eps >= t.fixedDeltaTime && steps < 64) {
            ++steps;
            RunPendingStarts();
            t.inFixedStep = true;
            t.deltaTime = t.fixedDeltaTime;
            t.time = t.fixedTime;
            ForEachLive([&](Component& c) { Guard(&c, "FixedUpdate", [&] { c.FixedUpdate(); }); });
            for (Subsystem* s : subsystemOrder_) s->PhysicsStep(t.fixedDeltaTime);
            t.fixedTime += t.fixedDeltaTime;
            ++t.physicsStepCount;
            t.accumulator -= t.fixedDeltaTime;
            t.inFixedStep = false;
            ResumeTasks(WaitKind::PhysicsStep);
        }
        if (t.accumulator < 0) t.accumulator = 0;
    }

    t.frameTime += dt;
    t.time = t.frameTime;
    t.deltaTime = dt;
    t.frameDeltaTime = dt;
    RunPendingStarts();
    ForEachLive([&](Component& c) { Guard(&c, "Update", [&] { c.Update(); }); });
    ResumeTasks(WaitKind::None);
    ForEachLive([&](Component& c) { Guard(&c, "LateUpdate", [&] { c.LateUpdate(); }); });
    for (auto& h : endOfUpdateHooks_) Guard(nullptr, "end-of-update hook", h);
    FlushDestroyed();
    for (Subsystem* s : subsystemOrder_) s->Render();
    ResumeTasks(WaitKind::EndOfFrame);
    CleanupTasks();
    ++t.frameCount;
}

void World::RunFor(float seconds, float dt) {
    if (dt <= 0) return;
    if (time_.timeScale <= 0) {
        int frames = static_cast<int>(std::ceil(seconds / dt));
        for (int i = 0; i < frames; ++i) Frame(dt);
        return;
    }
    double end = time_.frameTime + seconds - 1e-6;
    while (time_.frameTime < end) Frame(dt);
}

// ---------------------------------------------------------------- tasks

TaskHandle World::StartTask(Component& owner, Task task) {
    if (!task.handle) return {};
    if (!owner.object_->activeInHierarchy() || owner.destroying_) {
        Log::Error(std::string("task not started: '") + owner.gameObject().name() + "' is inactive");
        return {};
    }
    auto e = std::make_shared<TaskEntry>();
    e->owner = &owner;
    auto h = task.release();
    h.promise().entry = e.get();
    e->top = h;
    e->current = h;
    tasks_.push_back(e);
    Resume(*e);
    return TaskHandle(e);
}

void World::Resume(TaskEntry& e) {
    if (e.stopped || e.done) return;
    e.wait = WaitKind::None;
    e.predicate = nullptr;
    e.running = true;
    // Keep the entry alive while it runs even if it is stopped and cleaned up from inside.
    auto keep = std::find_if(tasks_.begin(), tasks_.end(), [&](auto& p) { return p.get() == &e; });
    std::shared_ptr<TaskEntry> hold = keep != tasks_.end() ? *keep : nullptr;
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
        e.done = true;
    } else if (e.top.done()) {
        e.done = true;
    }
}

void World::ResumeTasks(WaitKind kind) {
    size_t n = tasks_.size();
    for (size_t i = 0; i < n && i < tasks_.size(); ++i) {
        std::shared_ptr<TaskEntry> e = tasks_[i];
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
                due = kind == WaitKind::None && time_.frameCount > e->frame && time_.time >= e->until - 1e-9;
                break;
            case WaitKind::Until:
                if (kind == WaitKind::None && time_.frameCount > e->frame) {
                    bool ok = false;
                    Guard(e->owner, "task condition", [&] { ok = e->predicate && e->predicate(); });
                    due = ok;
                }
                break;
            case WaitKind::None:
                break;
        }
        if (due) Resume(*e);
    }
}

void World::StopTask(const TaskHandle& handle) {
    if (auto e = handle.lock()) e->stopped = true;
}

void World::StopTasksOf(const Component* owner) {
    for (auto& e : tasks_)
        if (e->owner == owner) e->stopped = true;
}

void World::CleanupTasks() {
    std::erase_if(tasks_, [](const std::shared_ptr<TaskEntry>& e) { return (e->done || e->stopped) && !e->running; });
}

size_t World::runningTaskCount() const {
    size_t n = 0;
    for (auto& e : tasks_)
        if (!e->done && !e->stopped) ++n;
    return n;
}

}  // namespace eng
