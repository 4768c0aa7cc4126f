#include "game/settings/StartSettings.h"

#include "game/persistence/FilePrefs.h"

namespace game {

void StartSettings::WriteMissingDefaults() {
    if (!FilePrefs::HasKey("RenderDistance")) FilePrefs::SetInt("RenderDistance", kRenderDistance);
    if (!FilePrefs::HasKey("FOV")) FilePrefs::SetInt("FOV", kFov);
    if (!FilePrefs::HasKey("Sensitivity")) FilePrefs::SetInt("Sensitivity", kSensitivity);
}

}  // namespace game
