/*
 * Holds one table of actions with their current and default keys, which every method reaches
 * through the same accessor. Lookups search it by exact action name. Set changes current keys in
 * place, while a reset rebuilds the whole table.
 */
#include "engine/input/key_bindings.h"

#include <algorithm>

namespace eng {
namespace {

std::vector<KeyBinding> Defaults() {
    const std::pair<const char*, Key> table[] = {
        {"Throttle", Key::W},
        {"Reverse", Key::S},
        {"SteerLeft", Key::A},
        {"SteerRight", Key::D},
        {"Brake", Key::Space},
        {"EmergencyBrake", Key::B},
        {"Poles", Key::T},
        {"Doors", Key::Q},
        {"View", Key::C},
        {"Driver", Key::M},
        {"Horn", Key::H},
        {"LeftBlinker", Key::Alpha1},
        {"RightBlinker", Key::Alpha2},
        {"Hazard", Key::Alpha3},
        {"Towing", Key::Y},
        {"Pause", Key::Escape},
    };
    std::vector<KeyBinding> out;
    // The same key goes in twice, as the current and the default one. The keys listed above are
    // all different, which Set relies on to keep them unique.
    for (auto& [action, key] : table) out.push_back({action, key, key});
    return out;
}

std::vector<KeyBinding>& Table() {
    // Built on first use, so it is ready whenever the first caller asks.
    static std::vector<KeyBinding> t = Defaults();
    return t;
}

KeyBinding* Find(std::string_view action) {
    auto& t = Table();
    auto it = std::find_if(t.begin(), t.end(), [&](const KeyBinding& b) { return b.action == action; });
    return it == t.end() ? nullptr : &*it;
}

}  // namespace

const std::vector<KeyBinding>& KeyBindings::all() {
    return Table();
}

bool KeyBindings::IsAction(std::string_view action) {
    return Find(action) != nullptr;
}

Key KeyBindings::Get(std::string_view action) {
    const KeyBinding* b = Find(action);
    return b ? b->key : Key::None;
}

Key KeyBindings::Default(std::string_view action) {
    const KeyBinding* b = Find(action);
    return b ? b->defaultKey : Key::None;
}

std::string KeyBindings::Set(std::string_view action, Key key, bool* ok) {
    KeyBinding* b = Find(action);
    const bool valid = b && key != Key::None && key != Key::Count;
    if (ok) *ok = valid;
    if (!valid) return {};
    std::string swapped;
    // With Horn on H and Doors on Q, setting Horn to Q gives Doors H and returns "Doors". Binding
    // an action to the key it already has changes nothing and still succeeds.
    for (KeyBinding& other : Table())
        if (&other != b && other.key == key) {
            // Must run before the assignment after the loop, while the action still holds its old
            // key.
            other.key = b->key;
            swapped = other.action;
        }
    b->key = key;
    return swapped;
}

void KeyBindings::ResetToDefaults() {
    Table() = Defaults();
}

}  // namespace eng
