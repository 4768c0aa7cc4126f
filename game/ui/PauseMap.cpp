#include "game/ui/PauseMap.h"

#include "engine/core/world.h"
#include "engine/scene/scene_file.h"
#include "engine/ui/graphic.h"
#include "game/cameras/Switcher.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void PauseMap::OnEnable() {
    if (!switcher) switcher = world().FindObjectOfType<Switcher>();
    LoadMap();
}

void PauseMap::OnDisable() {
    ClearMap();
}

void PauseMap::LoadMap() {
    ClearMap();
    Switcher* s = switcher.get();
    if (!s) return;
    // The vehicle under control goes last, so its marker lies on top of any other.
    std::vector<Trolleybus*> order;
    Trolleybus* controlled = nullptr;
    for (auto& r : s->trolls) {
        Trolleybus* t = r.get();
        if (!t) continue;
        if (t->activeControl)
            controlled = t;
        else
            order.push_back(t);
    }
    if (controlled) order.push_back(controlled);
    const eng::Template* blip = eng::Templates::Get(trollBlipTemplate);
    if (!blip) return;
    eng::RectTransform* area = GetComponent<eng::RectTransform>();
    for (Trolleybus* t : order) {
        eng::Transform* root = t->thisTrollRoot ? &t->thisTrollRoot->transform() : &t->transform();
        eng::SceneObject* o = eng::Instantiate(*blip, &transform());
        if (!o) continue;
        eng::RectTransform& r = eng::EnsureRectTransform(*o);
        // Placed from the map's pivot, whatever the template's anchors were.
        if (area) r.anchorMin = r.anchorMax = area->pivot;
        const eng::Vector3 p = root->position();
        r.anchoredPosition = {p.x * mapScale, p.z * mapScale};
        o->transform().SetLocalEulerAngles({0, 0, -root->eulerAngles().y});
        const eng::Color c = t == controlled ? eng::Color{0, 1, 0, 1} : eng::Color{1, 0, 0, 1};
        for (eng::Image* i : o->GetComponentsInChildren<eng::Image>(true)) i->color = c;
        blips.emplace_back(&r);
    }
}

void PauseMap::ClearMap() {
    for (auto& b : blips)
        if (eng::RectTransform* r = b.get()) world().Destroy(&r->gameObject());
    blips.clear();
}

}  // namespace game
