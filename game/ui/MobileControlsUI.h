#pragma once
// Which on-screen driving controls the player can use: the pedals, the wheel and the other
// controls of manual driving only while the followed vehicle is driven by hand, the switch button
// only when there is a vehicle to switch to, and the towing button only on a tow truck, pressable
// while a vehicle is in its reach or in tow.
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/selectable.h"

namespace game {

class DebugInfo;
class KTG;
class Switcher;

class MobileControlsUI : public eng::Component {
public:
    eng::Ref<DebugInfo> debug;
    eng::Ref<Switcher> switcher;
    std::vector<eng::Ref<eng::SceneObject>> elements;  // manual driving only
    eng::Ref<eng::Selectable> switchButton;
    eng::Ref<eng::Selectable> buksirovka;  // the tow truck's coupling

    template <class V>
    void Reflect(V& v) {
        v("elements", elements);
        v("switchButton", switchButton);
        v("buksirovka", buksirovka);
    }

    void Awake() override;
    void FixedUpdate() override;

    // The towing button: couples or lets go as the towing key does.
    void Tow();
    // The tow gear of the followed vehicle, or nullptr when it is no tow truck.
    KTG* FollowedTowTruck() const;
};

}  // namespace game
