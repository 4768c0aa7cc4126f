#pragma once
// Keeps the audio listener of a camera's object switched on exactly while the camera is, so the
// scene is heard from the view in use.
#include "engine/core/object.h"

namespace eng {
class AudioListener;
class Camera;
}  // namespace eng

namespace game {

class CAL : public eng::Component {
public:
    template <class V>
    void Reflect(V&) {}

    void Start() override;
    // After the frame's updates, so a view switched on in this frame is heard in this frame.
    void LateUpdate() override;

private:
    eng::AudioListener* listener_ = nullptr;
    eng::Camera* camera_ = nullptr;
};

}  // namespace game
