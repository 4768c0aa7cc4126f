/*
 * Maintains the tree of transforms and passes the life of objects and components on to their
 * World. Local position, rotation and scale are the stored truth; a setter marks the whole subtree
 * dirty, and world matrices are rebuilt only when read. Setters in world space convert to the
 * parent's space and end in the local ones. Changes of parent, active flag or enabled flag compare
 * the state before and after, and call the World only when the effective state has changed.
 * Delayed calls are coroutine tasks owned by their component.
 */
#include "engine/core/object.h"

#include <cxxabi.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <map>
#include <typeindex>

#include "engine/core/world.h"

namespace eng {

namespace {
std::string Demangle(const char* mangled) {
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = (status == 0 && d) ? d : mangled;
    // The demangler allocates its result with malloc, so it is freed here; on failure the pointer
    // is null, which free accepts.
    std::free(d);
    // Drop namespaces: "game::Trolleybus" -> "Trolleybus".
    auto pos = out.rfind("::");
    return pos == std::string::npos ? out : out.substr(pos + 2);
}
}  // namespace

void ThrowNullReference(const std::type_info& type) {
    throw NullReferenceError("reference to " + Demangle(type.name()) + " is none (not set or destroyed)");
}

std::string Object::logName() const {
    return Demangle(typeid(*this).name());
}

// ---------------------------------------------------------------- Transform

Transform::~Transform() {
    // The slot is this transform's index in the world's moved list, which must not keep an entry
    // for a transform that is gone.
    if (movedSlot_ >= 0) owner_->world().UnlistMoved(*this);
}

void Transform::MarkDirty() {
    // Runs for every descendant of a moved transform (a vehicle root moved by the physics marks some
    // 40 each step): kept small, with the listing out of line, so the compiler unrolls the recursion.
    worldDirty_ = true;
    // There is no early exit for a subtree that is already dirty: the version has to change with
    // every move, even if nobody read the matrix in between.
    ++poseVersion_;
    if (movedSlot_ == kUnlisted) [[unlikely]]
        ListAsMoved();
    for (Transform* c : children_) c->MarkDirty();
}

[[gnu::noinline, gnu::cold]] void Transform::ListAsMoved() {
    owner_->world().ListMoved(*this);
}

// Replacing one watcher by another leaves the slot alone, so a pending entry in the moved list is
// kept. When watching stops, the entry is taken off before the slot is overwritten, because the
// slot is what says that the transform is listed.
void Transform::SetWatcher(void* watcher) {
    watcher_ = watcher;
    if (watcher) {
        if (movedSlot_ == kUnwatched) movedSlot_ = kUnlisted;
        return;
    }
    if (movedSlot_ >= 0) owner_->world().UnlistMoved(*this);
    movedSlot_ = kUnwatched;
}

const Matrix4x4& Transform::localToWorldMatrix() const {
    // The recursion brings dirty ancestors up to date first. A clean transform therefore has clean
    // ancestors, and MarkDirty keeps that true by dirtying all descendants of whatever changed.
    if (worldDirty_) {
        Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        world_ = parent_ ? parent_->localToWorldMatrix() * local : local;
        worldDirty_ = false;
    }
    return world_;
}

void Transform::SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    MarkDirty();
}
void Transform::SetLocalRotation(Quaternion q) {
    // Normalized on every store, so that rounding errors of repeated turns do not build up in the
    // quaternion.
    localRotation_ = q.normalized();
    MarkDirty();
}
void Transform::SetLocalScale(Vector3 s) {
    localScale_ = s;
    MarkDirty();
}

Vector3 Transform::position() const {
    return localToWorldMatrix().GetPosition();
}

Quaternion Transform::rotation() const {
    Quaternion q = localRotation_;
    // Each ancestor multiplies on the left, since its turn applies after those below it. Nothing
    // is cached, so the cost grows with the depth in the tree.
    for (Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
    return q;
}

Vector3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    // Diagonal of rotation^-1 * world matrix: the world length of each own axis, signed. A plain
    // product of local scales would be wrong as soon as a child is turned under a non-uniform parent.
    const Matrix4x4& m = localToWorldMatrix();
    Quaternion r = rotation();
    // Elements 0-2, 4-6 and 8-10 are the images of the local x, y and z axes. With a local x scale
    // of -2 and no scaled ancestors, the first is -2 times the turned right axis, and the dot
    // product gives -2.
    return {Vector3::Dot(r * Vector3::right(), {m.m[0], m.m[1], m.m[2]}),
            Vector3::Dot(r * Vector3::up(), {m.m[4], m.m[5], m.m[6]}),
            Vector3::Dot(r * Vector3::forward(), {m.m[8], m.m[9], m.m[10]})};
}

Vector3 Transform::InverseTransformPoint(Vector3 p) const {
    return localToWorldMatrix().inverse().MultiplyPoint3x4(p);
}

void Transform::SetPosition(Vector3 p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(Quaternion q) {
    // World rotation is parent * local, so the local one is the parent's inverse times q, in that
    // order.
    SetLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    // Both setters convert through the parent alone, so their order does not matter. The subtree
    // is marked twice, and poseVersion rises by two.
    SetPosition(p);
    SetRotation(q);
}

void Transform::Translate(Vector3 d, bool inWorldSpace) {
    // A local offset is turned but not scaled, so its length counts in world units even under a
    // scaled parent.
    SetPosition(position() + (inWorldSpace ? d : TransformDirection(d)));
}

void Transform::Rotate(Vector3 e, bool inWorldSpace) {
    Quaternion q = Quaternion::Euler(e);
    // A turn about world axes multiplies on the left of the world rotation; one about the own axes
    // multiplies on the right of the local rotation.
    if (inWorldSpace)
        SetRotation(q * rotation());
    else
        SetLocalRotation(localRotation_ * q);
}

void Transform::Rotate(Vector3 axis, float angle, bool inWorldSpace) {
    if (inWorldSpace)
        SetRotation(Quaternion::AngleAxis(angle, axis) * rotation());
    else
        SetLocalRotation(localRotation_ * Quaternion::AngleAxis(angle, axis));
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    Vector3 d = target - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it is.
    if (d.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(d, worldUp));
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float angle) {
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    Vector3 p = position();
    // The offset from the pivot is turned and added back: half a turn about the up axis through
    // (1,0,0) takes (3,0,0) to (-1,0,0).
    SetPosition(point + q * (p - point));
    SetRotation(q * rotation());
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

Transform* Transform::GetChild(int i) const {
    return (i >= 0 && i < childCount()) ? children_[static_cast<size_t>(i)] : nullptr;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) {
        auto roots = owner_->world().RootObjects();
        for (size_t i = 0; i < roots.size(); ++i)
            if (&roots[i]->transform() == this) return static_cast<int>(i);
        // An object missing from the root list reports 0, the same as the first root.
        return 0;
    }
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    auto move = [index](auto& list, auto* item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it == list.end()) return;
        list.erase(it);
        // The index is the final place, since the item is taken out first. Moving a in [a, b, c]
        // to 5 clamps to 2, the size after removal, and gives [b, c, a].
        list.insert(list.begin() + std::clamp(index, 0, static_cast<int>(list.size())), item);
    };
    if (parent_) return move(parent_->children_, this);
    // Roots of objects destroyed this frame are kept as empty slots until the sweep; they must not
    // count in the index.
    auto& roots = owner_->world().roots_;
    std::erase(roots, nullptr);
    move(roots, owner_);
}

// Walks one name per level and takes the first child that matches, without going back: if two
// children are called "a" and only the second has a "b", "a/b" finds nothing. An empty path
// returns this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject().name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

// Only unlinks from the parent: the root list, the dirty marks and the active state are left to
// the caller, as SetParent handles them.
void Transform::DetachFromParent() {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    parent_ = nullptr;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    assert((!newParent || &newParent->owner_->world() == &owner_->world()) && "a parent of another world");
    if (newParent == parent_) return;
    if (newParent && newParent->IsChildOf(*this)) return;  // would make a loop
    // Objects whose destruction has run are out of the hierarchy for good.
    if (owner_->destroyed_ || (newParent && newParent->owner_->destroyed_)) return;
    SceneObject& o = *owner_;
    // Active state and world pose depend on the ancestors, so they must be read before the links
    // change.
    bool wasActive = o.activeInHierarchy();
    Matrix4x4 oldWorld = localToWorldMatrix();
    Quaternion wr = rotation();
    World& w = o.world();
    if (!parent_) std::erase(w.roots_, &o);
    DetachFromParent();
    parent_ = newParent;
    if (newParent)
        newParent->children_.push_back(this);
    else
        w.roots_.push_back(&o);
    if (newParent && newParent->gameObject().sceneId() != o.sceneId()) {
        // A child always lives and dies with its parent's scene.
        int id = newParent->gameObject().sceneId();
        // The whole subtree takes over the new id, with an explicit stack instead of recursion. An
        // object that becomes a root keeps the id it had.
        std::vector<SceneObject*> stack{&o};
        while (!stack.empty()) {
            SceneObject* s = stack.back();
            stack.pop_back();
            s->sceneId_ = id;
            for (Transform* c : s->transform_.children_) stack.push_back(&c->gameObject());
        }
    }
    if (worldPositionStays) {
        // The old world matrix seen from the new parent, split into position, rotation and the
        // per-axis scale along the new local axes (exact unless the new parent shears).
        Matrix4x4 toLocal = newParent ? newParent->worldToLocalMatrix() : Matrix4x4::identity();
        Quaternion lr = newParent ? (Quaternion::Inverse(newParent->rotation()) * wr).normalized() : wr;
        const Vector3 axes[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
        for (int i = 0; i < 3; ++i)
            localScale_[i] =
                Vector3::Dot(lr * axes[i], toLocal.MultiplyVector(oldWorld.MultiplyVector(axes[i])));
        // For example, under an unrotated parent at the origin with scale 2, a child at world x =
        // 4 with world scale 1 gets local x = 2 and local scale 0.5.
        localPosition_ = toLocal.MultiplyPoint3x4(oldWorld.GetPosition());
        localRotation_ = lr;
    }
    // Needed in both cases: without worldPositionStays the unchanged local values now give another
    // world pose. A kept pose still counts as a move for poseVersion and the watcher.
    MarkDirty();
    // The world is told last, when links, scene id and pose are final, so that whatever it runs
    // sees the finished hierarchy.
    bool nowActive = o.activeInHierarchy();
    if (wasActive && !nowActive) w.DeactivateTree(o);
    if (!wasActive && nowActive) w.ActivateTree(o);
}

// ---------------------------------------------------------------- Component

Transform& Component::transform() const {
    return object_->transform();
}
const std::string& Component::name() const {
    return object_->name();
}
World& Component::world() const {
    return object_->world();
}
bool Component::CompareTag(std::string_view tag) const {
    return object_->CompareTag(tag);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroying_ && object_->activeInHierarchy();
}

void Component::SetEnabled(bool on) {
    if (on == enabled_) return;
    // Stored before the checks below, so a change made on an inactive object is remembered
    // although nothing is called now.
    enabled_ = on;
    // Not woken yet (a scene still being built): the wake of its tree enables it, after Awake.
    if (destroying_ || !awoken_ || !object_->activeInHierarchy()) return;
    if (on)
        object_->world().Enable(*this);
    else
        object_->world().Disable(*this);
}

const char* Component::typeName() const {
    // Cached per dynamic type; the demangled class name without namespaces.
    static thread_local std::map<std::type_index, std::string> names;
    // Map nodes do not move when others are added, so the returned pointer stays valid as the
    // cache grows. The cache belongs to the thread and ends with it.
    auto [it, inserted] = names.try_emplace(std::type_index(typeid(*this)));
    if (inserted) it->second = Demangle(typeid(*this).name());
    return it->second.c_str();
}

std::string Component::logName() const {
    return std::string(typeName()) + " on '" + object_->name() + "'";
}

TaskHandle Component::StartTask(Task task) {
    return object_->world().StartTask(*this, std::move(task));
}
void Component::StopTask(const TaskHandle& h) {
    object_->world().StopTask(h);
}
void Component::StopAllTasks() {
    object_->world().StopTasksOf(this);
}

namespace {
// The task behind Invoke and InvokeRepeating. Times are absolute game times, so that a repeating
// call keeps its schedule whatever the frame times are.
Task DelayedCall(Component* self, std::function<void()> fn, double at, bool repeating, float every) {
    // The coroutine's frame holds its own copy of fn, but self is a plain pointer; it stays usable
    // because the task belongs to that component and ends with it.
    co_await WaitUntilTime{at};
    for (;;) {
        self->world().Guard(self, "delayed call", fn);
        if (!repeating) co_return;
        if (every > 0.0f) {
            // Counted from the scheduled time, not the actual one: with at = 10.0 and every = 0.5,
            // a call made at 10.2 is followed by one due at 10.5. Periods missed in a long frame
            // are caught up one by one, not skipped.
            at += every;
            co_await WaitUntilTime{at};
        } else {
            // A zero or negative period would never move the due time forward, so the call repeats
            // once per frame instead.
            co_await NextFrame{};
        }
    }
}
}  // namespace

TaskHandle Component::Invoke(std::function<void()> fn, float delaySeconds) {
    if (!fn) return {};
    // A negative delay counts as zero. An empty function has already returned a default handle,
    // without starting a task.
    double at = world().time().time + std::max(0.0f, delaySeconds);
    return StartTask(DelayedCall(this, std::move(fn), at, false, 0.0f));
}

TaskHandle Component::InvokeRepeating(std::function<void()> fn, float delaySeconds, float repeatSeconds) {
    if (!fn) return {};
    double at = world().time().time + std::max(0.0f, delaySeconds);
    return StartTask(DelayedCall(this, std::move(fn), at, true, repeatSeconds));
}

// ---------------------------------------------------------------- SceneObject

SceneObject::SceneObject(World& world, std::string name)
    : world_(&world), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() = default;

// Computed by walking to the root on each call, so a single inactive ancestor is enough for false.
bool SceneObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (!t->gameObject().activeSelf_) return false;
    return true;
}

void SceneObject::SetActive(bool on) {
    if (on == activeSelf_) return;
    // Under an inactive parent both readings are false: only the own flag changes, and it takes
    // effect when the parent is activated.
    bool was = activeInHierarchy();
    activeSelf_ = on;
    bool now = activeInHierarchy();
    if (was && !now) world_->DeactivateTree(*this);
    if (!was && now) world_->ActivateTree(*this);
}

Component* SceneObject::AttachComponent(std::unique_ptr<Component> c, bool deferWake) {
    Component* raw = c.get();
    // The back pointer comes first, because the component reaches its transform, name and world
    // through it. The component passed in must not be null; this object owns it from here on.
    raw->object_ = this;
    components_.push_back(std::move(c));
    // A remembered null answer would hide the new component. It is cleared before the world hears
    // of the component, since waking it may already look up others on this object.
    ForgetFoundComponents();
    world_->OnComponentAttached(*raw, deferWake);
    return raw;
}

}  // namespace eng
