#include "game/vehicle/TrollSpeedometer.h"

#include <cmath>

#include "engine/physics/rigidbody.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void TrollSpeedometer::Init(Trolleybus* t) {
    main = t;
    if (!speedometers) return;
    FindPanel();
    StartReadout();
}

void TrollSpeedometer::FindPanel() {
    InMapSpeedometers* list = speedometers.get();
    if (!list || !main) return;
    const std::string& name = main->gameObject().name();
    // Every entry is visited: a later panel of the same model wins.
    for (const SpeedometerProperties& p : list->properties) {
        if (p.trollName != name) continue;
        if (p.arrow) arrow = p.arrow;
        if (p.label) speedLabel = p.label;
    }
}

void TrollSpeedometer::StartReadout() {
    if (main && speedLabel && !readout_.running()) readout_ = main->StartTask(Readout());
}

float TrollSpeedometer::NeedleAngle(float kmh) const {
    float t = maxSpeed > 0 ? eng::mathf::Clamp(kmh / maxSpeed, 0.0f, 1.0f) : 0.0f;
    return minSpeedArrowAngle + t * (maxSpeedArrowAngle - minSpeedArrowAngle);
}

std::string TrollSpeedometer::ReadoutText() const {
    long long n = static_cast<long long>(std::trunc(newSpeed));
    return std::to_string(n) + " " + LocalizationManager::Instance().GetLocalizedValue(keys::kKmh);
}

void TrollSpeedometer::UpdateSpeedometer(eng::Rigidbody* rb) {
    if (!main || !main->activeControl) return;
    if ((!arrow || !speedLabel) && speedometers) FindPanel();
    StartReadout();
    speed = rb ? rb->velocity().magnitude() * 3.6f : 0.0f;
    // The needle and the number show the same speed: the world is built to scale, so true km/h is
    // what the driver should read on both.
    newSpeed = speed;
    if (eng::RectTransform* a = arrow.get()) a->transform().SetLocalEulerAngles({0, 0, NeedleAngle(speed)});
}

eng::Task TrollSpeedometer::Readout() {
    for (;;) {
        co_await eng::WaitSeconds{0.2f};
        if (main && main->activeControl)
            if (eng::Text* l = speedLabel.get()) l->text = ReadoutText();
    }
}

}  // namespace game
