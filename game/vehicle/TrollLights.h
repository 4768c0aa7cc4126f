#pragma once
// The signal lamps of a trolleybus: indicators, hazard lights, brake lamps and the reversing lamp.
// A lamp group is a set of objects switched on and off as a whole (each carries a lit, emissive
// mesh); a switched-on indicator flashes by itself through its Blinkers component.
#include <vector>

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/physics/rigidbody.h"

namespace game {

class Trolleybus;

class TrollLights {
public:
    std::vector<eng::Ref<eng::SceneObject>> leftBlinkers;
    std::vector<eng::Ref<eng::SceneObject>> rightBlinkers;
    std::vector<eng::Ref<eng::SceneObject>> brakeLights;
    eng::Ref<eng::SceneObject> rearLights;  // reversing lamp; may be absent
    bool LeftBlinkerOn = false;             // also set while the hazard lights are on
    bool RightBlinkerOn = false;            // also set while the hazard lights are on
    bool avariyka = false;                  // hazard lights

    void Init(Trolleybus* trolleybus);
    void UpdateLights();
    void FixedUpdateLights(eng::Rigidbody& rb);
    void LeftBlinkersOnOff();
    void RightBlinkersOnOff();
    // Starts one run of the hazard task on the vehicle: on from any other state, off from hazard.
    void AvariykaOnOff();

    template <class V>
    void Reflect(V& v) {
        v("leftBlinkers", leftBlinkers);
        v("rightBlinkers", rightBlinkers);
        v("brakeLights", brakeLights);
        v("rearLights", rearLights);
    }

private:
    eng::Task Hazard();
    Trolleybus* main = nullptr;
};

// Switches every lamp object of a group on or off (missing entries are skipped).
void SwitchLamps(const std::vector<eng::Ref<eng::SceneObject>>& lamps, bool on);

}  // namespace game
