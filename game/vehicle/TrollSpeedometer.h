#pragma once
// The speedometer of the vehicle under control: turns the needle of its model's panel with the
// speed every frame and writes the number under it five times a second.
#include <string>

#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/cameras/InMapSpeedometers.h"

namespace eng {
class Rigidbody;
}

namespace game {

class Trolleybus;

class TrollSpeedometer {
public:
    float maxSpeed = 120;             // km/h at the end of the needle's travel
    float minSpeedArrowAngle = 15;    // degrees at 0 km/h
    float maxSpeedArrowAngle = -200;  // degrees at maxSpeed and above (clockwise on screen)
    eng::Ref<eng::Text> speedLabel;
    eng::Ref<eng::RectTransform> arrow;
    eng::Ref<InMapSpeedometers> speedometers;
    float speed = 0;     // km/h
    float newSpeed = 0;  // what the readout shows

    template <class V>
    void Reflect(V& v) {
        v("maxSpeed", maxSpeed);
        v("minSpeedArrowAngle", minSpeedArrowAngle);
        v("maxSpeedArrowAngle", maxSpeedArrowAngle);
        v("speedLabel", speedLabel);
        v("arrow", arrow);
        v("speedometers", speedometers);
    }

    // Binds the vehicle; with a panel list, finds this model's needle and readout and starts the
    // readout refresh.
    void Init(Trolleybus* t);
    // After every frame while the vehicle is under control.
    void UpdateSpeedometer(eng::Rigidbody* rb);

    // The needle's angle for a speed in km/h, and the readout's text for the current value.
    float NeedleAngle(float kmh) const;
    std::string ReadoutText() const;
    bool readoutRunning() const { return readout_.running(); }

private:
    void FindPanel();
    void StartReadout();
    eng::Task Readout();

    Trolleybus* main = nullptr;
    eng::TaskHandle readout_;
};

}  // namespace game
