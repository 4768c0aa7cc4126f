/*
 * Drives the route window and the displays that follow the route of the controlled vehicle. In
 * each late update the window reads the vehicle from the switcher, tests it against the route
 * picked in the list, and sets texts and buttons from the result. Confirming builds the
 * replacement vehicle first, hands it route, look and control, and locks the window until a task
 * unlocks it a frame later. The route lines read the same switcher on their own and match by
 * object name, while the map markers poll a saved setting.
 */
#include "game/stops/RoutesMenu.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/effects.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_file.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_event.h"
#include "game/cameras/InMapSpeedometers.h"
#include "game/cameras/Switcher.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/localization/LocalizedFont.h"
#include "game/persistence/FilePrefs.h"
#include "game/traffic/BlinkerActivator.h"
#include "game/traffic/Path.h"
#include "game/traffic/Spawner.h"
#include "game/vehicle/Battery.h"
#include "game/vehicle/BotBrake.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

namespace {

const std::string& Localized(std::string_view key) {
    return LocalizationManager::Instance().GetLocalizedValue(key);
}

// Names, checks and destruction work on the whole vehicle, so the root is used where one is set;
// otherwise the component's own object stands in.
eng::SceneObject* RootOf(Trolleybus& t) {
    return t.thisTrollRoot ? t.thisTrollRoot.get() : &t.gameObject();
}

std::string RouteName(const Path* p) {
    return p ? p->gameObject().name() : std::string();
}

void SetInteractable(eng::Selectable* s, bool on) {
    if (s) s->interactable = on;
}

// Looks on the root first, then on the object that holds the Trolleybus; nullptr when neither has
// a battery.
Battery* BatteryOf(Trolleybus& t) {
    if (Battery* b = RootOf(t)->GetComponent<Battery>()) return b;
    return t.GetComponent<Battery>();
}

}  // namespace

// Fills the list once. Without routes it shows a single "no" entry and disables the select button;
// LateUpdate then returns before it could overwrite these texts.
void RoutesMenu::Awake() {
    eng::Dropdown* list = routesList.get();
    if (routeProperties.empty()) {
        if (eng::Text* t = instructions.get()) t->text = Localized(keys::kNoRoutes);
        if (eng::Text* t = status.get()) t->text.clear();
        if (list) {
            list->ClearOptions();
            list->AddOptions({Localized(keys::kNo)});
            list->RefreshShownValue();
        }
        SetInteractable(select.get(), false);
        return;
    }
    if (list) {
        std::vector<std::string> names;
        for (const RouteProperties& r : routeProperties) names.push_back(RouteName(r.route.get()));
        list->ClearOptions();
        list->AddOptions(names);
        list->RefreshShownValue();
    }
}

void RoutesMenu::FixedUpdate() {
    for (auto* r : {&instructions, &status, &currentRouteText})
        if (eng::Text* t = r->get()) LocalizedFont::ApplyTo(*t);
}

// Matches by the shown text, not by index, so route names must be unique: of two equal names the
// first wins. An entry without a route gives nullptr.
const RouteProperties* RoutesMenu::SelectedRoute() const {
    const eng::Dropdown* list = routesList.get();
    const std::string* shown = list ? list->selectedText() : nullptr;
    if (!shown) return nullptr;
    for (const RouteProperties& r : routeProperties)
        if (r.route && RouteName(r.route.get()) == *shown) return &r;
    return nullptr;
}

// The start counts as occupied only by vehicle bodies other than `t`, so a vehicle already
// standing there may select the route. A route without a start position passes this check, but
// Select refuses it.
std::array<bool, 4> RoutesMenu::Checks(const RouteProperties& r, Trolleybus& t) const {
    std::array<bool, 4> c{};
    c[kStartFree] = true;
    if (eng::SceneObject* start = r.startPosition.get()) {
        for (eng::Collider* hit : eng::Physics::OverlapSphere(start->transform().position(), checkRadius)) {
            if (!hit || !hit->gameObject().CompareTag("Trolleybus")) continue;
            // A body that names no vehicle counts as someone else's.
            BotBrake* bb = hit->gameObject().GetComponent<BotBrake>();
            if (!bb || bb->_troll.get() != &t) c[kStartFree] = false;
        }
    }
    Battery* battery = BatteryOf(t);
    // Passes at once when the route needs no battery. Otherwise a battery must exist and hold at
    // least 100: a capacity of 99 fails.
    c[kBatteryIfNeeded] = !r.needAX || (battery && battery->batteryCapacity >= 100);
    c[kMayRunRoutes] = t.thisTrolleybusCanRunOnRoutes;
    c[kNotTowed] = !IsBeingTowed(RootOf(t));
    return c;
}

// Searches from the highest index down. With checks {false, true, false, true} index 3 passes and
// index 2 fails, so 2 is returned and the occupied start at 0 stays unmentioned.
int RoutesMenu::ShownFailure(const std::array<bool, 4>& checks) {
    for (int i = 3; i >= 0; --i)
        if (!checks[static_cast<size_t>(i)]) return i;
    return -1;
}

void RoutesMenu::LateUpdate() {
    Switcher* s = switcher.get();
    Trolleybus* t = s ? s->current() : nullptr;
    if (!t) return;
    // Read before the early returns, so Select and the window know the vehicle's route even when
    // no list entry matches.
    currentRoute = t->path;
    if (routeProperties.empty()) return;
    const RouteProperties* r = SelectedRoute();
    if (!r) return;
    routeChecks = Checks(*r, *t);
    // The order must follow the Check enum, because ShownFailure's index picks the text.
    failureReasons = {Localized(keys::kRouteStartOccupied), Localized(keys::kIfNoAutonomous),
                      Localized(keys::kIfNotAllowed), Localized(keys::kIfTowed)};
    UpdateWindow(ShownFailure(routeChecks) < 0, *r);
}

void RoutesMenu::UpdateWindow(bool allPass, const RouteProperties& r) {
    if (eng::Text* t = status.get()) {
        if (allPass) {
            t->text = Localized(keys::kRouteStartFree);
            t->color = _свободно;
        } else {
            // `allPass` must come from the same routeChecks: with all checks passing, ShownFailure
            // gives -1, which is no valid index here.
            t->text = failureReasons[static_cast<size_t>(ShownFailure(routeChecks))];
            t->color = _занято;
        }
    }
    if (eng::Text* t = currentRouteText.get()) {
        t->text = currentRoute
                      ? std::string(Localized(keys::kCurrentRoute)) + ": " + RouteName(currentRoute.get())
                      : std::string(Localized(keys::kNo));
    }
    // The window stays locked while a vehicle is being replaced.
    if (!replacing_) {
        SetInteractable(release.get(), static_cast<bool>(currentRoute));
        SetInteractable(select.get(), allPass);
    }
    if (eng::Text* t = instructions.get()) t->text = Localized(r.routeDecscription);
}

// Unlocking enables all four controls; the next UpdateWindow then sets select and release again by
// the checks and the current route.
void RoutesMenu::Lock(bool locked) {
    replacing_ = locked;
    if (Switcher* s = switcher.get()) s->canSwitch = !locked;
    SetInteractable(routesList.get(), !locked);
    SetInteractable(close.get(), !locked);
    SetInteractable(select.get(), !locked);
    SetInteractable(release.get(), !locked);
}

void RoutesMenu::OnDisable() {
    // A replacement cut short by the window going away must not leave switching locked.
    if (replacing_) Lock(false);
}

void RoutesMenu::Select() {
    if (routeProperties.empty() || replacing_) return;
    Switcher* s = switcher.get();
    Trolleybus* old = s ? s->current() : nullptr;
    const RouteProperties* r = SelectedRoute();
    if (!old || !r || !r->route) return;
    eng::SceneObject* oldRoot = RootOf(*old);
    const std::string name = oldRoot->name();
    const std::string option = RouteName(r->route.get());

    // Everything the fresh vehicle needs is found before anything is destroyed: a model the spawner
    // does not offer leaves the vehicle as it is.
    SpawnerRemover* sp = spawner.get();
    const TrolleybusProperties* model = sp ? sp->ModelNamed(name) : nullptr;
    const eng::Template* tpl = model ? model->trollTemplate.get() : nullptr;
    eng::SceneObject* start = r->startPosition.get();
    if (!tpl || !start) {
        eng::Log::Warning(name + ": маршрут '" + option +
                          "' не назначен: " + (!tpl ? "нет модели с таким именем" : "у маршрута нет начала"));
        return;
    }
    eng::Transform& place = start->transform();
    eng::SceneObject* fresh = eng::Instantiate(*tpl, &s->transform(), place.position(), place.rotation());
    Trolleybus* t = fresh ? fresh->GetComponentInChildren<Trolleybus>() : nullptr;
    if (!t) {
        // The old vehicle has not been touched yet, so removing the useless copy restores the
        // state before the call.
        if (fresh) world().Destroy(fresh);
        eng::Log::Warning(name + ": маршрут '" + option + "' не назначен: модель без троллейбуса");
        return;
    }

    if (currentRoute)
        eng::Log::Info(name + ": освобождён от маршрута '" + RouteName(currentRoute.get()) +
                       "'. Выбран маршрут: " + option);
    else
        eng::Log::Info(name + ": выбран маршрут: " + option);

    fresh->transform().SetLocalScale({1, 1, 1});
    // Select finds the model by the root's name, so the fresh root takes the template's name to be
    // found again at the next route change.
    fresh->SetName(model->trollTemplate.name());
    t->path = r->route;
    t->AI = true;
    // Path, AI flag and waypoints are set before StartRoute, so the start already sees the new
    // route.
    t->nextWaypoint = t->startWP = r->swartWP;
    t->StartRoute();
    // Switches at most the first two poles; a model with fewer, or with empty entries, is handled
    // by the bounds and null tests.
    for (size_t i = 0; i < 2 && i < t->shtangi.size(); ++i)
        if (Shtanga* pole = t->shtangi[i].get()) pole->ShtangaOnOff();
    // Must come before the old root is destroyed, since the look is copied from it.
    t->trollRepaints.WearLookOf(old->trollRepaints);

    // Control passes in this frame, so a view is on all the time.
    old->activeControl = false;
    old->UpdateViews();
    world().Destroy(oldRoot);
    t->activeControl = true;
    t->UpdateViews();
    // The switcher's slot must point to the fresh vehicle before the speedometer is switched, as
    // the old one is being destroyed.
    s->trolls[static_cast<size_t>(s->currentTroll)] = t;
    if (s->speedometers) s->speedometers->SwitchSpeedometer();

    Lock(true);
    StartTask(Replace(*r, fresh, fresh->name()));
}

// Takes its arguments by value because the task outlives the Select call that started it. The
// success message is skipped if the replacement no longer exists after the frame.
eng::Task RoutesMenu::Replace(RouteProperties route, eng::Ref<eng::SceneObject> replacement,
                              std::string name) {
    co_await eng::NextFrame{};
    Lock(false);
    if (replacement) eng::Log::Info(name + ": присвоен новый маршрут '" + RouteName(route.route.get()) + "'");
}

// Clears only the path and leaves the AI flag alone. currentRoute is cleared too, so the window
// does not keep the old route until its next update.
void RoutesMenu::Release() {
    Switcher* s = switcher.get();
    Trolleybus* t = s ? s->current() : nullptr;
    if (!t || !t->path) return;
    eng::Log::Info(RootOf(*t)->name() + ": освобождён от маршрута '" + RouteName(t->path.get()) + "'");
    t->path = nullptr;
    currentRoute = nullptr;
}

void RouteLine::Start() {
    line = GetComponent<eng::LineRenderer>();
    if (!line) return;
    line->SetWidth(lineWidth, lineWidth);
    PlacePoints();
}

// Sets the points anew at each fixed step, so the line follows waypoints that move or a changed
// height.
void RouteLine::FixedUpdate() {
    PlacePoints();
}

void RouteLine::PlacePoints() {
    if (!line) return;
    line->SetPositionCount(static_cast<int>(route.size()));
    for (size_t i = 0; i < route.size(); ++i)
        if (Waypoint* w = route[i].get())
            line->SetPosition(static_cast<int>(i), w->position() + eng::Vector3{0, height, 0});
}

void NavigationLines::Start() {
    if (!switcher) switcher = world().FindObjectOfType<Switcher>();
}

// A line object must bear the name of its route's object to be shown. Without a vehicle or path
// the name becomes "-1", which hides the lines of ordinary routes.
void NavigationLines::FixedUpdate() {
    Switcher* s = switcher.get();
    Trolleybus* t = s ? s->current() : nullptr;
    currentRoute = t && t->path ? RouteName(t->path.get()) : std::string("-1");
    for (auto& l : line)
        if (RouteLine* r = l.get()) r->gameObject().SetActive(r->gameObject().name() == currentRoute);
}

RouteLine* NavigationLines::shownLine() const {
    for (auto& l : line)
        if (RouteLine* r = l.get(); r && r->gameObject().activeSelf()) return r;
    return nullptr;
}

void Markers::Start() {
    StartTask(Watch());
}

// Applies the setting once at start and again after each change. Only the value 1 means on; a
// missing setting reads as 0. With isOn false, the wait ends when the stored value becomes 1.
eng::Task Markers::Watch() {
    for (;;) {
        isOn = FilePrefs::GetInt("Markers", 0) == 1;
        for (auto& m : markers)
            if (eng::SceneObject* o = m.get()) o->SetActive(isOn);
        co_await eng::WaitUntil{[this] { return isOn != (FilePrefs::GetInt("Markers", 0) == 1); }};
        co_await eng::NextFrame{};
    }
}

void RegisterRouteComponents() {
    using eng::ComponentRegistry;
    ComponentRegistry::Register<RoutesMenu>("RoutesMenu");
    ComponentRegistry::Register<RouteLine>("RouteLine");
    ComponentRegistry::Register<NavigationLines>("NavigationLines");
    ComponentRegistry::Register<Markers>("Markers");
    // Registered under text names besides the components, so that the UI can call Select and
    // Release by name; renaming one here breaks whatever refers to it.
    eng::UiMethods::Register<RoutesMenu>("RoutesMenu", "Select", &RoutesMenu::Select);
    eng::UiMethods::Register<RoutesMenu>("RoutesMenu", "Release", &RoutesMenu::Release);
}

}  // namespace game
