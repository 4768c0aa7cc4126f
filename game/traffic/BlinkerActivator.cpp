/*
 * Switches the indicators of AI trolleybuses that enter the marker, finding the vehicle through
 * the BotBrake on the entering collider. Vehicles driven by hand or under tow keep their lights as
 * they are.
 */
#include "game/traffic/BlinkerActivator.h"

#include "game/traffic/Path.h"
#include "game/vehicle/BotBrake.h"
#include "game/vehicle/Towing.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

bool IsBeingTowed(const eng::SceneObject* root) {
    if (!root) return false;
    // A root may carry several Towed components, and inactive ones do not count.
    for (const Towed* t : root->GetComponents<Towed>())
        if (t->active) return true;
    return false;
}

void BlinkerActivator::OnTriggerEnter(eng::Collider& other) {
    if (!other.CompareTag("Trolleybus")) return;
    BotBrake* bb = other.GetComponent<BotBrake>();
    if (!bb || bb->isTrailer) return;
    Trolleybus* t = bb->_troll.get();
    if (!t || !t->AI || IsBeingTowed(bb->troll.get())) return;
    TrollLights& lights = t->trollLights;
    // Switching off needs no route match, so it also works for a vehicle without a path.
    if (toDisable) {
        // The call takes no target state, so the current one is tested first.
        if (lights.LeftBlinkerOn) lights.LeftBlinkersOnOff();
        if (lights.RightBlinkerOn) lights.RightBlinkersOnOff();
        return;
    }
    const Path* path = t->path.get();
    if (!path) return;  // no route, nothing to turn for
    const std::string& route = path->gameObject().name();
    // Testing the light on each pass keeps a route listed twice from toggling it back off.
    for (const std::string& r : routesToLeft)
        if (r == route && !lights.LeftBlinkerOn) lights.LeftBlinkersOnOff();
    for (const std::string& r : routesToRight)
        if (r == route && !lights.RightBlinkerOn) lights.RightBlinkersOnOff();
}

}  // namespace game
