#pragma once
// Cameras. Every enabled camera draws each frame, in order of `depth` (lowest first): cameras with a
// target texture first, then the screen cameras over one another. A disabled camera draws only when
// asked to through Render() (mirrors refresh that way).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/texture.h"
#include "engine/scene/reflect.h"

namespace eng {

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };
template <>
struct EnumNames<CameraClearFlags> {
    static constexpr const char* names[] = {"Skybox", "SolidColor", "Depth", "Nothing"};
};

class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    float depth = 0;
    Rect rect{0, 0, 1, 1};  // normalised viewport on the target
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    int cullingMask = -1;  // bit per layer
    bool orthographic = false;
    float orthographicSize = 5;  // half the view height in metres
    // None: the screen.
    std::shared_ptr<RenderTexture> targetTexture;

    // Scene files name a shared render texture instead (see RenderAssets::RenderTextureNamed).
    std::string targetTextureName;
    int targetTextureWidth = 512, targetTextureHeight = 512;

    template <class V>
    void Reflect(V& v) {
        v("fieldOfView", fieldOfView);
        v("nearClipPlane", nearClipPlane);
        v("farClipPlane", farClipPlane);
        v("depth", depth);
        v("rect", rect);
        v("clearFlags", clearFlags);
        v("backgroundColor", backgroundColor);
        v("cullingMask", cullingMask);
        v("orthographic", orthographic);
        v("orthographicSize", orthographicSize);
        v("targetTexture", targetTextureName);
        v("targetTextureWidth", targetTextureWidth);
        v("targetTextureHeight", targetTextureHeight);
    }

    // Draws this camera now into its target, enabled or not (headless: counts only).
    void Render();

    // Size in pixels of what the camera draws into (its viewport), and its aspect.
    Rect pixelRect() const;
    int pixelWidth() const { return static_cast<int>(pixelRect().width); }
    int pixelHeight() const { return static_cast<int>(pixelRect().height); }
    float aspect() const;

    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix() const;
    // Screen points are pixels from the bottom left of the target, z metres in front of the camera.
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    // A ray from the camera through a screen point: origin on the near plane, unit direction.
    void ScreenPointToRay(Vector2 screen, Vector3& origin, Vector3& direction) const;

    long long renderCount() const { return renderCount_; }

    // The first enabled camera tagged "MainCamera" in the current world.
    static Camera* main();
    static std::vector<Camera*> allCameras();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void NoteRendered() { ++renderCount_; }

private:
    long long renderCount_ = 0;
};

}  // namespace eng
