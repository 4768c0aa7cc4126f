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
    void Update() override;

private:
    eng::AudioListener* listener_ = nullptr;
    eng::Camera* camera_ = nullptr;
};

}  // namespace game
