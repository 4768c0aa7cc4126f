#include "game/ui/MapPicture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture.h"

namespace game {
namespace {

// Whether a renderer moves with a simulated body (a vehicle, a towed trailer, a loose box).
bool Moves(const eng::Component& r) {
    const eng::Rigidbody* b = r.GetComponentInParent<eng::Rigidbody>();
    return b && !b->isKinematic();
}

struct Box {
    float minX = std::numeric_limits<float>::max(), minZ = minX, minY = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxZ = maxX, maxY = maxX;
    bool empty() const { return minX > maxX; }
    void Add(eng::Vector3 p) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
    }
};

Box StillBox(eng::World& world) {
    Box box;
    for (eng::MeshRenderer* r : world.FindObjectsOfType<eng::MeshRenderer>()) {
        if (!r->enabled() || Moves(*r)) continue;
        const eng::MeshFilter* f = r->GetComponent<eng::MeshFilter>();
        const eng::Mesh* m = f ? f->mesh() : nullptr;
        if (!m || m->vertices().empty()) continue;
        const eng::MeshBounds& b = m->bounds();
        const eng::Transform& t = r->transform();
        for (int i = 0; i < 8; ++i)
            box.Add(t.TransformPoint(
                {i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z}));
    }
    return box;
}

}  // namespace

MapPictureFrame StillSceneFrame(eng::World& world, float margin) {
    const Box b = StillBox(world);
    if (b.empty()) return {};
    return {{(b.minX + b.maxX) / 2, (b.minZ + b.maxZ) / 2},
            {b.maxX - b.minX + 2 * margin, b.maxZ - b.minZ + 2 * margin}};
}

MapPictureFrame FitFrameToAspect(MapPictureFrame frame, float aspect) {
    if (!frame.valid() || !(aspect > 0)) return frame;
    if (frame.size.x / frame.size.y < aspect)
        frame.size.x = frame.size.y * aspect;
    else
        frame.size.y = frame.size.x / aspect;
    return frame;
}

MapPicture RenderMapPicture(eng::World& world, int longSide) {
    MapPicture out;
    const Box box = StillBox(world);
    if (box.empty()) return out;
    const MapPictureFrame loose = StillSceneFrame(world, 20);
    // Whole pixels on the shorter side, then the frame widened to their exact aspect.
    longSide = std::clamp(longSide, 16, 4096);
    const bool wide = loose.size.x >= loose.size.y;
    const float ratio = wide ? loose.size.y / loose.size.x : loose.size.x / loose.size.y;
    const int shortSide = std::max(16, static_cast<int>(std::lround(static_cast<float>(longSide) * ratio)));
    const int w = wide ? longSide : shortSide, h = wide ? shortSide : longSide;
    out.frame = FitFrameToAspect(loose, static_cast<float>(w) / static_cast<float>(h));
    out.texture = std::make_shared<eng::RenderTexture>(w, h);

    // What moves stays out of the picture: switched off for the one render, then back as it was.
    std::vector<eng::Component*> hidden;
    for (eng::RenderComponent* r : world.FindObjectsOfType<eng::RenderComponent>())
        if (r->enabled() && Moves(*r)) r->SetEnabled(false), hidden.push_back(r);

    eng::SceneObject* o = world.CreateObject("MapPictureCamera");
    // Looking straight down with the world's +z up the picture and +x to the right, as the markers
    // are laid out.
    const float top = box.maxY + 50;
    o->transform().SetPositionAndRotation({out.frame.centre.x, top, out.frame.centre.y},
                                          eng::Quaternion::Euler({90, 0, 0}));
    auto* cam = o->AddComponent<eng::Camera>();
    cam->SetEnabled(false);  // drawn once by hand, never by the frame loop
    cam->orthographic = true;
    cam->orthographicSize = out.frame.size.y / 2;
    cam->nearClipPlane = 1;
    cam->farClipPlane = top - box.minY + 50;
    cam->clearFlags = eng::CameraClearFlags::SolidColor;
    cam->backgroundColor = {0.32f, 0.36f, 0.3f, 1};
    cam->targetTexture = out.texture;
    // Fog measures distance from the camera: from high above it would veil the whole city.
    eng::RenderSettings& lighting = eng::RenderSettings::Current();
    const bool fog = lighting.fog;
    lighting.fog = false;
    cam->Render();
    lighting.fog = fog;
    world.DestroyImmediate(o);
    for (eng::Component* c : hidden) c->SetEnabled(true);
    return out;
}

}  // namespace game
