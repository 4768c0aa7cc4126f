/*
 * Copies the camera's enabled state to the listener after each frame's updates; if either
 * component is absent, it does nothing.
 */
#include "game/cameras/CAL.h"

#include "engine/audio/audio_listener.h"
#include "engine/render/camera.h"

namespace game {

void CAL::Start() {
    listener_ = GetComponent<eng::AudioListener>();
    camera_ = GetComponent<eng::Camera>();
}

void CAL::LateUpdate() {
    if (!listener_ || !camera_) return;
    if (listener_->enabled() != camera_->enabled()) listener_->SetEnabled(camera_->enabled());
}

}  // namespace game
