/*
 * Reacts to a trolleybus collider entering the marker by switching the pole flags of its AI
 * vehicle. The collider's BotBrake leads to both the Trolleybus, which holds poles and path, and
 * the root object, which holds the Battery; if a link is absent, nothing changes.
 */
#include "game/traffic/AXShtangiTrigger.h"

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Battery.h"
#include "game/vehicle/BotBrake.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void AXShtangiTrigger::OnTriggerEnter(eng::Collider& other) {
    eng::SceneObject& obj = other.gameObject();
    if (!obj.CompareTag("Trolleybus")) return;
    BotBrake* bb = obj.GetComponent<BotBrake>();
    if (!bb || bb->isTrailer) return;
    Trolleybus* t = bb->_troll.get();
    eng::SceneObject* root = bb->troll.get();
    if (!t || !t->AI || !root) return;
    Battery* battery = root->GetComponent<Battery>();
    if (!battery) return;
    Path* path = t->path.get();
    // Both poles must exist before either is touched, so the pair always changes together.
    if (!path || t->shtangi.size() < 2 || !t->shtangi[0] || !t->shtangi[1]) return;
    const std::string& route = path->gameObject().name();
    // An empty list matches no vehicle. The loop runs on after a match, so a route listed twice
    // just sets the same flags and logs again.
    for (const std::string& r : routes) {
        if (r != route) continue;
        const std::string charge = FormatChargePercent(battery->remainingCharge);
        if (type == Type::Up) {
            t->shtangi[0]->canSearch = true;
            t->shtangi[1]->canSearch = true;
            eng::Log::Info("Троллейбус '" + root->name() + "' на маршруте '" + route +
                           "': Штанги подняты, уровень заряда: " + charge + "%");
        } else {
            // Down clears _contact along with canSearch, whereas Up sets canSearch alone and
            // leaves _contact as it is.
            t->shtangi[0]->canSearch = false;
            t->shtangi[0]->_contact = false;
            t->shtangi[1]->canSearch = false;
            t->shtangi[1]->_contact = false;
            eng::Log::Info("Троллейбус '" + root->name() + "' на маршруте '" + route +
                           "': Штанги опущены для автономной езды, уровень заряда: " + charge + "%");
        }
    }
}

}  // namespace game
