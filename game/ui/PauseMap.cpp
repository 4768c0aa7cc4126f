/*
 * Builds the map's contents as child objects whenever the component is enabled and removes the
 * markers and route pieces when it is disabled. `LoadMap` sets the order: old pieces out, picture,
 * route line, markers. The picture has to come first because it also sets `mapScale` and the frame
 * that `WorldToMap` uses to place everything else.
 */
#include "game/ui/PauseMap.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/scene_file.h"
#include "engine/ui/graphic.h"
#include "game/cameras/Switcher.h"
#include "game/stops/RoutesMenu.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void PauseMap::OnEnable() {
    if (!switcher) switcher = world().FindObjectOfType<Switcher>();
    LoadMap();
}

void PauseMap::OnDisable() {
    ClearMap();
}

void PauseMap::EnsurePicture() {
    // A valid frame means the picture is already there, so it is drawn once and outlives
    // `ClearMap`. If the render gave no frame, the next `LoadMap` tries again.
    if (!picture || picture_.frame.valid()) return;
    eng::RectTransform* area = GetComponent<eng::RectTransform>();
    if (!area) return;
    picture_ = RenderMapPicture(world(), pictureSide);
    if (!picture_.frame.valid()) return;
    const eng::Rect a = area->rect();
    // The smaller ratio lets the whole picture fit. An 800 x 600 area and a 1000 x 500 m frame
    // give min(0.8, 1.2) = 0.8, so the picture becomes 800 x 400. This replaces any `mapScale`
    // loaded with the scene.
    mapScale = std::min(a.width / picture_.frame.size.x, a.height / picture_.frame.size.y);
    // Made before any marker, so every marker lies over it.
    eng::SceneObject* o = world().CreateObject("Picture", &transform());
    eng::RectTransform& r = eng::EnsureRectTransform(*o);
    r.anchorMin = r.anchorMax = r.pivot = {0.5f, 0.5f};
    r.anchoredPosition = {};
    r.sizeDelta = {picture_.frame.size.x * mapScale, picture_.frame.size.y * mapScale};
    auto* image = o->AddComponent<eng::Image>();
    image->texture = picture_.texture.get();
    image->raycastTarget = false;
    pictureImage_ = image;
}

// With a picture, offsets count from the frame's centre: centre (100, 50) and scale 0.8 put world
// x 200, z 0 at (80, -40). Without one, the world origin lies on the area's pivot.
PauseMap::MapPoint PauseMap::WorldToMap(eng::Vector3 p) const {
    if (picture_.frame.valid())
        return {{0.5f, 0.5f},
                {(p.x - picture_.frame.centre.x) * mapScale, (p.z - picture_.frame.centre.y) * mapScale}};
    const eng::RectTransform* area = GetComponent<eng::RectTransform>();
    return {area ? area->pivot : eng::Vector2{0.5f, 0.5f}, {p.x * mapScale, p.z * mapScale}};
}

void PauseMap::LoadMap() {
    ClearMap();
    EnsurePicture();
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
    // Drawn before the markers so that they lie over it, and before the template lookup, so a
    // missing template costs only the markers.
    DrawRouteLine();
    eng::Result<const eng::Template*> found = eng::Templates::Get(trollBlipTemplate);
    if (!found) {
        eng::Log::Error("pause map: " + found.error());
        return;
    }
    const eng::Template* blip = found.value();
    for (Trolleybus* t : order) {
        eng::Transform* root = t->thisTrollRoot ? &t->thisTrollRoot->transform() : &t->transform();
        eng::SceneObject* o = eng::Instantiate(*blip, &transform());
        if (!o) continue;
        eng::RectTransform& r = eng::EnsureRectTransform(*o);
        // Placed from the map's own anchor, whatever the template's anchors were.
        const MapPoint at = WorldToMap(root->position());
        r.anchorMin = r.anchorMax = at.anchor;
        r.anchoredPosition = at.position;
        // Yaw grows clockwise seen from above, while a positive z angle turns counterclockwise on
        // the map, hence the minus: a vehicle heading along +x has yaw 90 and gets -90, so its
        // marker points right.
        o->transform().SetLocalEulerAngles({0, 0, -root->eulerAngles().y});
        const eng::Color c = t == controlled ? eng::Color{0, 1, 0, 1} : eng::Color{1, 0, 0, 1};
        for (eng::Image* i : o->GetComponentsInChildren<eng::Image>(true)) i->color = c;
        blips.emplace_back(&r);
    }
}

// The route's line as straight pieces between its points, a piece every few points so that a long
// route stays a few hundred pieces.
void PauseMap::DrawRouteLine() {
    NavigationLines* nav = world().FindObjectOfType<NavigationLines>();
    RouteLine* line = nav ? nav->shownLine() : nullptr;
    if (!line) return;
    std::vector<eng::Vector3> points;
    for (auto& w : line->route)
        if (Waypoint* p = w.get()) points.push_back(p->position());
    if (points.size() < 2) return;
    points.push_back(points.front());  // a route is a loop
    // Keeps the line to 150 pieces at most: 149 points give step 1 and 148 pieces, 601 points give
    // step 5 and 120 pieces.
    const size_t step = points.size() / 150 + 1;
    for (size_t i = 0; i + 1 < points.size(); i += step) {
        const MapPoint a = WorldToMap(points[i]);
        // The last piece may be shorter than a full step; the clamp ends it on the repeated first
        // point, which closes the loop.
        const MapPoint b = WorldToMap(points[std::min(i + step, points.size() - 1)]);
        const eng::Vector2 d = b.position - a.position;
        eng::SceneObject* o = world().CreateObject("Route line", &transform());
        eng::RectTransform& r = eng::EnsureRectTransform(*o);
        r.anchorMin = r.anchorMax = a.anchor;
        r.pivot = {0.5f, 0.5f};
        r.anchoredPosition = (a.position + b.position) * 0.5f;
        // The extra half width makes neighbouring pieces overlap at the bends. For d = (30, 40)
        // and width 3 the length is 50 + 1.5 = 51.5, and the angle below is about 53 degrees.
        r.sizeDelta = {std::sqrt(d.x * d.x + d.y * d.y) + routeLineWidth * 0.5f, routeLineWidth};
        o->transform().SetLocalEulerAngles({0, 0, std::atan2(d.y, d.x) * 57.29578f});
        eng::Image* image = o->AddComponent<eng::Image>();
        image->color = routeLineColor;
        image->raycastTarget = false;
        routeLine.emplace_back(&r);
    }
}

// Also run at the start of `LoadMap`, so loading twice leaves no duplicates. References whose
// object is already gone are skipped.
void PauseMap::ClearMap() {
    for (auto* list : {&blips, &routeLine}) {
        for (auto& b : *list)
            if (eng::RectTransform* r = b.get()) world().Destroy(&r->gameObject());
        list->clear();
    }
}

}  // namespace game
