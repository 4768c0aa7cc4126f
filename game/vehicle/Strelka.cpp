/*
 * A long-running task waits on the vehicle reference that the trigger callbacks set and clear,
 * picks a branch once per passage and reopens both five seconds after the reference clears. An AI
 * vehicle is sorted by the name of its path; a driven one too, unless free ride is on or it has no
 * path, when the throttle axis decides. The enabled flags of the colliders hold the decision, and
 * branchState reads it back from them.
 */
#include "game/vehicle/Strelka.h"

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "game/persistence/FilePrefs.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void Strelka::Start() {
    eng::AudioSource* s = GetComponent<eng::AudioSource>();
    source = s;
    if (s) {
        s->SetBypassEffects(true);
        s->SetBypassReverbZones(true);
        s->SetBypassListenerEffects(true);
    }
    StartTask(SwitchTask());
}

void Strelka::OnTriggerEnter(eng::Collider& other) {
    if (!other.gameObject().CompareTag("TrollShtangi")) return;
    auto* tip = other.gameObject().GetComponent<TrollShtangi>();
    trolleybus = tip ? tip->trolleybus : nullptr;
    Trolleybus* t = trolleybus.get();
    // Only the driver of the vehicle under control hears the switch.
    if (t && t->activeControl && source && !clip.empty()) source->PlayOneShot(eng::AudioClip::Load(clip));
}

void Strelka::OnTriggerExit(eng::Collider& other) {
    if (other.gameObject().CompareTag("TrollShtangi")) trolleybus = nullptr;
}

eng::Task Strelka::SwitchTask() {
    for (;;) {
        co_await eng::WaitUntil{[this] { return static_cast<bool>(trolleybus); }};
        co_await eng::NextFrame{};
        if (Trolleybus* t = trolleybus.get()) {
            if (t->AI) {
                RouteRule(*t);
            } else {
                float v = eng::Input::GetAxis("Vertical");
                if (FilePrefs::GetInt("FreeRide", 0) == 1 || !t->path)
                    ThrottleRule(v);
                else
                    RouteRule(*t);
            }
        }
        // Holds the choice until the tip has left; without this wait both branches would reopen
        // five seconds after the choice, even under a standing pole.
        co_await eng::WaitUntil{[this] { return !trolleybus; }};
        co_await eng::WaitSeconds{5.0f};
        co_await eng::NextFrame{};
        SetBranches(true, true);
    }
}

// A name in neither list changes nothing; a name in both ends up right, since that loop runs last.
void Strelka::RouteRule(Trolleybus& t) {
    Path* p = t.path.get();
    if (!p) return;  // an AI vehicle without a route leaves both branches open
    const std::string& n = p->gameObject().name();
    for (const std::string& r : routesToLeft)
        if (r == n) {
            SetBranches(true, false);
            SetArrow(-1);
        }
    for (const std::string& r : routesToRight)
        if (r == n) {
            SetBranches(false, true);
            SetArrow(1);
        }
}

void Strelka::ThrottleRule(float v) {
    // Negative values count as well: -0.3 goes left just as 1 does, and exactly 0 goes right.
    if (v != 0.0f) {
        SetBranches(true, false);
        SetArrow(-1);
    } else {
        SetBranches(false, true);
        SetArrow(1);
    }
}

void Strelka::SetBranches(bool left, bool right) {
    for (auto& c : toLeft)
        if (c) c->SetEnabled(left);
    for (auto& c : toRight)
        if (c) c->SetEnabled(right);
}

void Strelka::SetArrow(float x) {
    if (arrow) arrow->SetLocalScale({x, 1, 1});
}

// One enabled collider is enough for a side to count as open. Both sides open, both closed or both
// lists empty give 0.
int Strelka::branchState() const {
    bool left = false, right = false;
    for (auto& c : toLeft)
        if (c && c->enabled()) left = true;
    for (auto& c : toRight)
        if (c && c->enabled()) right = true;
    if (left && !right) return -1;
    if (right && !left) return 1;
    return 0;
}

}  // namespace game
