#pragma once

namespace game {

// Registers the localisation components with the scene component registry, and Lang.SetLanguage
// with the widgets' method bindings. Runs once however often it is called.
void RegisterLocalizationComponents();

}  // namespace game
