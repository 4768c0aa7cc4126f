#include "game/settings/Vegetation.h"

#include <algorithm>

#include "game/persistence/FilePrefs.h"

namespace game {

int Vegetation::StoredLevel() {
    // Absent means the player never chose: everything, as the settings menu would write first (a
    // fresh game that starts straight in a map is not treeless).
    return std::clamp(FilePrefs::GetInt("DisableVegetation", kDefaultLevel), 0, 3);
}

void Vegetation::UpdateVegetation() {
    const int level = StoredLevel();
    auto show = [](eng::SceneObject* o, bool on) {
        if (o && o->activeSelf() != on) o->SetActive(on);
    };
    show(low.get(), level > 0);
    show(medium.get(), level > 1);
    show(high.get(), level > 2);
    applied_ = level;
}

void Vegetation::Start() {
    UpdateVegetation();
}

void Vegetation::Update() {
    // A lookup in the in-memory store; the layers change only when the level does.
    if (StoredLevel() != applied_) UpdateVegetation();
}

}  // namespace game
