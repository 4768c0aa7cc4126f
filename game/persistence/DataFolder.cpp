/*
 * Forwards one start-up clean-up to the settings store, the statistics store and the engine's own
 * preferences, in turn.
 */
#include "game/persistence/DataFolder.h"

#include "engine/core/engine_prefs.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"

namespace game {

void ClearInterruptedWrites() {
    FilePrefs::ClearInterruptedWrites();
    StatisticSystem::ClearInterruptedWrites();
    eng::EnginePrefs::ClearInterruptedWrite();
}

}  // namespace game
