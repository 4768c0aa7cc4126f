// The state dump's view of the spawner and the route menu: whether the spawn place is free, every
// route with its start and what the menu would say for the vehicle under control, and the route
// line shown.
#include "engine/core/state_dump.h"
#include "engine/core/world.h"
#include "game/cameras/Switcher.h"
#include "game/stops/RoutesMenu.h"
#include "game/traffic/Path.h"
#include "game/traffic/Spawner.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

namespace {

// Builds two independent sections, one from the spawner and one from the route menu, each by a
// function that takes the world and returns JSON. Both look up their component first and return
// null for the whole section if there is none. Both then go through that component's switcher to
// the vehicle under control, which may be missing as well. The route statuses come from the menu's
// own check methods, so the dump holds no second copy of those rules.
eng::Json Vec(eng::Vector3 v) {
    return eng::Json::array({v.x, v.y, v.z});
}

// Indexed by the number ShownFailure returns, so the order here must follow its numbering: 0 gives
// the first key, 3 the last. A fifth reason would need a fifth key, or the lookup reads past the
// end.
const char* const kReasonKeys[] = {"началомаршрутазанято", "еслинетах", "еслинельзя", "еслибуксируется"};

eng::Json SpawnerState(eng::World& w) {
    SpawnerRemover* s = w.FindObjectOfType<SpawnerRemover>(true);
    if (!s) return nullptr;
    SpawnerTrigger* trigger = s->spawnerTrigger.get();
    // With no trigger set, the place is reported as not occupied.
    const bool occupied = trigger && trigger->ZoneIsOccupied();
    eng::Json models = eng::Json::array();
    for (const TrolleybusProperties& p : s->trolleybusProperties) models.push_back(p.trollName);
    Switcher* sw = s->switcher.get();
    Trolleybus* t = sw ? sw->current() : nullptr;
    // The name comes from the vehicle's root object if one is set, otherwise from the object that
    // carries the component.
    eng::SceneObject* root = t ? (t->thisTrollRoot ? t->thisTrollRoot.get() : &t->gameObject()) : nullptr;
    return {{"windowOpen", s->gameObject().activeInHierarchy()},
            {"spawnPlaceOccupied", occupied},
            {"models", std::move(models)},
            {"selectedTroll", s->selectedTroll},
            {"currentTroll", root ? eng::Json(TrollDisplayName(root->name())) : eng::Json(nullptr)},
            {"spawned", s->spawnedObject ? eng::Json(s->spawnedObject->name()) : eng::Json(nullptr)}};
}

eng::Json RoutesState(eng::World& w) {
    RoutesMenu* m = w.FindObjectOfType<RoutesMenu>(true);
    if (!m) return nullptr;
    Switcher* sw = m->switcher.get();
    Trolleybus* t = sw ? sw->current() : nullptr;
    eng::Json routes = eng::Json::array();
    for (const RouteProperties& r : m->routeProperties) {
        eng::Json j;
        j["name"] = r.route ? eng::Json(r.route->gameObject().name()) : eng::Json(nullptr);
        j["needAX"] = r.needAX;
        j["swartWP"] = r.swartWP;
        j["start"] = r.startPosition ? Vec(r.startPosition->transform().position()) : eng::Json(nullptr);
        // Without a vehicle there is nothing to check the route against, so "checks" and "status"
        // are left out of the entry rather than set to null.
        if (t) {
            const std::array<bool, 4> checks = m->Checks(r, *t);
            const int failure = RoutesMenu::ShownFailure(checks);
            j["checks"] = checks;
            // A negative number means no failure to show; it must be caught before the table is
            // indexed.
            j["status"] = failure < 0 ? "началомаршрутасвободно" : kReasonKeys[failure];
        }
        routes.push_back(std::move(j));
    }
    const RouteProperties* selected = m->SelectedRoute();
    NavigationLines* nav = w.FindObjectOfType<NavigationLines>();
    RouteLine* line = nav ? nav->shownLine() : nullptr;
    return {{"windowOpen", m->gameObject().activeInHierarchy()},
            {"replacing", m->replacing()},
            {"selected", selected && selected->route ? eng::Json(selected->route->gameObject().name())
                                                     : eng::Json(nullptr)},
            {"currentRoute", t && t->path ? eng::Json(t->path->gameObject().name()) : eng::Json(nullptr)},
            {"routes", std::move(routes)},
            {"routeLineShown", line ? eng::Json(line->gameObject().name()) : eng::Json(nullptr)}};
}

}  // namespace

// Each function is itself the section's callback, so neither object is looked up here.
void AddMapWindowsStateSections() {
    eng::StateDump::AddSection("spawner", SpawnerState);
    eng::StateDump::AddSection("routes", RoutesState);
}

}  // namespace game
