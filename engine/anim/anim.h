#pragma once
// The animation layer.
#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"

namespace eng {
// Registers Animator with the scene registry.
void RegisterAnimComponents();
}  // namespace eng
