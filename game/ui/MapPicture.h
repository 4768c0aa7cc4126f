#pragma once
// The picture under the pause map: the map seen from straight above, drawn once by the game's own
// renderer into a texture when the map is first shown. Drawing it from the loaded scene keeps it
// true to whatever the map builder made, with nothing to regenerate when the city changes. What
// moves (vehicles, anything on a dynamic body) is left out, the markers show that.
#include <memory>

#include "engine/math/math.h"

namespace eng {
class World;
class RenderTexture;
}  // namespace eng

namespace game {

struct MapPictureFrame {
    eng::Vector2 centre;  // world (x, z) at the middle of the picture
    eng::Vector2 size;    // metres the picture covers along x and z (same aspect as the texture)
    bool valid() const { return size.x > 0 && size.y > 0; }
};

// The ground-plane box of every enabled renderer that stands still, widened by `margin` metres on
// each side; an empty frame when nothing stands.
MapPictureFrame StillSceneFrame(eng::World& world, float margin);

// Widens the shorter side of a frame so that it has the aspect width / height of a picture.
MapPictureFrame FitFrameToAspect(MapPictureFrame frame, float aspect);

struct MapPicture {
    MapPictureFrame frame;
    std::shared_ptr<eng::RenderTexture> texture;  // null when nothing stands (headless: never drawn)
};

// Draws the still part of the map from above into a texture whose longer side is `longSide`
// pixels. Headless the texture exists and the render is counted, without pixels.
MapPicture RenderMapPicture(eng::World& world, int longSide);

}  // namespace game
