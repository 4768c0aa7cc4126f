#pragma once
// Which on-screen driving controls the player can use: the pedals, the wheel and the other
// controls of manual driving only while the followed vehicle is driven by hand, and the switch
// button only when there is a vehicle to switch to.
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/selectable.h"

namespace game {

class DebugInfo;
class Switcher;

class MobileControlsUI : public eng::Component {
public:
    eng::Ref<DebugInfo> debug;
    eng::Ref<Switcher> switcher;
    std::vector<eng::Ref<eng::SceneObject>> elements;  // manual driving only
    eng::Ref<eng::Selectable> switchButton;

    template <class V>
    void Reflect(V& v) {
        v("elements", elements);
        v("switchButton", switchButton);
    }

    void Awake() override;
    void FixedUpdate() override;
};

}  // namespace game
