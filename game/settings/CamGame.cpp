/*
 * Reads the stored view settings every frame and hands them to the camera and the follow camera on
 * the same object. Each value is checked on the way, so an odd entry in the settings falls back to
 * a usable number and not to a broken view.
 */
#include "game/settings/CamGame.h"

#include <algorithm>
#include <cmath>

#include "game/cameras/FollowCamera.h"
#include "game/persistence/FilePrefs.h"
#include "game/settings/StartSettings.h"

namespace game {

float CamGame::StoredFov() {
    // 0 (no value) or nonsense would make a degenerate projection: keep a usable view.
    const int fov = FilePrefs::GetInt("FOV", StartSettings::kFov);
    // Values from 1 to 179 pass; 0 or 180 is replaced by the default, not clamped to the nearest
    // limit.
    return fov < 1 || fov > 179 ? static_cast<float>(StartSettings::kFov) : static_cast<float>(fov);
}

float CamGame::StoredFarClip() {
    const int d = FilePrefs::GetInt("RenderDistance", StartSettings::kRenderDistance);
    return d < 1 ? static_cast<float>(StartSettings::kRenderDistance) : static_cast<float>(d);
}

void CamGame::Start() {
    cam_ = GetComponent<eng::Camera>();
    if (haveFollowCamera) followCamera = GetComponent<FollowCamera>();
}

void CamGame::Update() {
    eng::Camera* c = cam_.get();
    if (!c) return;
    if (!freeCamera) c->fieldOfView = StoredFov();
    // The far plane stays at least one unit beyond the near one: near 0.5 with a stored distance
    // of 1 gives 1.5.
    c->farClipPlane = std::max(StoredFarClip(), c->nearClipPlane + 1.0f);
    if (haveFollowCamera) {
        const float s = FilePrefs::GetFloat("Sensitivity", StartSettings::kSensitivity);
        // A stored 25 gives 2.5; infinity or NaN gives 1.
        rotationIntensity = std::isfinite(s) ? s / 10.0f : 1.0f;
        if (FollowCamera* f = followCamera.get()) f->rotIntensity = rotationIntensity;
        if (auto* orbit = GetComponent<FollowCamera>()) orbit->rotIntensity = rotationIntensity;
    }
}

}  // namespace game
