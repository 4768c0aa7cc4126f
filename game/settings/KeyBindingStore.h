#pragma once
// The player's keyboard bindings in the settings store: "Key_" + action holds the key's name
// ("Key_Doors" = "E"). Loaded into the input layer when a scene wakes; a rebind is stored at once.
#include <string>
#include <string_view>

#include "engine/input/input.h"

namespace game {

class KeyBindingStore {
public:
    static std::string StoreKey(std::string_view action);
    // Applies every stored binding over the defaults. A stored name that is no key, or an action
    // bound twice, is logged and the default kept; nothing is written.
    static void Load();
    // Binds and stores the action and, when it gave its key away, the action that took its old one.
    static bool Rebind(std::string_view action, eng::Key key);
};

}  // namespace game
