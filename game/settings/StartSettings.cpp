/*
 * Stores a default for each missing camera setting and loads the keyboard bindings when the scene
 * wakes.
 */
#include "game/settings/StartSettings.h"

#include "game/persistence/FilePrefs.h"
#include "game/settings/KeyBindingStore.h"

namespace game {

// Each key is checked separately, so values already stored are kept.
void StartSettings::WriteMissingDefaults() {
    if (!FilePrefs::HasKey("RenderDistance")) FilePrefs::SetInt("RenderDistance", kRenderDistance);
    if (!FilePrefs::HasKey("FOV")) FilePrefs::SetInt("FOV", kFov);
    if (!FilePrefs::HasKey("Sensitivity")) FilePrefs::SetInt("Sensitivity", kSensitivity);
}

void StartSettings::Awake() {
    WriteMissingDefaults();
    KeyBindingStore::Load();
}

}  // namespace game
