#include "game/cameras/Switcher.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "game/cameras/InMapSpeedometers.h"
#include "game/persistence/FilePrefs.h"
#include "game/traffic/BlinkerActivator.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void Switcher::UpdateTrollsList() {
    Trolleybus* controlled = current();
    trolls.clear();
    for (Trolleybus* t : gameObject().GetComponentsInChildren<Trolleybus>()) trolls.emplace_back(t);
    // A vehicle added or gone elsewhere in the list never hands control to another one.
    for (int i = 0; controlled && i < count(); ++i)
        if (trolls[static_cast<size_t>(i)].get() == controlled) currentTroll = i;
}

Trolleybus* Switcher::current() const {
    if (currentTroll < 0 || currentTroll >= count()) return nullptr;
    return trolls[static_cast<size_t>(currentTroll)].get();
}

// A map may leave the list to the switcher, ask for the last vehicle (-1) or for a random one;
// whatever it says, the index is a valid one from here on (or the list is empty).
void Switcher::ResolveIndex() {
    if (trolls.empty()) return;
    if (randomTroll) currentTroll = eng::Random::Range(0, count());
    if (currentTroll == -1) {
        currentTroll = count() - 1;
    } else if (currentTroll < 0 || currentTroll >= count()) {
        eng::Log::Warning("Switcher: vehicle " + std::to_string(currentTroll) + " of " +
                          std::to_string(count()) + " does not exist, taking the first");
        currentTroll = 0;
    }
}

void Switcher::Awake() {
    if (trolls.empty()) UpdateTrollsList();
    ResolveIndex();
}

void Switcher::Start() {
    speedometers = world().FindObjectOfType<InMapSpeedometers>();
    for (auto& r : trolls)
        if (Trolleybus* t = r.get()) t->activeControl = false;
    if (Trolleybus* t = current()) t->activeControl = true;
}

void Switcher::Update() {
    if (eng::Time::timeScale() == 1.0f && canSwitch) {
        // The stick mode is a setting of the player's, kept with the other settings.
        if (FilePrefs::GetInt("UseJoy", 0) == 1) {
            float a = eng::Input::GetAxisRaw("Next");
            if (a >= 1 && _canSwitch) {
                Switch();
                _canSwitch = false;
            } else if (a <= -1 && _canSwitch) {
                SwitchBack();
                _canSwitch = false;
            } else if (a == 0) {
                _canSwitch = true;
            }
        } else {
            const bool shift = eng::Input::GetKey(eng::Key::LeftShift);
            if (eng::Input::GetKeyDown(eng::Key::Tab) && shift) {
                SwitchBack();
                if (InMapSpeedometers* s = speedometers.get()) s->SwitchSpeedometer();
            } else if ((eng::Input::GetKeyDown(eng::Key::Tab) || eng::Input::GetButtonDown("Next")) &&
                       !shift) {
                Switch();
                if (InMapSpeedometers* s = speedometers.get()) s->SwitchSpeedometer();
            }
        }
    }
    if (currentTroll == -1 && !trolls.empty()) {
        if (Trolleybus* first = trolls.front().get()) first->activeControl = false;
        currentTroll = count() - 1;
        if (Trolleybus* last = current()) last->activeControl = true;
    }
}

void Switcher::GiveControlTo(int index) {
    Trolleybus* before = current();
    if (before) before->activeControl = false;
    currentTroll = index;
    Trolleybus* after = current();
    if (after) after->activeControl = true;
    // The views change in this frame: between the two vehicles' own updates no view would be on.
    if (before) before->UpdateViews();
    if (after) after->UpdateViews();
}

bool Switcher::Towed(int index) const {
    Trolleybus* t = trolls[static_cast<size_t>(index)].get();
    return t && (IsBeingTowed(t->thisTrollRoot ? t->thisTrollRoot.get() : &t->gameObject()) ||
                 t->DrivenByLeader());
}

void Switcher::Step(int direction) {
    if (trolls.empty()) return;
    int n = count();
    int i = currentTroll < 0 || currentTroll >= n ? 0 : currentTroll;
    i = ((i + direction) % n + n) % n;
    // A vehicle on the tow bar is driven by its tow truck, the second car of a train by the first:
    // pass over them.
    for (int k = 1; k < n && Towed(i); ++k) i = ((i + direction) % n + n) % n;
    GiveControlTo(i);
}

void Switcher::Switch() {
    Step(+1);
}

void Switcher::SwitchBack() {
    Step(-1);
}

bool Switcher::Select(int index) {
    if (index < 0 || index >= count() || !trolls[static_cast<size_t>(index)] || Towed(index)) return false;
    GiveControlTo(index);
    return true;
}

void Switcher::FixedUpdate() {
    Trolleybus* cur = current();
    if (!cur) return;
    if (!cur->trollSpeedometer.speedometers && speedometers) {
        cur->trollSpeedometer.speedometers = speedometers;
        cur->trollSpeedometer.Init(cur);
    }
    int active = 0;
    for (auto& r : trolls)
        if (Trolleybus* t = r.get(); t && t->activeControl) ++active;
    if (active != 1 || !cur->activeControl) {
        for (auto& r : trolls)
            if (Trolleybus* t = r.get()) t->activeControl = false;
        cur->activeControl = true;
    }
}

}  // namespace game
