/*
 * Carries key bindings between the settings store and the input layer. Load starts from the
 * defaults and lays the stored keys over them, while Rebind changes the input layer first and then
 * stores what actually changed.
 */
#include "game/settings/KeyBindingStore.h"

#include <set>

#include "engine/core/log.h"
#include "engine/input/key_bindings.h"
#include "game/persistence/FilePrefs.h"

namespace game {

std::string KeyBindingStore::StoreKey(std::string_view action) {
    return "Key_" + std::string(action);
}

void KeyBindingStore::Load() {
    eng::KeyBindings::ResetToDefaults();
    std::set<eng::Key> stored;  // keys already given to an action by the file
    // A copy of the list, because Set changes the bindings while the loop runs.
    const std::vector<eng::KeyBinding> actions = eng::KeyBindings::all();
    for (const eng::KeyBinding& b : actions) {
        const std::string k = StoreKey(b.action);
        if (!FilePrefs::HasKey(k)) continue;
        const std::string name = FilePrefs::GetString(k);
        std::optional<eng::Key> key = eng::KeyFromName(name);
        if (!key || *key == eng::Key::None) {
            eng::Log::Warning("Настройки: неизвестная клавиша \"" + name + "\" для " + b.action +
                              ", оставлена " + eng::KeyName(eng::KeyBindings::Get(b.action)));
            continue;
        }
        // The first action in list order keeps a key that is stored twice; later ones stay on what
        // they have at that moment.
        if (!stored.insert(*key).second) {
            eng::Log::Warning("Настройки: клавиша " + name + " назначена дважды, для " + b.action +
                              " оставлена " + eng::KeyName(eng::KeyBindings::Get(b.action)));
            continue;
        }
        // An action still on its default key that this one takes gets this one's old key.
        eng::KeyBindings::Set(b.action, *key);
    }
}

bool KeyBindingStore::Rebind(std::string_view action, eng::Key key) {
    bool ok = false;
    // Set names the action that lost its key, or returns an empty string. If an action on E takes
    // H from another, the other gets E and both entries are stored; with only one stored, the next
    // Load could not restore the pair as the player left it.
    const std::string swapped = eng::KeyBindings::Set(action, key, &ok);
    if (!ok) return false;
    FilePrefs::SetString(StoreKey(action), eng::KeyName(key));
    if (!swapped.empty())
        FilePrefs::SetString(StoreKey(swapped), eng::KeyName(eng::KeyBindings::Get(swapped)));
    return true;
}

}  // namespace game
