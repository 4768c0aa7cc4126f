#pragma once
// The map in the pause menu: one marker per vehicle of the map, where the vehicle stands and turned
// as it heads; the vehicle under control in green and drawn last, the others in red. Under them runs
// the line of the route of the vehicle under control, when the map shows route lines. The markers
// and the line are made each time the map is shown and removed when it is hidden. With `picture` on,
// the map is drawn from above under the markers the first time it is shown, and the scale fits that
// picture.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/ui/MapPicture.h"

namespace game {

class Switcher;

class PauseMap : public eng::Component {
public:
    float mapScale = 1;  // map units per metre: world (x, z) lies at (x, z) * mapScale from the pivot
    eng::Ref<Switcher> switcher;
    std::string trollBlipTemplate = "MapBlip";  // an image whose up shows the heading
    std::vector<eng::Ref<eng::RectTransform>> blips;
    std::vector<eng::Ref<eng::RectTransform>> routeLine;  // the pieces of the current route's line
    eng::Color routeLineColor{0.2f, 0.75f, 1, 1};
    float routeLineWidth = 3;  // map units
    bool picture = false;      // draw the city under the markers
    int pictureSide = 1024;    // pixels along the picture's longer side

    template <class V>
    void Reflect(V& v) {
        v("mapScale", mapScale);
        v("trollBlipTemplate", trollBlipTemplate);
        v("picture", picture);
        v("pictureSide", pictureSide);
    }

    void OnEnable() override;
    void OnDisable() override;
    void LoadMap();
    void ClearMap();

    // Where a world point lies on the map: the anchor (normalised in the map area) and the offset
    // from it in map units. Anything drawn over the map (route lines) places itself with this.
    struct MapPoint {
        eng::Vector2 anchor, position;
    };
    MapPoint WorldToMap(eng::Vector3 world) const;
    // The picture under the markers, once drawn (an invalid frame and no image before or without).
    const MapPictureFrame& pictureFrame() const { return picture_.frame; }
    eng::Image* pictureImage() const { return pictureImage_.get(); }

private:
    void EnsurePicture();
    void DrawRouteLine();
    MapPicture picture_;
    eng::Ref<eng::Image> pictureImage_;
};

}  // namespace game
