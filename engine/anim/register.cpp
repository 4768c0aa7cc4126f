/*
 * Puts Animator into the component registry under the name "Animator".
 */
#include "engine/anim/anim.h"
#include "engine/scene/registry.h"

namespace eng {

void RegisterAnimComponents() {
    ComponentRegistry::Register<Animator>("Animator");
}

}  // namespace eng
