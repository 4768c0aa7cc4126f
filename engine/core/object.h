#pragma once
// Scene objects, their transforms and their components.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/ref.h"
#include "engine/math/math.h"

namespace eng {

class World;
class SceneObject;
class Component;
class Collider;  // engine/physics
struct Task;
class TaskHandle;

// Position, rotation and scale of a scene object, relative to its parent.
class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(&owner) {}
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& gameObject() const { return *owner_; }
    Transform* parent() const { return parent_; }
    // Re-parents this transform. With worldPositionStays the world pose is kept.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    Transform& root();
    // Sibling order is child order; for objects without a parent it is the order of the world's
    // root objects.
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const;
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    Transform* Find(std::string_view childPath) const;  // "a/b/c" below this transform
    bool IsChildOf(const Transform& other) const;       // true for itself too

    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalPosition(Vector3 p);
    void SetLocalRotation(Quaternion q);
    void SetLocalScale(Vector3 s);
    void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }

    Vector3 position() const;
    // The product of the local rotations up to the root. Under a non-uniformly scaled parent the
    // world matrix also shears, and this stays the rotation part without the shear.
    Quaternion rotation() const;
    // Scale along this transform's own axes in the world. Exact unless a non-uniformly scaled
    // ancestor shears it, then the closest per-axis scale.
    Vector3 lossyScale() const;
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetPosition(Vector3 p);
    void SetRotation(Quaternion q);
    void SetPositionAndRotation(Vector3 p, Quaternion q);
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }

    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 forward() const { return rotation() * Vector3::forward(); }

    const Matrix4x4& localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
    Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
    Vector3 InverseTransformPoint(Vector3 p) const;
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }

    void Translate(Vector3 d, bool inWorldSpace = false);
    void Rotate(Vector3 eulerDeg, bool inWorldSpace = false);
    void Rotate(Vector3 axis, float angleDeg, bool inWorldSpace = false);
    // Turns +Z towards the target, keeping +Y as close to worldUp as possible.
    void LookAt(Vector3 target, Vector3 worldUp = Vector3::up());
    void LookAt(const Transform& target, Vector3 worldUp = Vector3::up()) {
        LookAt(target.position(), worldUp);
    }
    // Rotates about the world-space point and axis by the angle in degrees (position and rotation).
    void RotateAround(Vector3 point, Vector3 axis, float angleDeg);

    // Changes whenever the world pose of this transform changes (own or an ancestor's).
    std::uint64_t poseVersion() const { return poseVersion_; }

    // Change notification. A transform with a watcher joins its world's list of moved transforms
    // (World::TakeMovedTransforms) the first time its world pose changes after the list was last
    // taken: its own move, an ancestor's, or a new parent. There is one watcher per transform, the
    // physics world, which leaves its own record here to find it again; nullptr stops watching
    // (and takes the transform off the list).
    void SetWatcher(void* watcher);
    void* watcher() const { return watcher_; }
    bool listedAsMoved() const { return movedSlot_ >= 0; }

private:
    friend class World;
    friend class SceneObject;
    void MarkDirty();
    void ListAsMoved();
    void DetachFromParent();

    SceneObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_{1, 1, 1};
    mutable Matrix4x4 world_;
    // What MarkDirty touches, together: it runs for every descendant of a moved transform.
    static constexpr std::int32_t kUnwatched = -2, kUnlisted = -1;
    mutable bool worldDirty_ = true;
    std::int32_t movedSlot_ = kUnwatched;  // else kUnlisted, or the index in the world's moved list
    std::uint64_t poseVersion_ = 1;
    void* watcher_ = nullptr;
};

// Base of every engine and game component. Override only what is needed.
class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    SceneObject& gameObject() const { return *object_; }
    Transform& transform() const;
    const std::string& name() const;
    World& world() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // The component's object is active in the hierarchy and the component is enabled.
    bool isActiveAndEnabled() const;
    bool CompareTag(std::string_view tag) const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // Starts a resumable task owned by this component: it runs at once up to its first wait and
    // ends when this component's object is deactivated or destroyed, or when stopped by handle.
    TaskHandle StartTask(Task task);
    void StopTask(const TaskHandle& handle);
    void StopAllTasks();

    // Delayed call on game time: fn runs in the task pass of the first frame at least delaySeconds
    // of game time later (it stands still at time scale 0). It is a task of this component, so it
    // is cancelled like one: by handle, StopAllTasks, deactivation or destruction.
    TaskHandle Invoke(std::function<void()> fn, float delaySeconds);
    // As Invoke, then again every repeatSeconds of game time, on a fixed schedule (no drift); at most
    // once per frame. A throwing call is logged and the schedule goes on.
    TaskHandle InvokeRepeating(std::function<void()> fn, float delaySeconds, float repeatSeconds);

    // Type name for logs and tools (the registry name when registered).
    virtual const char* typeName() const;
    std::string logName() const override;  // "Type on 'object name'"

    // Which per-step and per-frame calls the component overrides (bit 0 FixedUpdate, 1 Update,
    // 2 LateUpdate, 3 any of the trigger calls). The frame loop only visits components that have
    // the call, which matters with tens of thousands of components of which few update, and the
    // physics tells of trigger contacts only those that listen (a vehicle's doors touch the road
    // every step, and its root carries some twenty components). Set by AddComponent and the scene
    // registry from the concrete type; a component attached without it is called for all of them.
    static constexpr std::uint8_t kTriggerCalls = 8;
    void SetCallbackMask(std::uint8_t mask) { callbacks_ = mask; }
    std::uint8_t callbackMask() const { return callbacks_; }

    // Lifecycle, called by the engine (see World for the order of a frame).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}

private:
    friend class World;
    friend class SceneObject;
    SceneObject* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;                 // OnEnable called and no OnDisable since
    bool destroying_ = false;           // destruction under way: can no longer be enabled
    bool removed_ = false;              // OnDestroy done: lookups no longer find it
    bool hadTasks_ = false;             // ever started a task (lets destruction skip the task scan)
    int updateSlot_[3] = {-1, -1, -1};  // index in each of World's per-callback lists
    std::uint8_t callbacks_ = 0xF;      // which of FixedUpdate, Update, LateUpdate, triggers it overrides
    unsigned passStamp_ = 0;            // the last update pass that called it (once per pass)
};

// The frame-loop calls T overrides (see Component::SetCallbackMask).
template <class T>
constexpr std::uint8_t CallbackMaskOf() {
    std::uint8_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) m |= 1;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= 2;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= 4;
    using TriggerCall = void (Component::*)(Collider&);
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter), TriggerCall> ||
                  !std::is_same_v<decltype(&T::OnTriggerStay), TriggerCall> ||
                  !std::is_same_v<decltype(&T::OnTriggerExit), TriggerCall>)
        m |= Component::kTriggerCalls;
    return m;
}

class SceneObject final : public Object {
public:
    SceneObject(World& world, std::string name);
    ~SceneObject() override;

    World& world() const { return *world_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    std::string logName() const override { return "'" + name_ + "'"; }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void SetLayer(int l) { layer_ = l; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool on);

    // The scene this object belongs to; -1 once it survives scene loads.
    int sceneId() const { return sceneId_; }
    // Flagged for destruction (it goes at the end of the frame; until then it is still there).
    bool isDestroyed() const { return destroyPending_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        c->SetCallbackMask(CallbackMaskOf<T>());
        T* raw = c.get();
        AttachComponent(std::move(c));
        return raw;
    }
    // Attaches a component made elsewhere (the scene loader); wakes it when the object is active
    // unless deferred (the loader wakes a whole scene at once).
    Component* AttachComponent(std::unique_ptr<Component> c, bool deferWake = false);

    // Each answer is kept until the object's components change: game code asks the same object for
    // the same type every step, and a failed dynamic_cast walks the class tree comparing type names.
    template <class T>
    T* GetComponent() const {
        const std::type_info* key = &typeid(T);
        for (const FoundComponent& f : found_)
            if (f.type == key) return static_cast<T*>(f.component);
        T* t = FindComponent<T>();
        found_.push_back({key, t});
        return t;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->removed_) out.push_back(t);
        return out;
    }
    // Depth first, in child order, this object first. Inactive objects only with includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        return FindBelow<T>(includeInactive);
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        if (includeInactive || activeInHierarchy()) CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (auto* c = t->gameObject().GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class World;
    friend class Transform;
    friend class Component;
    // The walks below start from an object known to be active in the hierarchy (or with
    // includeInactive), so each child needs only its own flag, not a walk up to the root.
    template <class T>
    T* FindComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->removed_) return t;
        return nullptr;
    }
    // A walk over many objects asks each once: it leaves no answers behind.
    template <class T>
    T* FindBelow(bool includeInactive) const {
        if (auto* t = FindComponent<T>()) return t;
        for (Transform* ch : transform_.children()) {
            const SceneObject& o = ch->gameObject();
            if (!includeInactive && !o.activeSelf_) continue;
            if (auto* t = o.FindBelow<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->removed_) out.push_back(t);
        for (Transform* ch : transform_.children()) {
            const SceneObject& o = ch->gameObject();
            if (includeInactive || o.activeSelf_) o.CollectInChildren<T>(out, includeInactive);
        }
    }

    World* world_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool destroyPending_ = false;
    bool destroyed_ = false;  // its components got OnDestroy; freed by the next sweep
    int sceneId_ = 0;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    // GetComponent's answers (a null one too); emptied whenever a component comes or goes.
    struct FoundComponent {
        const std::type_info* type;
        void* component;  // the T* found, as void*
    };
    mutable std::vector<FoundComponent> found_;
    void ForgetFoundComponents() { found_.clear(); }
};

template <class T>
T* Component::GetComponent() const {
    return object_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return object_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
    return object_->GetComponentInParent<T>();
}

}  // namespace eng
