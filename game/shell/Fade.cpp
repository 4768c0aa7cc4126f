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
        eng::Ref<eng::Animator> anim(animator);
        animator->BindFloat("alpha", [img, anim](float a) {
            if (eng::Image* i = img.get()) {
                i->color.a = a;
                // Only a scene on its way out holds clicks back: while the overlay clears at the
                // start the scene is already live, and a tap on a button must reach it.
                const eng::Animator* an = anim.get();
                i->raycastTarget = a > 0.01f && an && an->GetBool("Out");
            }
        });
    }
}

void Fade::SetAnimState(std::string_view stateName, bool state) {
    if (animator) animator->SetBool(std::string(stateName), state);
}

}  // namespace game
