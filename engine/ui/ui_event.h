#pragma once
// Widget events: listeners added in code, plus calls bound in scene files ("on click, call
// WindowsUI.Close on object X", "on change, call Settings.SetVolume with the slider's value").
//
// A bound call names a component type and a method registered in UiMethods; it is looked up when
// the event fires, so a binding to a missing object or method is logged and skipped.
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/world.h"

namespace eng {

// The value an event passes on, or a constant from the scene file.
using UiArgument = std::variant<std::monostate, int, float, bool, std::string>;

// How a bound call gets its argument.
enum class UiArgumentMode {
    EventValue,  // the event's own value (a slider's float, a toggle's bool, a drop-down's int), if any
    None,        // no argument
    Int,
    Float,
    String,
    Bool,
};

struct UiPersistentCall {
    Ref<SceneObject> target;
    // Type name; empty = the first component of target that has the method; "SceneObject" = the
    // object itself (method "SetActive" with a bool: opening and closing panels).
    std::string component;
    std::string method;
    UiArgumentMode mode = UiArgumentMode::EventValue;
    int intArgument = 0;
    float floatArgument = 0;
    std::string stringArgument;
    bool boolArgument = false;

    template <class V>
    void Reflect(V& v) {
        v("target", target);
        v("component", component);
        v("method", method);
        v("mode", mode);
        v("intArgument", intArgument);
        v("floatArgument", floatArgument);
        v("stringArgument", stringArgument);
        v("boolArgument", boolArgument);
    }
};

// Methods that scene files may bind to, by component type name and method name.
class UiMethods {
public:
    // Returns false when the argument does not suit the method (the call is then skipped and logged).
    using Invoker = std::function<bool(Component&, const UiArgument&)>;

    static void RegisterInvoker(std::string typeName, std::string method, Invoker fn);
    static const Invoker* Find(std::string_view typeName, std::string_view method);

    // UiMethods::Register<WindowsUI>("WindowsUI", "Close", &WindowsUI::Close);
    // Methods may take nothing, or one int, float, bool or string.
    template <class T, class R>
    static void Register(std::string typeName, std::string method, R (T::*fn)()) {
        RegisterInvoker(std::move(typeName), std::move(method), [fn](Component& c, const UiArgument&) {
            auto* t = dynamic_cast<T*>(&c);
            if (!t) return false;
            (t->*fn)();
            return true;
        });
    }
    template <class T, class R, class A>
    static void Register(std::string typeName, std::string method, R (T::*fn)(A)) {
        RegisterInvoker(std::move(typeName), std::move(method), [fn](Component& c, const UiArgument& arg) {
            auto* t = dynamic_cast<T*>(&c);
            std::remove_cvref_t<A> value{};
            if (!t || !Convert(arg, value)) return false;
            (t->*fn)(value);
            return true;
        });
    }

private:
    static bool Convert(const UiArgument& a, int& out);
    static bool Convert(const UiArgument& a, float& out);
    static bool Convert(const UiArgument& a, bool& out);
    static bool Convert(const UiArgument& a, std::string& out);
};

namespace detail {
// Runs the bound call; logs (as an exception record when the method throws) and goes on.
void InvokePersistent(const Component* source, const char* eventName, const UiPersistentCall& call,
                      const UiArgument& eventValue);
void GuardedCall(const Component* source, const char* eventName, const std::function<void()>& fn);

inline UiArgument ToArgument() {
    return {};
}
inline UiArgument ToArgument(int v) {
    return v;
}
inline UiArgument ToArgument(float v) {
    return v;
}
inline UiArgument ToArgument(bool v) {
    return v;
}
inline UiArgument ToArgument(const std::string& v) {
    return v;
}
template <class T>
UiArgument ToArgument(const T&) {
    return {};  // values scene bindings cannot take (a scroll position) are not passed on
}
}  // namespace detail

using UiListenerId = int;

template <class... Args>
class UiEvent {
public:
    using Listener = std::function<void(Args...)>;

    UiListenerId AddListener(Listener fn) {
        listeners_.push_back({++nextId_, std::move(fn)});
        return nextId_;
    }
    void RemoveListener(UiListenerId id) {
        std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }

    // Scene-bound calls first, then code listeners, each guarded on its own: one that throws is
    // logged and the next one still runs. `source` names the widget in the log.
    void Invoke(const Component* source, const char* eventName, Args... args) {
        UiArgument value = detail::ToArgument(args...);
        auto calls = persistentCalls;  // a call may rebind the event
        for (const auto& pc : calls) detail::InvokePersistent(source, eventName, pc, value);
        auto snapshot = listeners_;
        for (auto& e : snapshot) detail::GuardedCall(source, eventName, [&] { e.fn(args...); });
    }

    std::vector<UiPersistentCall> persistentCalls;

    template <class V>
    void Reflect(V& v) {
        v("calls", persistentCalls);
    }

private:
    struct Entry {
        UiListenerId id;
        Listener fn;
    };
    std::vector<Entry> listeners_;
    UiListenerId nextId_ = 0;
};

}  // namespace eng
