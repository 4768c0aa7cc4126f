#include "game/shell/Fade.h"

#include <string>

#include "engine/anim/animator.h"
#include "engine/ui/graphic.h"

namespace game {

void Fade::Awake() {
    animator = GetComponent<eng::Animator>();
    eng::Image* image = GetComponent<eng::Image>();
    if (animator && image) {
        eng::Ref<eng::Image> img(image);
        animator->BindFloat("alpha", [img](float a) {
            if (eng::Image* i = img.get()) {
                i->color.a = a;
                i->raycastTarget = a > 0.01f;  // a clear overlay must not swallow clicks
            }
        });
    }
}

void Fade::SetAnimState(std::string_view stateName, bool state) {
    if (animator) animator->SetBool(std::string(stateName), state);
}

}  // namespace game
