// The route menu on NSK: every route with its instructions and start, the four checks and the reason
// the status shows, putting the vehicle under control on a route (a fresh vehicle of the same model
// and livery at the start, driven by the AI, serving the stops), release, the route line shown, the
// markers' setting, and a vehicle whose model the spawner lacks kept as it is.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/physics/rigidbody.h"
#include "engine/render/effects.h"
#include "engine/render/texture.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/traffic/Path.h"
#include "game/ui/PauseMap.h"
#include "game/vehicle/Battery.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Towing.h"
#include "tests/scene_nsk/nsk_map_windows.h"

namespace {

using nsktest::NskWindows;
using trolleysim_test::LogLines;

const std::string& Localized(std::string_view key) {
    return game::LocalizationManager::Instance().GetLocalizedValue(key);
}

class NskRoutes : public NskWindows {
protected:
    // The base fixture must come first: it finds the menu and makes the world that Tap sends its
    // key to. Every test here therefore begins with the route window open.
    void SetUp() override {
        NskWindows::SetUp();
        Tap(eng::Key::E);
        ASSERT_TRUE(menu->gameObject().activeSelf()) << "E opens the route menu";
    }
    // Picks a route in the list as the player does.
    void Pick(const std::string& route) {
        const auto& options = menu->routesList->options;
        auto it = std::find(options.begin(), options.end(), route);
        ASSERT_NE(it, options.end()) << route;
        // The list takes a position, not a name, so the iterator is turned into an index: with the
        // options 1, 2, 3, 4, 5, 8, picking "8" sets 5.
        menu->routesList->SetValue(static_cast<int>(it - options.begin()));
        Frames(1);
    }
    // Finds a route by the name of its path object, passing over entries without one. The result
    // refers into the menu's own list, so it holds only while that list is unchanged.
    const game::RouteProperties& Route(const std::string& name) {
        for (auto& r : menu->routeProperties)
            if (r.route && r.route->gameObject().name() == name) return r;
        // ASSERT macros cannot be used in a function that returns a value, so a miss is recorded
        // as a failure and the first entry is returned to let the test run on.
        ADD_FAILURE() << "no route " << name;
        return menu->routeProperties.front();
    }
    game::Trolleybus& Current() { return *switcher->current(); }
    int IndexOf(const std::string& model) {
        // Compares the root's name, which is the model name, and gives the first match when
        // several vehicles share a model.
        for (int i = 0; i < switcher->count(); ++i)
            if (RootOf(*switcher->trolls[static_cast<size_t>(i)])->name() == model) return i;
        ADD_FAILURE() << "no " << model;
        return 0;
    }
    // Stands a vehicle's body on a route's start (or wherever).
    static void Place(game::Trolleybus& t, eng::Vector3 p, eng::Quaternion q) {
        eng::SceneObject* root = RootOf(t);
        root->transform().SetPositionAndRotation(p, q);
        if (t.carRigidbody) {
            // The body is moved along with the transform and its speed is cleared, so that it does
            // not carry its old motion away from the new place.
            t.carRigidbody->SetVelocity({0, 0, 0});
            t.carRigidbody->MovePosition(p);
        }
    }
};

TEST_F(NskRoutes, EveryRouteIsListedWithItsInstructionsAndAStartUnderItsWires) {
    // The list is compared whole, so order counts too, and there is no route 6 or 7.
    std::vector<std::string> want = {"1", "2", "3", "4", "5", "8"};
    EXPECT_EQ(menu->routesList->options, want);
    for (const std::string& name : want) {
        Pick(name);
        const game::RouteProperties& r = Route(name);
        EXPECT_NE(Localized(r.routeDecscription), "noloc") << name;
        EXPECT_EQ(menu->instructions->text, Localized(r.routeDecscription));
        ASSERT_NE(r.startPosition.get(), nullptr);
        // Fatal on purpose: swartWP indexes the waypoints just below and must lie inside the path.
        ASSERT_GT(r.route->count(), r.swartWP);
        // The start stands just before the first waypoint driven to.
        const float d =
            eng::Vector3::Distance(r.startPosition->transform().position(),
                                   r.route->waypoints[static_cast<size_t>(r.swartWP)]->position());
        EXPECT_LT(d, 16.0f) << name;
        EXPECT_EQ(r.needAX, name == "8") << "only route 8 runs off the wires";
    }
}

// One check failing at a time, and two at once (the higher index is the reason shown).
struct CheckCase {
    const char* name;
    const char* route;
    const char* model;
    bool occupyStart;
    int batteryCapacity;  // -1: leave the model's
    bool mayRunRoutes;
    bool towed;
    // An index into the menu's checks: 0 start occupied, 1 no battery run, 2 not allowed on
    // routes, 3 towed.
    int shownFailure;  // -1: all pass
};

class NskRouteChecks : public NskRoutes, public ::testing::WithParamInterface<CheckCase> {};

// Each case sets up its obstacles first, then picks the route and lets frames pass so that the
// menu works out its checks from the finished state.
TEST_P(NskRouteChecks, TheStatusShowsTheReasonOfTheHighestFailingCheck) {
    const CheckCase& c = GetParam();
    ControlIndex(IndexOf(c.model));
    game::Trolleybus& t = Current();
    const game::RouteProperties& r = Route(c.route);
    if (c.occupyStart) {
        // Another vehicle's body over the start.
        game::Trolleybus* other =
            switcher->trolls[static_cast<size_t>((switcher->currentTroll + 1) % switcher->count())].get();
        // The other vehicle is the next in the list, wrapping at the end: with 13 vehicles and
        // number 12 under control, (12 + 1) % 13 gives 0. It is thus a different one whenever the
        // list holds at least two.
        Place(*other, r.startPosition->transform().position(), r.startPosition->transform().rotation());
    }
    // With -1 the battery is not even looked up, which lets the ZiU cases run on a model that has
    // none. Any other value needs the component to exist.
    if (c.batteryCapacity >= 0) {
        auto* b = RootOf(t)->GetComponent<game::Battery>();
        ASSERT_NE(b, nullptr) << c.model;
        b->batteryCapacity = c.batteryCapacity;
    }
    t.thisTrolleybusCanRunOnRoutes = c.mayRunRoutes;
    if (c.towed) {
        // On a tow bar: every model carries its Towed, switched on while it is towed.
        auto* towed = RootOf(t)->GetComponent<game::Towed>();
        ASSERT_NE(towed, nullptr) << c.model;
        towed->active = true;
    }
    Pick(c.route);
    Frames(2);

    EXPECT_EQ(game::RoutesMenu::ShownFailure(menu->routeChecks), c.shownFailure);
    if (c.shownFailure < 0) {
        EXPECT_EQ(menu->status->text, Localized(game::keys::kRouteStartFree));
        EXPECT_EQ(menu->status->color, menu->_свободно);
        EXPECT_TRUE(menu->select->interactable);
    } else {
        // The order must match the check indices, because shownFailure picks the expected text: 2
        // reads kIfNotAllowed.
        const std::string_view keys[] = {game::keys::kRouteStartOccupied, game::keys::kIfNoAutonomous,
                                         game::keys::kIfNotAllowed, game::keys::kIfTowed};
        EXPECT_EQ(menu->status->text, Localized(keys[c.shownFailure]));
        EXPECT_EQ(menu->status->color, menu->_занято);
        EXPECT_FALSE(menu->select->interactable);
    }
}

// The two battery cases mark the limit: a capacity of 99 is refused on route 8 and 100 is
// accepted. In the last case checks 0 and 3 both fail and 3 is expected, since the higher index
// wins. The lambda names each test after its case, so the names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NskRouteChecks,
    ::testing::Values(CheckCase{"AllPass", "1", "ZiU", false, -1, true, false, -1},
                      CheckCase{"StartOccupied", "1", "ZiU", true, -1, true, false, 0},
                      CheckCase{"BatteryRouteWithoutBattery", "8", "ZiU", false, -1, true, false, 1},
                      CheckCase{"BatteryOf99", "8", "BKM_321", false, 99, true, false, 1},
                      CheckCase{"BatteryOf100", "8", "BKM_321", false, 100, true, false, -1},
                      CheckCase{"NotForRoutes", "2", "ZiU", false, -1, false, false, 2},
                      CheckCase{"Towed", "3", "ZiU", false, -1, true, true, 3},
                      CheckCase{"TowedAndStartOccupied", "3", "ZiU", true, -1, true, true, 3}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(NskRoutes, TheVehicleUnderControlOnTheStartDoesNotOccupyIt) {
    const game::RouteProperties& r = Route("4");
    // Puts the player's own vehicle where StartOccupied puts a foreign one; here the check must
    // still pass.
    Place(Current(), r.startPosition->transform().position(), r.startPosition->transform().rotation());
    Pick("4");
    Frames(2);
    EXPECT_TRUE(menu->routeChecks[game::RoutesMenu::kStartFree]);
}

TEST_F(NskRoutes, SelectReplacesTheVehicleKeepingModelAndLiveryAndTheAIServesTheRoute) {
    game::Trolleybus& old = Current();
    eng::SceneObject* oldRoot = RootOf(old);
    const std::string model = oldRoot->name();
    const int index = switcher->currentTroll;
    const int count = switcher->count();
    auto livery = std::make_shared<eng::Texture2D>(4, 4);
    livery->name = "city";
    old.trollRepaints.ApplyLivery(livery);
    // The name is set apart from the texture, and both are checked on the new vehicle further
    // down.
    old.trollRepaints.repaintName = "city";
    // Kept by address only: the old vehicle is gone once it is replaced.
    const void* oldMaterial = old.trollRepaints.liveryMaterial();
    Pick("1");
    const game::RouteProperties& r = Route("1");

    // Starts collecting before the press, so that no line of the replacement is missed.
    LogLines log;
    menu->select->Press();
    EXPECT_TRUE(menu->replacing());
    EXPECT_FALSE(switcher->canSwitch) << "no switching while the vehicle is replaced";
    EXPECT_FALSE(menu->select->interactable);
    // The replacement is followed frame by frame: after the first frame the choice is logged,
    // after the second the new vehicle has its route and switching is allowed again. Tests that
    // only need the result run three frames.
    Frames(1);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, model + ": выбран маршрут: 1"), 1);
    Frames(1);
    EXPECT_FALSE(menu->replacing());
    EXPECT_TRUE(switcher->canSwitch);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, model + ": присвоен новый маршрут '1'"), 1);

    // Fetched anew, because the reference taken at the start names the replaced vehicle and serves
    // only for comparing addresses from here on.
    game::Trolleybus& t = Current();
    EXPECT_NE(&t, &old);
    EXPECT_EQ(switcher->currentTroll, index);
    EXPECT_EQ(switcher->count(), count);
    EXPECT_EQ(world().FindByName(model) != nullptr, true);
    EXPECT_EQ(RootOf(t)->name(), model) << "the same model, named as its template";
    EXPECT_TRUE(t.AI);
    EXPECT_TRUE(t.activeControl);
    EXPECT_EQ(Controlled(), 1);
    EXPECT_EQ(t.path.get(), r.route.get());
    EXPECT_EQ(t.startWP, r.swartWP);
    EXPECT_LT(
        eng::Vector3::Distance(RootOf(t)->transform().position(), r.startPosition->transform().position()),
        0.5f);
    // Compares the texture's address, so the very same livery object must be shown, not an equal
    // copy.
    EXPECT_EQ(t.trollRepaints.shownLivery(), livery.get()) << "the livery goes with the vehicle";
    EXPECT_EQ(t.trollRepaints.repaintName, "city");
    EXPECT_NE(t.trollRepaints.liveryMaterial(), nullptr);
    EXPECT_NE(static_cast<const void*>(t.trollRepaints.liveryMaterial()), oldMaterial)
        << "on a material of its own";

    // The line of route 1 is the one shown.
    auto* nav = world().FindObjectOfType<game::NavigationLines>();
    ASSERT_NE(nav, nullptr);
    Frames(2);
    ASSERT_NE(nav->shownLine(), nullptr);
    EXPECT_EQ(nav->shownLine()->gameObject().name(), "1");
    // The line has one point for each waypoint of the route.
    EXPECT_EQ(nav->shownLine()->line->positionCount(), r.route->count());

    // The AI raises the poles, drives the route and halts at its stops.
    bool stopped = false, leftStop = false;
    // Gives the bus at most 7200 frames and ends early once it has left a stop. The two flags need
    // an order: onStop must first be seen true, and only a later frame with it false counts as
    // leaving, so a bus that has not yet reached a stop does not pass.
    for (int i = 0; i < 60 * 120 && !leftStop; ++i) {
        Frames(1);
        if (t.trollAI.onStop) stopped = true;
        if (stopped && !t.trollAI.onStop) leftStop = true;
    }
    EXPECT_TRUE(t.ShtangiIsConnected());
    EXPECT_TRUE(stopped) << "served a stop of route 1";
    EXPECT_TRUE(leftStop);
    EXPECT_GT(t.nextWaypoint, r.swartWP);
}

TEST_F(NskRoutes, SelectingAnotherRouteOnARouteLogsBothAndReplacesAgain) {
    Pick("1");
    menu->select->Press();
    Frames(3);
    // Kept only to compare addresses after the second replacement.
    game::Trolleybus* first = &Current();
    const std::string model = RootOf(*first)->name();
    Pick("3");
    Frames(1);
    // The start of route 3 must be free and the other checks passed, or the press below would test
    // nothing.
    ASSERT_TRUE(menu->select->interactable) << menu->status->text;
    LogLines log;
    menu->select->Press();
    Frames(3);
    // A single line covers both the release and the new choice, unlike the first selection, which
    // names only the chosen route.
    EXPECT_EQ(log.Count(eng::LogLevel::Info, model + ": освобождён от маршрута '1'. Выбран маршрут: 3"), 1);
    EXPECT_NE(&Current(), first);
    EXPECT_EQ(Current().path.get(), Route("3").route.get());
    EXPECT_EQ(menu->currentRouteText->text, Localized(game::keys::kCurrentRoute) + ": 3");
}

TEST_F(NskRoutes, ReleaseLeavesTheVehicleBrakedWithoutARouteOrLine) {
    Pick("2");
    menu->select->Press();
    // Lets the bus get under way on its route, so that the standstill checked later comes from the
    // release.
    run_->Run(20);
    game::Trolleybus& t = Current();
    const std::string model = RootOf(t)->name();
    ASSERT_TRUE(menu->release->interactable);
    LogLines log;
    menu->release->Press();
    // Checked before any frame runs: the release is logged within the press itself.
    EXPECT_EQ(log.Count(eng::LogLevel::Info, model + ": освобождён от маршрута '2'"), 1);
    // Braking takes time, so speed, path and button are read only after this run.
    run_->Run(15);
    EXPECT_EQ(t.path.get(), nullptr);
    EXPECT_TRUE(t.AI) << "still the AI's, standing";
    EXPECT_LT(t.carRigidbody->velocity().magnitude(), 0.3f);
    EXPECT_FALSE(menu->release->interactable);
    EXPECT_EQ(menu->currentRouteText->text, Localized(game::keys::kNo));
    EXPECT_EQ(world().FindObjectOfType<game::NavigationLines>()->shownLine(), nullptr);
}

TEST_F(NskRoutes, AVehicleWhoseModelTheSpawnerLacksIsKept) {
    game::Trolleybus& t = Current();
    eng::SceneObject* root = RootOf(t);
    // Renaming the root is enough to make the model unknown, since the spawner's templates are
    // matched by name.
    root->SetName("Prototype");
    Pick("1");
    const int count = switcher->count();
    LogLines log;
    menu->Select();
    Frames(3);
    EXPECT_EQ(switcher->current(), &t) << "the vehicle stays";
    EXPECT_EQ(switcher->count(), count);
    // A replacement given up halfway could leave an empty entry in the list, so each one is
    // checked besides the count.
    for (auto& r : switcher->trolls) EXPECT_NE(r.get(), nullptr);
    EXPECT_EQ(t.path.get(), nullptr);
    EXPECT_FALSE(menu->replacing());
    EXPECT_TRUE(switcher->canSwitch);
    // The usual line about the chosen route must not appear when nothing was replaced; a warning
    // or worse has to be there instead.
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Prototype: выбран маршрут: 1"), 0);
    EXPECT_FALSE(log.AtLeast(eng::LogLevel::Warning).empty());
}

TEST_F(NskRoutes, TheMarkersFollowTheirSetting) {
    auto* markers = world().FindObjectOfType<game::Markers>();
    ASSERT_NE(markers, nullptr);
    // One marker for each route, so the counts below speak for all routes.
    ASSERT_EQ(markers->markers.size(), menu->routeProperties.size());
    auto shown = [&] {
        int n = 0;
        // An empty or inactive marker adds 0, so only those switched on are counted.
        for (auto& m : markers->markers) n += m && m->activeSelf() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(shown(), 0) << "hidden by default";
    // The setting is changed through the preferences alone; the markers must notice it by
    // themselves within the next two frames, both on and off.
    game::FilePrefs::SetInt("Markers", 1);
    Frames(2);
    EXPECT_EQ(shown(), static_cast<int>(markers->markers.size()));
    game::FilePrefs::SetInt("Markers", 0);
    Frames(2);
    EXPECT_EQ(shown(), 0);
}

TEST_F(NskRoutes, ThePauseMapDrawsTheCurrentRoute) {
    auto* map = world().FindObjectOfType<game::PauseMap>(true);
    ASSERT_NE(map, nullptr);
    // The map gets its switcher from the test, and through it the vehicle whose route is drawn.
    map->switcher = switcher;
    map->LoadMap();
    EXPECT_TRUE(map->routeLine.empty()) << "the depot bus has no route";
    // Clears the first drawing, so that the points counted after the second LoadMap come from
    // route 5 alone.
    map->ClearMap();
    Pick("5");
    menu->select->Press();
    Frames(3);
    map->LoadMap();
    EXPECT_GT(map->routeLine.size(), 20u);
    map->ClearMap();
    EXPECT_TRUE(map->routeLine.empty());
}

TEST_F(NskRoutes, TheStateDumpShowsTheSpawnerTheRoutesAndTheLineShown) {
    eng::Json d = run_->Dump();
    // Fatal, because indexing a missing key on a non-const JSON object would quietly add a null
    // instead of showing that the section is absent.
    ASSERT_TRUE(d.contains("spawner"));
    EXPECT_EQ(d["spawner"]["spawnPlaceOccupied"], false);
    EXPECT_EQ(d["spawner"]["models"].size(), spawner->trolleybusProperties.size());
    ASSERT_TRUE(d.contains("routes"));
    const eng::Json& routes = d["routes"];
    EXPECT_EQ(routes["windowOpen"], true);
    EXPECT_TRUE(routes["currentRoute"].is_null());
    EXPECT_TRUE(routes["routeLineShown"].is_null());
    ASSERT_EQ(routes["routes"].size(), 6u);
    for (const eng::Json& r : routes["routes"]) {
        // The depot's ZiU has no battery: only route 8 refuses it.
        EXPECT_EQ(r["status"], r["name"] == "8" ? "еслинетах" : "началомаршрутасвободно") << r["name"];
        EXPECT_EQ(r["needAX"], r["name"] == "8");
    }
    Pick("4");
    menu->select->Press();
    Frames(3);
    // The reference named routes points into the previous dump and is no longer valid after this
    // assignment, so the checks that follow index d again.
    d = run_->Dump();
    EXPECT_EQ(d["routes"]["currentRoute"], "4");
    EXPECT_EQ(d["routes"]["routeLineShown"], "4");
    int onRoute4 = 0;
    // Only the vehicle under control is counted: an AI bus that also runs route 4 adds nothing,
    // and a controlled vehicle on another path adds 0. The sum is 1 only if the player's vehicle
    // has the route.
    for (const eng::Json& v : d["vehicles"])
        if (v["activeControl"] == true) onRoute4 += v["path"] == "4";
    EXPECT_EQ(onRoute4, 1) << "the vehicle under control runs route 4";
    spawner->SelectTroll("PAZ");
    spawner->Spawn();
    // The spawned vehicle must be in the world before the next dump can report the place as
    // occupied.
    Frames(3);
    d = run_->Dump();
    EXPECT_EQ(d["spawner"]["spawnPlaceOccupied"], true);
    EXPECT_EQ(d["spawner"]["spawned"], "PAZ");
    EXPECT_EQ(d["spawner"]["selectedTroll"], "PAZ");
}

}  // namespace
