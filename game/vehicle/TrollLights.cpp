/*
 * Turns key and button presses into indicator, hazard and brake lamp states, and the body's motion
 * into the reversing lamp. Init stores the vehicle and darkens the lamps; UpdateLights then polls
 * input only under active control, while FixedUpdateLights works from the rigidbody whoever
 * drives. The indicator toggles and the Hazard task share three flags, so the last to write them
 * decides.
 */
#include "game/vehicle/TrollLights.h"

#include "engine/input/input.h"
#include "engine/input/key_bindings.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void SwitchLamps(const std::vector<eng::Ref<eng::SceneObject>>& lamps, bool on) {
    for (auto& lamp : lamps)
        if (eng::SceneObject* o = lamp.get(); o && o->activeSelf() != on) o->SetActive(on);
}

void TrollLights::Init(Trolleybus* trolleybus) {
    main = trolleybus;
    SwitchLamps(leftBlinkers, false);
    SwitchLamps(rightBlinkers, false);
    SwitchLamps(brakeLights, false);
    if (eng::SceneObject* r = rearLights.get()) r->SetActive(false);
}

void TrollLights::UpdateLights() {
    if (!main || !main->activeControl) return;
    if (eng::Input::GetKeyDown(eng::KeyBindings::Get("LeftBlinker")) ||
        eng::Input::GetButtonDown("LeftBlinkers"))
        LeftBlinkersOnOff();
    if (eng::Input::GetKeyDown(eng::KeyBindings::Get("RightBlinker")) ||
        eng::Input::GetButtonDown("RightBlinkers"))
        RightBlinkersOnOff();
    if (eng::Input::GetKeyDown(eng::KeyBindings::Get("Hazard")) || eng::Input::GetButtonDown("Avariyka"))
        AvariykaOnOff();
    // Runs every controlled frame; SwitchLamps calls SetActive only on lamps whose state differs.
    SwitchLamps(brakeLights, main->isBraking);
}

void TrollLights::FixedUpdateLights(eng::Rigidbody& rb) {
    eng::SceneObject* r = rearLights.get();
    if (!r) return;
    // The models face their local -Z, so motion along +Z is reversing.
    const bool reversing = eng::Vector3::Dot(rb.velocity(), rb.transform().forward()) > 0.1f;
    if (r->activeSelf() != reversing) r->SetActive(reversing);
}

// While the hazard lights are on LeftBlinkerOn is already true, so a press flips it to false and
// both sides go dark.
void TrollLights::LeftBlinkersOnOff() {
    LeftBlinkerOn = !LeftBlinkerOn;
    SwitchLamps(leftBlinkers, LeftBlinkerOn);
    SwitchLamps(rightBlinkers, false);
    RightBlinkerOn = false;
    avariyka = false;
}

void TrollLights::RightBlinkersOnOff() {
    RightBlinkerOn = !RightBlinkerOn;
    SwitchLamps(rightBlinkers, RightBlinkerOn);
    SwitchLamps(leftBlinkers, false);
    LeftBlinkerOn = false;
    avariyka = false;
}

void TrollLights::AvariykaOnOff() {
    if (main) main->StartTask(Hazard());
}

eng::Task TrollLights::Hazard() {
    LeftBlinkerOn = false;
    RightBlinkerOn = false;
    co_await eng::NextFrame{};
    SwitchLamps(rightBlinkers, false);
    SwitchLamps(leftBlinkers, false);
    // A short dark pause, so both sides start flashing in step.
    co_await eng::WaitSeconds{0.1f};
    co_await eng::NextFrame{};
    // The steps above clear the two side flags but not avariyka, which still tells whether the
    // hazard was on: true gives off here, false gives on.
    const bool on = !avariyka;
    avariyka = on;
    LeftBlinkerOn = on;
    RightBlinkerOn = on;
    SwitchLamps(leftBlinkers, on);
    SwitchLamps(rightBlinkers, on);
    co_await eng::NextFrame{};
}

}  // namespace game
