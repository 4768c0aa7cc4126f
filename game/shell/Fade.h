#pragma once
// The full-screen fade overlay of a scene. Its animation controller has a boolean "Out" that plays the
// fade to black; the controller's float "alpha" drives the overlay image, so the picture and the
// state machine never disagree.
#include <string_view>

#include "engine/core/object.h"
#include "game/localization/FadeOverlay.h"

namespace eng {
class Animator;
}

namespace game {

class Fade : public eng::Component, public FadeOverlay {
public:
    eng::Animator* animator = nullptr;  // on the same object, taken when it wakes

    void Awake() override;
    void SetAnimState(std::string_view stateName, bool state) override;

    template <class V>
    void Reflect(V&) {}
};

}  // namespace game
