/*
 * Resolves scene-bound calls at the moment a widget's event fires. Registration fills one
 * process-wide table keyed by component type and method name. InvokePersistent picks the argument,
 * walks the target's components, finds an invoker in that table and runs it through GuardedCall,
 * so an exception in a bound method does not stop the event. The invokers built by the Register
 * templates use the Convert overloads to fit the argument to the parameter type. Bindings that
 * cannot be resolved end in a warning that is logged once.
 */
#include "engine/ui/ui_event.h"

#include <map>
#include <set>

#include "engine/core/log.h"

namespace eng {
namespace {

struct MethodKey {
    std::string type, method;
    bool operator<(const MethodKey& o) const { return type != o.type ? type < o.type : method < o.method; }
};

// A function-local static is built on first use, so registrations made from static initializers in
// other source files still find a constructed table.
std::map<MethodKey, UiMethods::Invoker>& Table() {
    static std::map<MethodKey, UiMethods::Invoker> t;
    return t;
}

// A broken binding fires on every click; say so once per binding and event.
void WarnOnce(const std::string& text) {
    // The whole message is the key, so two widgets with the same name, event and failing binding
    // share a single warning.
    static std::set<std::string> said;
    if (said.insert(text).second) Log::Warning(text);
}

UiArgument ArgumentFor(const UiPersistentCall& call, const UiArgument& eventValue) {
    switch (call.mode) {
        case UiArgumentMode::EventValue:
            return eventValue;
        case UiArgumentMode::None:
            return {};
        case UiArgumentMode::Int:
            return call.intArgument;
        case UiArgumentMode::Float:
            return call.floatArgument;
        case UiArgumentMode::String:
            return call.stringArgument;
        case UiArgumentMode::Bool:
            return call.boolArgument;
    }
    // Reached only when mode holds a value outside the enumerators; the call then goes on with no
    // argument.
    return {};
}

// Gives, for example, "UI binding on 'Gear' click -> ?.Close" when the component name is empty;
// with a null source the "on" part is left out.
std::string Describe(const Component* source, const char* eventName, const UiPersistentCall& call) {
    std::string s = "UI binding ";
    if (source) s += "on '" + source->gameObject().name() + "' ";
    s += eventName;
    s += " -> ";
    s += call.component.empty() ? std::string("?") : call.component;
    s += ".";
    s += call.method;
    return s;
}

}  // namespace

// Registering the same pair again replaces the earlier invoker.
void UiMethods::RegisterInvoker(std::string typeName, std::string method, Invoker fn) {
    Table()[{std::move(typeName), std::move(method)}] = std::move(fn);
}

// The pointer goes straight into the map and stays valid while other methods are registered, since
// std::map does not move its nodes.
const UiMethods::Invoker* UiMethods::Find(std::string_view typeName, std::string_view method) {
    auto it = Table().find({std::string(typeName), std::string(method)});
    return it == Table().end() ? nullptr : &it->second;
}

// Numbers and bools convert to int: 2.6 gives 3, true gives 1. Strings and an absent value are
// refused, which the invoker reports by returning false.
bool UiMethods::Convert(const UiArgument& a, int& out) {
    if (auto* i = std::get_if<int>(&a)) return out = *i, true;
    if (auto* f = std::get_if<float>(&a)) return out = mathf::RoundToInt(*f), true;
    if (auto* b = std::get_if<bool>(&a)) return out = *b ? 1 : 0, true;
    return false;
}
bool UiMethods::Convert(const UiArgument& a, float& out) {
    if (auto* f = std::get_if<float>(&a)) return out = *f, true;
    if (auto* i = std::get_if<int>(&a)) return out = static_cast<float>(*i), true;
    return false;
}
// An int counts as true when it is not zero; a float is refused.
bool UiMethods::Convert(const UiArgument& a, bool& out) {
    if (auto* b = std::get_if<bool>(&a)) return out = *b, true;
    if (auto* i = std::get_if<int>(&a)) return out = *i != 0, true;
    return false;
}
bool UiMethods::Convert(const UiArgument& a, std::string& out) {
    if (auto* s = std::get_if<std::string>(&a)) return out = *s, true;
    return false;
}

namespace detail {

void GuardedCall(const Component* source, const char* eventName, const std::function<void()>& fn) {
    // Without a source the current world guards the call; with no world at all, the try block
    // below does the catching and logging.
    if (World* w = source ? &source->world() : World::CurrentOrNull()) {
        w->Guard(source, eventName, fn);
        return;
    }
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Exception(std::string(eventName) + ": " + e.what());
    } catch (...) {
        Log::Exception(std::string(eventName) + ": unknown exception");
    }
}

void InvokePersistent(const Component* source, const char* eventName, const UiPersistentCall& call,
                      const UiArgument& eventValue) {
    SceneObject* target = call.target.get();
    if (!target) {
        WarnOnce(Describe(source, eventName, call) + ": the target object is missing");
        return;
    }
    UiArgument arg = ArgumentFor(call, eventValue);
    // Opening and closing panels is the commonest binding; it targets the object itself.
    if (call.component == "SceneObject") {
        bool on = false;
        // The argument must already hold a bool: this path does not go through Convert, so an int
        // 1 ends in the warning.
        if (call.method == "SetActive" && std::holds_alternative<bool>(arg)) {
            on = std::get<bool>(arg);
            GuardedCall(source, eventName, [&] { target->SetActive(on); });
        } else {
            WarnOnce(Describe(source, eventName, call) + ": SceneObject bindings are SetActive with a bool");
        }
        return;
    }
    // Snapshot: the call may add or remove components of its target.
    std::vector<Ref<Component>> comps;
    for (auto& c : target->components()) comps.emplace_back(c.get());
    for (auto& r : comps) {
        Component* c = r.get();
        if (!c) continue;
        const char* type = c->typeName();
        // An empty component name lets every type through, so the first component whose type has
        // the method registered takes the call.
        if (!call.component.empty() && call.component != type) continue;
        const UiMethods::Invoker* fn = UiMethods::Find(type, call.method);
        if (!fn) continue;
        // Starts as true so that a method that throws, leaving it unassigned, is not also reported
        // as having an unsuitable argument.
        bool suited = true;
        GuardedCall(c, eventName, [&] { suited = (*fn)(*c, arg); });
        if (!suited) WarnOnce(Describe(source, eventName, call) + ": the argument does not suit the method");
        // One binding makes at most one call, even when the argument was refused or a later
        // component has the same method.
        return;
    }
    WarnOnce(Describe(source, eventName, call) + ": no such method on '" + target->name() + "'");
}

}  // namespace detail
}  // namespace eng
