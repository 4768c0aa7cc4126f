// The "trams" section of the state dump: where each tram is, how fast it goes, whether it stands and
// what its rays see.
#include "engine/core/state_dump.h"
#include "engine/core/world.h"
#include "game/shell/GameSetup.h"
#include "game/traffic/Tram.h"

namespace game {

// Registers a callback that turns each tram AI it finds in the world into one JSON object and
// returns them as an array. Registering reads no tram; the values are taken from the world handed
// to the callback when it runs. The AI is the anchor of an entry and its tram may be absent:
// position and heading then come from the AI's own transform, speed is 0 and track is null.
void AddTramStateSection() {
    eng::StateDump::AddSection("trams", [](eng::World& w) {
        eng::Json a = eng::Json::array();
        for (TramAI* ai : w.FindObjectsOfType<TramAI>()) {
            Tram* t = ai->tram.get();
            const eng::Vector3 p = (t ? t->transform() : ai->transform()).position();
            eng::Json j;
            j["name"] = ai->gameObject().name();
            j["position"] = eng::Json::array({p.x, p.y, p.z});
            j["heading"] = (t ? t->transform() : ai->transform()).eulerAngles().y;
            j["speed"] = t ? t->speed : 0.0f;
            j["isStopped"] = ai->isStopped;
            j["isDriving"] = ai->isDriving;
            j["useBrake"] = ai->useBrake;
            j["troll"] = ai->troll ? eng::Json(ai->troll->name()) : eng::Json(nullptr);
            // Tag and ray are written only along with an object name; an empty name makes the
            // whole entry null. The ray's sign picks the side, so -1 gives "left", 0 "centre" and
            // 1 "right".
            j["sees"] = ai->seenObject().empty()
                            ? eng::Json(nullptr)
                            : eng::Json{{"object", ai->seenObject()},
                                        {"tag", ai->seenTag()},
                                        {"ray", ai->seenRay() == 0 ? "centre"
                                                                   : (ai->seenRay() < 0 ? "left" : "right")}};
            eng::Json wp = eng::Json::array();
            // An empty bogie slot still adds -1, so entry i in the dump stays bogie i.
            for (auto& b : ai->bogies) wp.push_back(b ? b->currentWaypointIndex : -1);
            j["bogieWaypoints"] = std::move(wp);
            j["track"] =
                t && t->currentRoute ? eng::Json(t->currentRoute->gameObject().name()) : eng::Json(nullptr);
            j["resets"] = ai->resets();
            a.push_back(std::move(j));
        }
        return a;
    });
}

}  // namespace game
