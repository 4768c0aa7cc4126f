/*
 * Fills two text elements for the driver. The hint list is put together once in `Start`, while the
 * status text is rebuilt on each `Update` from the vehicle whose `activeControl` is set. That
 * vehicle is remembered in `shown_`, so the world is searched only while the remembered one is
 * gone or without control.
 */
#include "game/ui/DrivingReadout.h"

#include <cmath>
#include <cstdio>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/text.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"

namespace game {
namespace {
const std::string& T(std::string_view key) {
    return LocalizationManager::Instance().GetLocalizedValue(key);
}
}  // namespace

void DrivingReadout::Start() {
    if (eng::Text* h = hints.get()) {
        std::string s;
        for (std::string_view key :
             {keys::kHintDrive, keys::kHintBrake, keys::kHintPoles, keys::kHintDoors, keys::kHintBlinkers,
              keys::kHintHorn, keys::kHintCamera, keys::kHintDrivingMode, keys::kHintPause, keys::kHintTowing,
              keys::kHintToggle}) {
            s += T(key);
            s += '\n';
        }
        h->text = s;
    }
}

std::string DrivingReadout::StatusText(const Trolleybus& t) const {
    // `magnitude()` has no sign, so reversing also reads as a positive speed. With the default
    // factor a body moving at 10 m/s shows 36; without a body the speed is 0.
    float speed = t.carRigidbody ? t.carRigidbody->velocity().magnitude() * speedFactor : 0.0f;
    char num[32];
    std::snprintf(num, sizeof num, "%.0f", std::round(speed));
    int raised = 0, connected = 0;
    for (auto& s : t.shtangi) {
        if (!s) continue;
        raised += s->_contact ? 1 : 0;
        connected += s->isConnected ? 1 : 0;
    }
    std::string out = T(keys::kSpeed) + ": " + num + " " + T(keys::kKmh) + "\n";
    out += T(keys::kPower) + ": " + (t.isOn ? T(keys::kPowerOn) : T(keys::kPowerOff)) + "\n";
    // One pole with `_contact` set gives the raised text, but the connected text needs every entry
    // of `shtangi`. An empty entry counts in `size()` and not in `connected`, so it forces the
    // disconnected text; `connected > 0` does so for an empty list.
    out += T(keys::kPoleState) + ": " + (raised > 0 ? T(keys::kPolesRaised) : T(keys::kPolesLowered)) + ", " +
           (connected == static_cast<int>(t.shtangi.size()) && connected > 0 ? T(keys::kPolesConnected)
                                                                             : T(keys::kPolesDisconnected));
    return out;
}

// Without a panel the answer is whether a hint text is set, and `ToggleHints` then changes
// nothing.
bool DrivingReadout::hintsShown() const {
    const eng::SceneObject* p = hintsPanel.get();
    return p ? p->activeSelf() : hints.get() != nullptr;
}

void DrivingReadout::ToggleHints() {
    if (eng::SceneObject* p = hintsPanel.get()) p->SetActive(!p->activeSelf());
}

void DrivingReadout::Update() {
    // H is the horn: the hints have a key of their own.
    if (eng::Input::GetKeyDown(eng::Key::F1)) ToggleHints();
    eng::Text* s = status.get();
    if (!s) return;
    // A city holds thousands of objects: look for the vehicle under control only when the one we
    // show has lost control (or gone), and then at most a few times a second.
    Trolleybus* t = shown_.get();
    if (!t || !t->activeControl) {
        t = nullptr;
        const double now = world().time().realtimeSinceStartup;
        if (now >= nextSearch_) {
            nextSearch_ = now + 0.25;
            for (Trolleybus* c : world().FindObjectsOfType<Trolleybus>())
                if (c->activeControl) {
                    t = c;
                    break;
                }
            // Stored even when nothing was found: the status then stays blank until a later
            // search, at least 0.25 s on, finds a vehicle.
            shown_ = t;
        }
    }
    if (t)
        s->text = StatusText(*t);
    else
        s->text.clear();
}

}  // namespace game
