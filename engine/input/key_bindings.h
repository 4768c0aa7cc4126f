#pragma once
// The keyboard keys of the player's actions. Game code asks for an action's key
// (Input::GetKeyDown(KeyBindings::Get("Doors"))) instead of naming a key, so the player can bind
// another one. The arrow keys always steer and drive besides the bound keys of "SteerLeft",
// "SteerRight", "Throttle" and "Reverse".
//
// Process-wide, like a keyboard layout: the bindings survive scene loads. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input.h"

namespace eng {

struct KeyBinding {
    std::string action;
    Key key;
    Key defaultKey;
};

class KeyBindings {
public:
    // Every action, in the order a controls screen lists them.
    static const std::vector<KeyBinding>& all();
    static bool IsAction(std::string_view action);
    // The bound key; Key::None for an unknown action.
    static Key Get(std::string_view action);
    static Key Default(std::string_view action);
    // Binds `key` to `action`. An action that had that key takes the action's old key instead, so
    // two actions never share a key. Returns the action that was swapped (empty when none), or
    // false through `ok` for an unknown action or a key that cannot be bound (None, Count).
    static std::string Set(std::string_view action, Key key, bool* ok = nullptr);
    static void ResetToDefaults();
};

}  // namespace eng
