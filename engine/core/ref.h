#pragma once
// Checked references between scene objects and components.
//
// A Ref<T> reads as none once its target has been destroyed (destruction takes effect at the end of
// the frame). Dereferencing none throws NullReferenceError; the engine catches it around every
// callback, task step, trigger and event, logs it as an exception record and carries on, so a
// missing reference in a scene file never takes the game down.
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace eng {

class NullReferenceError : public std::runtime_error {
public:
    explicit NullReferenceError(const std::string& what) : std::runtime_error(what) {}
};

// Shared with every Ref to an object; expires when the object is deleted.
struct LifeToken {};

class World;

class Object {
public:
    Object() : life_(std::make_shared<LifeToken>()) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    const std::shared_ptr<LifeToken>& lifeToken() const { return life_; }
    // How logs and exception records name this object: the class name by default; scene objects
    // give "'name'", components "Type on 'name'".
    virtual std::string logName() const;

private:
    friend class World;
    // Makes every Ref to this object read as none now, before its memory goes (the world frees
    // destroyed objects only once no callback can still be running on them).
    void ExpireRefs() { life_.reset(); }
    std::shared_ptr<LifeToken> life_;
};

[[noreturn]] void ThrowNullReference(const std::type_info& type);

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) life_ = static_cast<const Object*>(p)->lifeToken();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : ptr_(o.get()) {
        if (ptr_) life_ = static_cast<const Object*>(ptr_)->lifeToken();
    }

    // The target, or nullptr when none was set or it has been destroyed.
    T* get() const { return (ptr_ && !life_.expired()) ? ptr_ : nullptr; }
    T& operator*() const { return deref(); }
    T* operator->() const { return &deref(); }
    explicit operator bool() const { return get() != nullptr; }
    bool alive() const { return get() != nullptr; }

    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

private:
    T& deref() const {
        T* p = get();
        if (!p) ThrowNullReference(typeid(T));
        return *p;
    }
    T* ptr_ = nullptr;
    std::weak_ptr<LifeToken> life_;
};

}  // namespace eng
