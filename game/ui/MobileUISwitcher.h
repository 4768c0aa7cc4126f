#pragma once
// Hides and shows the whole touch layer (the object tagged "MobileControls") with the O key, for
// players at a keyboard who want the view clear.
#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace game {

class MobileUISwitcher : public eng::Component {
public:
    eng::Ref<eng::SceneObject> mobileUI;
    bool canSwitch = true;  // show the layer when the scene starts

    template <class V>
    void Reflect(V& v) {
        v("canSwitch", canSwitch);
    }

    void Awake() override;
    void Update() override;
};

}  // namespace game
