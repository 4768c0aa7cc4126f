#pragma once
// The trolleybuses of a map and the one under control. It sits on the parent of the map's
// vehicles; Tab (or the "Next" button) hands control to the next one, left Shift + Tab to the
// previous one, and the views and the speedometer panel follow. A vehicle that loses control
// keeps doing what it did: its AI driver drives on, a manual one keeps its last pedal and wheel.
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace game {

class Trolleybus;
class InMapSpeedometers;

class Switcher : public eng::Component {
public:
    std::vector<eng::Ref<Trolleybus>> trolls;
    int currentTroll = 0;  // -1: the last vehicle
    bool canSwitch = true;
    bool randomTroll = false;
    bool _canSwitch = false;  // the stick axis came back to rest since the last switch
    eng::Ref<InMapSpeedometers> speedometers;

    template <class V>
    void Reflect(V& v) {
        v("trolls", trolls);
        v("currentTroll", currentTroll);
        v("canSwitch", canSwitch);
        v("randomTroll", randomTroll);
    }

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;

    void Switch();
    void SwitchBack();
    // Gives control to the vehicle at `index` of the list; false (nothing changes) for an index
    // out of the list, a vehicle that is gone, or one another vehicle drives (on a tow bar, the
    // second car of a train).
    bool Select(int index);
    // Rebuilds the list from every trolleybus under this object, in hierarchy order; the vehicle
    // under control stays under control.
    void UpdateTrollsList();
    // The vehicle under control, or none (an empty list, or a vehicle that is gone).
    Trolleybus* current() const;
    int count() const { return static_cast<int>(trolls.size()); }

private:
    void ResolveIndex();
    void Step(int direction);
    // On a tow bar, or the second car of a train: driven by another vehicle, never taken over.
    bool Towed(int index) const;
    void GiveControlTo(int index);
};

}  // namespace game
