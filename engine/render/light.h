#pragma once
// The sun and the scene-wide lighting. The renderer lights with one directional light (the brightest
// enabled one) plus the ambient colour; other lights are kept but not drawn.
#include <memory>

#include "engine/core/object.h"
#include "engine/render/material.h"
#include "engine/scene/reflect.h"

namespace eng {

enum class LightType { Directional, Point, Spot };
enum class LightShadows { None, Hard, Soft };
template <>
struct EnumNames<LightType> {
    static constexpr const char* names[] = {"Directional", "Point", "Spot"};
};
template <>
struct EnumNames<LightShadows> {
    static constexpr const char* names[] = {"None", "Hard", "Soft"};
};

class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color{1, 0.96f, 0.88f, 1};
    float intensity = 1;
    LightShadows shadows = LightShadows::Soft;
    float shadowStrength = 0.8f;
    float range = 10;  // point and spot lights

    template <class V>
    void Reflect(V& v) {
        v("lightType", type);  // "type" names the component in scene files
        v("color", color);
        v("intensity", intensity);
        v("shadows", shadows);
        v("shadowStrength", shadowStrength);
        v("range", range);
    }
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

// Lighting of the current world's scene.
struct RenderSettings {
    Color ambientLight{0.42f, 0.45f, 0.50f, 1};
    // "Skybox/Procedural" by default; its "_Rotation" turns the sky.
    std::shared_ptr<Material> skybox;
    bool fog = false;
    Color fogColor{0.7f, 0.75f, 0.8f, 1};
    float fogStartDistance = 300, fogEndDistance = 1000;

    // The settings of World::Current().
    static RenderSettings& Current();
};

// Scene data for the settings above; applied when enabled.
class SceneLighting : public Component {
public:
    Color ambientLight{0.42f, 0.45f, 0.50f, 1};
    bool fog = false;
    Color fogColor{0.7f, 0.75f, 0.8f, 1};
    float fogStartDistance = 300, fogEndDistance = 1000;

    template <class V>
    void Reflect(V& v) {
        v("ambientLight", ambientLight);
        v("fog", fog);
        v("fogColor", fogColor);
        v("fogStartDistance", fogStartDistance);
        v("fogEndDistance", fogEndDistance);
    }
    void OnEnable() override;
};

// A sky. On a camera's object it is that camera's sky; anywhere else it becomes the scene's sky
// (RenderSettings::skybox) while enabled.
class Skybox : public Component {
public:
    std::shared_ptr<Material> material;

    // Scene data for a sky made when the component wakes (unless `material` is set by then).
    Color topColor{0.36f, 0.56f, 0.86f, 1};
    Color horizonColor{0.78f, 0.85f, 0.93f, 1};
    Color groundColor{0.38f, 0.37f, 0.35f, 1};
    float rotation = 0;
    float exposure = 1;
    float sunSize = 0.04f;
    std::string texture;  // a latitude-longitude PNG in the content folder: a panoramic sky

    template <class V>
    void Reflect(V& v) {
        v("topColor", topColor);
        v("horizonColor", horizonColor);
        v("groundColor", groundColor);
        v("rotation", rotation);
        v("exposure", exposure);
        v("sunSize", sunSize);
        v("texture", texture);
    }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    std::shared_ptr<Material> previous_;
};

}  // namespace eng
