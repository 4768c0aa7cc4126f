#pragma once
// Screens of the main menu and of the pause menu, opened by name.
//
// How to add a screen (settings, livery library, statistics, save window, ...):
//   1. Make its template content/templates/Screens/<Name>.json: one object named <Name> with a
//      RectTransform filling its parent, a `ScreenPanel`, and whatever the screen needs (its own
//      components, widgets, texts with `LocalizedText` keys). A close button calls `ScreenPanel.Close`
//      on the screen's root (its own id in the template: a template cannot name ids outside itself),
//      which closes the screen through the host above it.
//   2. Add one line to MENU_SCREENS or PAUSE_SCREENS in tools/shellscenes/make_shell_scenes.py:
//      ("<Name>", "<localisation key of the button>"). The tool instantiates the template under the
//      host's screen container (hidden) and adds a button that calls `MenuScreens.Open("<Name>")`.
//      Run `python3 tools/shellscenes/make_shell_scenes.py`; commit the template and the written scenes.
//   3. Add the button's key to the six tables in content/Localization (section "Menu screens").
// Opening a screen hides the host's `home` panel (the menu's buttons) and any other screen; closing
// shows `home` again. Shown screens are listed in the state dump ("shell.panels").
#include <string>

#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace game {

// Marks an object whose being shown the state dump reports (screens, menus, the driving interface).
class ScreenPanel : public eng::Component {
public:
    // Bound to a screen's close button: the host above closes it (without a host it just hides).
    void Close();

    template <class V>
    void Reflect(V&) {}
};

class MenuScreens : public eng::Component {
public:
    eng::Ref<eng::SceneObject> container;  // the screens are its children, named as their templates
    eng::Ref<eng::SceneObject> home;       // shown while no screen is open, optional

    // Shows the screen named `name` and hides the others and `home`; an unknown name is logged and
    // changes nothing.
    void Open(const std::string& name);
    // Hides every screen and shows `home`.
    void Close();
    // The open screen's name, "" when none is.
    std::string openScreen() const;

    // The host nearest above `o` (a close button inside a screen finds its host this way).
    static MenuScreens* HostOf(eng::SceneObject* o);

    template <class V>
    void Reflect(V& v) {
        v("container", container);
        v("home", home);
    }
};

}  // namespace game
