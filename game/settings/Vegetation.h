#pragma once
// Shows the map's vegetation layers up to the player's level (0 none, 1 low, 2 low and medium,
// 3 all). The level is read when the map starts and again whenever the player changes it, so the
// pause menu's choice shows without reloading the map.
#include "engine/core/object.h"

namespace game {

class Vegetation : public eng::Component {
public:
    static constexpr int kDefaultLevel = 3;
    eng::Ref<eng::SceneObject> low, medium, high;

    // The stored level, 0..3 (an edited file's other values are kept within).
    static int StoredLevel();

    void UpdateVegetation();
    void Start() override;
    void Update() override;

    int appliedLevel() const { return applied_; }

    template <class V>
    void Reflect(V& v) {
        v("low", low);
        v("medium", medium);
        v("high", high);
    }

private:
    int applied_ = -1;
};

}  // namespace game
