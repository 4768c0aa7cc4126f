// Registers the scene flow, the pause menu and the menu screens with the scene files and the
// widgets' method bindings.
#include "engine/audio/audio_source.h"
#include "engine/render/camera.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"
#include "engine/video/video_player.h"
#include "game/shell/MenuExtras.h"
#include "game/shell/MenuScreens.h"
#include "game/shell/PauseMenu.h"
#include "game/shell/SceneFlow.h"
#include "game/shell/StartUp.h"

namespace game {
namespace {

// Ties C++ types and methods to the strings that scene files and widgets look them up by. A class
// can be renamed in code as long as its string stays; changing a string cuts off the scenes that
// use it.
void RegisterShellModule() {
    using eng::ComponentRegistry;
    using eng::UiMethods;
    ComponentRegistry::Register<Scenes>("Scenes");
    ComponentRegistry::Register<SingleMapDescription>("SingleMapDescription");
    ComponentRegistry::Register<ExitButton>("ExitButton");
    ComponentRegistry::Register<MapProperties>("MapProperties");
    ComponentRegistry::Register<PauseMenu>("PauseMenu");
    ComponentRegistry::Register<MenuScreens>("MenuScreens");
    ComponentRegistry::Register<ScreenPanel>("ScreenPanel");
    ComponentRegistry::Register<FirstStart>("FirstStart");
    ComponentRegistry::Register<StartupManager>("StartupManager");
    // The one engine type in this list. StartupManager also adds a player itself when the intro
    // starts.
    ComponentRegistry::Register<eng::VideoPlayer>("VideoPlayer");
    // A binding is keyed by component name and method name together: ExitGame and Close each
    // appear under two components, so the method name alone would be ambiguous. The component name
    // repeats the string registered above.
    UiMethods::Register<Scenes>("Scenes", "NextScene", &Scenes::NextScene);
    UiMethods::Register<SingleMapDescription>("SingleMapDescription", "SelectMap",
                                              &SingleMapDescription::SelectMap);
    // Unlike the button methods, this one takes an int, the row chosen in the list.
    UiMethods::Register<SingleMapDescription>("SingleMapDescription", "OnDropdownValueChanged",
                                              &SingleMapDescription::OnDropdownValueChanged);
    UiMethods::Register<ExitButton>("ExitButton", "ExitGame", &ExitButton::ExitGame);
    UiMethods::Register<PauseMenu>("PauseMenu", "Pause", &PauseMenu::Pause);
    UiMethods::Register<PauseMenu>("PauseMenu", "Resume", &PauseMenu::Resume);
    UiMethods::Register<PauseMenu>("PauseMenu", "RestartScene", &PauseMenu::RestartScene);
    UiMethods::Register<PauseMenu>("PauseMenu", "ExitGame", &PauseMenu::ExitGame);
    UiMethods::Register<MenuScreens>("MenuScreens", "Open", &MenuScreens::Open);
    UiMethods::Register<MenuScreens>("MenuScreens", "Close", &MenuScreens::Close);
    UiMethods::Register<ScreenPanel>("ScreenPanel", "Close", &ScreenPanel::Close);
    UiMethods::Register<StartupManager>("StartupManager", "Skip", &StartupManager::Skip);
}

}  // namespace

// The module function is handed over by address instead of being called, so the registry decides
// when it runs. A repeated call passes the same address again.
void RegisterShellComponents() {
    eng::ComponentRegistry::AddModule(&RegisterShellModule);
    RegisterMenuExtras();
}

}  // namespace game
