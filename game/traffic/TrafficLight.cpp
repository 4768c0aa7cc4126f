/*
 * Runs a junction's lights as one endless task: X green against Z red, yellow, Z green against X
 * red, yellow, then a dark frame. Start darkens all groups first, because the cycle switches only
 * what changes between phases and relies on each round beginning dark.
 */
#include "game/traffic/TrafficLight.h"

#include "game/persistence/FilePrefs.h"

namespace game {

// Empty references in a group are skipped.
void SetGroupActive(std::vector<eng::Ref<eng::SceneObject>>& group, bool on) {
    for (auto& o : group)
        if (o) o->SetActive(on);
}

void TrafficLight::Start() {
    SetGroupActive(redLightX, false);
    SetGroupActive(redLightZ, false);
    SetGroupActive(yellowLight, false);
    SetGroupActive(greenLightX, false);
    SetGroupActive(greenLightZ, false);
    StartTask(TrafficLightCycle());
}

// Every timed wait of the cycle is followed by a one-frame wait.
eng::Task TrafficLight::Wait(float seconds) {
    co_await eng::WaitSeconds{seconds};
    co_await eng::NextFrame{};
}

// Three blinks of 0.5 s off and 0.5 s on take about 3 s and end lit, so the caller must switch the
// group off.
eng::Task TrafficLight::Flash(std::vector<eng::Ref<eng::SceneObject>>& group) {
    for (int i = 0; i < 3; ++i) {
        SetGroupActive(group, false);
        co_await Wait(0.5f);
        SetGroupActive(group, true);
        co_await Wait(0.5f);
    }
}

eng::Task TrafficLight::TrafficLightCycle() {
    for (;;) {
        const bool flashingGreen = FilePrefs::GetInt("MigayshiyZeleniy", 0) != 0;
        // Flashing shortens each yellow by 2 s: with the default of 5 it lasts 3. The setting is
        // read once per round, so a change waits for the next.
        newBufferTime = flashingGreen ? bufferTime - 2.0f : bufferTime;
        // Also checked only here, so a light that fails mid-round finishes its round first.
        if (notWorking) {
            phase_ = "Flashing";
            SetGroupActive(yellowLight, true);
            co_await Wait(1.0f);
            SetGroupActive(yellowLight, false);
            co_await Wait(1.0f);
            continue;
        }
        phase_ = "XGreen";
        SetGroupActive(greenLightX, true);
        SetGroupActive(redLightZ, true);
        co_await Wait(XTime);
        if (flashingGreen) {
            phase_ = "XFlash";
            co_await Flash(greenLightX);
        }
        // The red of the other direction stays on through the yellow and goes out only when its
        // green comes.
        phase_ = "XYellow";
        SetGroupActive(greenLightX, false);
        SetGroupActive(yellowLight, true);
        co_await Wait(newBufferTime);
        phase_ = "ZGreen";
        SetGroupActive(redLightZ, false);
        SetGroupActive(redLightX, true);
        SetGroupActive(yellowLight, false);
        SetGroupActive(greenLightZ, true);
        co_await Wait(ZTime);
        if (flashingGreen) {
            phase_ = "ZFlash";
            co_await Flash(greenLightZ);
        }
        phase_ = "ZYellow";
        SetGroupActive(greenLightZ, false);
        SetGroupActive(yellowLight, true);
        co_await Wait(newBufferTime);
        phase_ = "Off";
        SetGroupActive(yellowLight, false);
        SetGroupActive(redLightX, false);
        co_await eng::NextFrame{};
    }
}

}  // namespace game
