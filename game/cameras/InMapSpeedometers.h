#pragma once
// The speedometer panels of a map, one per vehicle model: only the panel of the vehicle under
// control is shown. A panel is a dial with a needle and a readout; the vehicle's speedometer
// finds its needle and readout here by its model's name.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace game {

class Switcher;

struct SpeedometerProperties {
    std::string trollName;  // object name of the vehicle model
    eng::Ref<eng::SceneObject> speedometer;
    eng::Ref<eng::RectTransform> arrow;
    eng::Ref<eng::Text> label;

    template <class V>
    void Reflect(V& v) {
        v("trollName", trollName);
        v("speedometer", speedometer);
        v("arrow", arrow);
        v("label", label);
    }
};

class InMapSpeedometers : public eng::Component {
public:
    std::vector<SpeedometerProperties> properties;
    eng::Ref<Switcher> switcher;

    template <class V>
    void Reflect(V& v) {
        v("properties", properties);
    }

    void Start() override;
    // Shows the panel of the vehicle under control and hides every other one.
    void SwitchSpeedometer();
    // The panel on screen, or none.
    eng::SceneObject* shownPanel() const;
};

}  // namespace game
