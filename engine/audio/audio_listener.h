#pragma once
// The ears of the scene: sounds are heard from the object of the enabled listener (the camera in
// use). With none enabled nothing is heard; with several, the one enabled last.
#include "engine/core/object.h"

namespace eng {

class AudioSystem;

class AudioListener : public Component {
public:
    ~AudioListener() override;
    template <class V>
    void Reflect(V&) {}

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class AudioSystem;
    AudioSystem* system_ = nullptr;
};

}  // namespace eng
