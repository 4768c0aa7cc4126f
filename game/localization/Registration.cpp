/*
 * Binds each localization component type to a text name in the component registry, and
 * Lang::SetLanguage to a name that widgets can use. The public function only hands the registry a
 * pointer to the function that does this work.
 */
#include "game/localization/Registration.h"

#include "engine/scene/registry.h"
#include "engine/ui/ui_event.h"
#include "game/localization/Lang.h"
#include "game/localization/LocalizationManager.h"
#include "game/localization/LocalizedDropdown.h"
#include "game/localization/LocalizedFont.h"
#include "game/localization/LocalizedText.h"
#include "game/localization/LocalizedWindow.h"

namespace game {
namespace {

void RegisterModule() {
    // The names are plain texts, so renaming a class in C++ leaves the registered name as it was.
    eng::ComponentRegistry::Register<LocalizationManager>("LocalizationManager");
    eng::ComponentRegistry::Register<Lang>("Lang");
    eng::ComponentRegistry::Register<LocalizedText>("LocalizedText");
    eng::ComponentRegistry::Register<LocalizedDropdown>("LocalizedDropdown");
    eng::ComponentRegistry::Register<LocalizedFont>("LocalizedFont");
    eng::ComponentRegistry::Register<LocalizedWindow>("LocalizedWindow");
    eng::UiMethods::Register<Lang>("Lang", "SetLanguage", &Lang::SetLanguage);
}

}  // namespace

void RegisterLocalizationComponents() {
    eng::ComponentRegistry::AddModule(&RegisterModule);
}

}  // namespace game
