#pragma once
// The map in the pause menu: one marker per vehicle of the map, where the vehicle stands and turned
// as it heads; the vehicle under control in green and drawn last, the others in red. The markers
// are made each time the map is shown and removed when it is hidden.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/rect_transform.h"

namespace game {

class Switcher;

class PauseMap : public eng::Component {
public:
    float mapScale = 1;  // map units per metre: world (x, z) lies at (x, z) * mapScale from the pivot
    eng::Ref<Switcher> switcher;
    std::string trollBlipTemplate = "MapBlip";  // an image whose up shows the heading
    std::vector<eng::Ref<eng::RectTransform>> blips;

    template <class V>
    void Reflect(V& v) {
        v("mapScale", mapScale);
        v("trollBlipTemplate", trollBlipTemplate);
    }

    void OnEnable() override;
    void OnDisable() override;
    void LoadMap();
    void ClearMap();
};

}  // namespace game
