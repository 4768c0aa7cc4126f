// Stops, blinker markers and the services of the NSK map: every route has stops 300 to 600 m apart
// on its lane, each with people waiting on the pavement; an AI trolleybus halts at a stop, takes its
// passengers on and drives off; every turn of a route has a blinker marker before it; the map carries
// the HUD and the log writer; every vehicle's name makes a valid statistics key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

#include "engine/core/json.h"
#include "engine/input/input.h"
#include "engine/io/xml.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/runner/headless.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/Logging.h"
#include "game/stops/Passenger.h"
#include "game/stops/Stop.h"
#include "game/traffic/BlinkerActivator.h"
#include "game/traffic/Path.h"
#include "game/traffic/SignPlate.h"
#include "game/ui/DrivingReadout.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/scene_nsk/nsk_once.h"
#include "tests/scene_nsk/nsk_plan.h"

namespace fs = std::filesystem;

namespace {

using mapbuilder::Vec2;
using nsktest::ArcOf;
using nsktest::Flat;
using nsktest::kSource;
using nsktest::NearestRoad;
using nsktest::NskPlan;
using nsktest::Plan;

// Thirty degrees, about 0.524 rad. A movement whose turn angle is smaller in size counts as
// straight on, both in the check of the map's markers and in the choice of a turn for the driving
// test, so the two agree on what needs a blinker.
constexpr double kTurn = 30.0 * mapbuilder::kPi / 180.0;

// The direction of travel past a stop: vehicles arrive along its local -Z.
Vec2 TravelOf(const game::Stop& s) {
    // Forward is the stop's local +Z, so both parts are negated to get the way the traffic goes.
    // An unrotated stop has forward (0, 0, 1) and gives (0, -1). The result has unit length, which
    // lets the tests read a dot product with it as metres along the lane.
    eng::Vector3 f = s.transform().forward();
    return Vec2{-f.x, -f.z}.Normalized();
}

// Whether a stop at `p` served heading `t` lies on a route's lane, and where along it.
bool OnLane(const mapbuilder::Path& lane, Vec2 p, Vec2 t, double* arc) {
    // The distance to the lane alone would not tell the two directions of a street apart, so the
    // heading is compared too. A dot product above 0.99 allows about 8 degrees; a lane running the
    // other way gives about -1. The arc is written even when the answer is false, so use it only
    // after true.
    double d = 0;
    *arc = ArcOf(lane, p, &d);
    return d < 0.3 && mapbuilder::Dot(mapbuilder::PointAt(lane, *arc).t, t) > 0.99;
}

// The tests on this fixture only read the loaded world. One that drives a vehicle or changes the
// scene belongs on NskTestBus, which loads a scene of its own.
class NskStops : public nsktest::NskOnce {};

// Stops are first assigned to routes by geometry, not by their names, and then sorted along each
// lane so that neighbours in a list are neighbours on the road.
TEST_F(NskStops, EveryRouteStopsEvery300To600MetresOnItsOwnLane) {
    const Plan& plan = NskPlan();
    auto stops = world().FindObjectsOfType<game::Stop>();
    ASSERT_GE(stops.size(), 20u);
    std::map<std::string, std::vector<std::pair<double, std::string>>> along;  // route -> (arc, stop)
    for (game::Stop* s : stops) {
        const std::string& name = s->gameObject().name();
        Vec2 p = Flat(s->transform().position()), t = TravelOf(*s);
        // A stop on a street shared by several routes goes into the list of each of them, with its
        // own arc on that route's lane. Only a stop that lies on no lane at all is an error.
        int routes = 0;
        for (const mapbuilder::RoutePlan& r : plan.net.routes) {
            double arc = 0;
            if (!OnLane(r.lane, p, t, &arc)) continue;
            ++routes;
            along[r.name].push_back({arc, name});
        }
        EXPECT_GE(routes, 1) << name << " stands on no route's lane";
    }
    // An entry in the map appears only when a stop was found for that route, so the sizes differ
    // when a route has none. This must come before the loop below, whose operator[] would create
    // the missing entries.
    ASSERT_EQ(along.size(), plan.net.routes.size()) << "a route without stops";
    for (const mapbuilder::RoutePlan& r : plan.net.routes) {
        auto& list = along[r.name];
        // The pairs sort by arc first; the stop's name only breaks ties.
        std::sort(list.begin(), list.end());
        const double len = mapbuilder::PathLength(r.lane);
        ASSERT_GE(list.size(), 3u) << r.name;
        for (size_t i = 0; i < list.size(); ++i) {
            // The route is a loop, so the last stop is followed by the first. On a lane of 2000 m,
            // stops at 1800 and 150 give 150 - 1800 + 2000 = 350 m. Within the lap, 400 to 800
            // gives 2400, which the remainder brings back to 400. Adding the length first matters
            // because fmod keeps the sign of a negative value.
            const auto& next = list[(i + 1) % list.size()];
            double gap = std::fmod(next.first - list[i].first + len, len);
            EXPECT_GE(gap, 300) << "route " << r.name << ": " << list[i].second << " to " << next.second;
            EXPECT_LE(gap, 600) << "route " << r.name << ": " << list[i].second << " to " << next.second;
        }
    }
}

TEST_F(NskStops, PeopleInVariedCoatsWaitOnThePavementBesideTheHaltingZone) {
    const Plan& plan = NskPlan();
    int people = 0;
    for (game::Stop* s : world().FindObjectsOfType<game::Stop>()) {
        const std::string& name = s->gameObject().name();
        ASSERT_GE(s->passenger.size(), 3u) << name;
        ASSERT_LE(s->passenger.size(), 6u) << name;
        // Nobody has boarded in the freshly loaded scene, so the count of people waiting has to
        // equal the whole list.
        EXPECT_EQ(s->WaitingCount(), static_cast<int>(s->passenger.size())) << name;
        ASSERT_TRUE(s->meshRenderer) << name << " has no marker";
        // The zone lies on the lane ahead of the stop, where the vehicle halts.
        auto* box = s->gameObject().GetComponent<eng::BoxCollider>();
        // This is an assertion and not an expectation because the box is dereferenced in the lines
        // that follow.
        ASSERT_TRUE(box && box->isTrigger()) << name;
        EXPECT_GE(box->size().z, 15.0f) << name;
        Vec2 p = Flat(s->transform().position()), t = TravelOf(*s);
        // The box's centre is local to the stop; taking it through the transform brings the stop's
        // rotation into the check. With the offset split along the heading, a centre 9 m ahead on
        // the lane gives a dot product of 9 and a cross product of 0.
        Vec2 zone = Flat(s->transform().TransformPoint(box->center()));
        EXPECT_GT(mapbuilder::Dot(zone - p, t), 5.0) << name << ": the zone is not ahead";
        EXPECT_LT(std::fabs(mapbuilder::Cross(t, zone - p)), 0.3) << name << ": the zone is off the lane";

        // The plate under the marker names the stop and its routes, and its writing is drawn.
        eng::Transform* plate = s->transform().Find("Marker/Name plate/Front");
        ASSERT_NE(plate, nullptr) << name;
        auto* sign = plate->gameObject().GetComponent<game::SignPlate>();
        ASSERT_NE(sign, nullptr) << name;
        EXPECT_TRUE(sign->drawn()) << name;
        ASSERT_EQ(sign->lines.size(), 2u) << name;
        // Searching backwards from position 0 can only match at the very start, so this asks
        // whether the object's name begins with the plate's first line followed by " stop (". The
        // second line may stand anywhere in the name.
        EXPECT_EQ(name.rfind(sign->lines[0] + " stop (", 0), 0u) << sign->Shown() << " on " << name;
        EXPECT_NE(name.find(sign->lines[1]), std::string::npos) << sign->Shown() << " on " << name;

        // Material names are collected in a set, which drops duplicates. Four people with only
        // three different coats leave a size of 3 against 4, and the comparison after the loop
        // fails.
        std::set<std::string> coats;
        for (auto& ref : s->passenger) {
            game::Passenger* q = ref.get();
            ASSERT_NE(q, nullptr) << name;
            ++people;
            eng::Vector3 at = q->transform().position();
            EXPECT_TRUE(q->gameObject().CompareTag("Player")) << name;
            EXPECT_TRUE(q->characterController) << name;
            EXPECT_TRUE(q->anim) << name;
            // On the pavement at the driver's right, beside the zone's first metres (the doors).
            double half = 0, fromCentre = NearestRoad(plan, at, &half);
            EXPECT_GT(fromCentre, half + 0.5)
                << q->gameObject().name() << " at " << name << " stands on the road";
            EXPECT_LT(fromCentre, half + 4.1)
                << q->gameObject().name() << " at " << name << " is off the pavement";
            // The distance from the road's centre is the same on both pavements. The projection on
            // the driver's right is what rules out the opposite side, where it would be negative.
            EXPECT_GT(mapbuilder::Dot(Flat(at) - p, t.Right()), 2.0)
                << name << ": not on the right-hand kerb";
            // Measured from the stop itself, forwards or backwards along the lane, so the people
            // stand within 8 m of it either way.
            EXPECT_LT(std::fabs(mapbuilder::Dot(Flat(at) - p, t)), 8.0) << name;
            eng::Transform* body = q->transform().Find("Figure/Body");
            ASSERT_NE(body, nullptr) << name;
            auto* r = body->gameObject().GetComponent<eng::MeshRenderer>();
            ASSERT_TRUE(r && r->sharedMaterial()) << name;
            coats.insert(r->sharedMaterial()->name);
        }
        EXPECT_EQ(coats.size(), s->passenger.size()) << "two people at " << name << " wear the same coat";
    }
    // This agrees with the smallest numbers accepted elsewhere: 20 stops with 3 people at each
    // make 60.
    EXPECT_GE(people, 60);
}

// Markers are matched to a junction by where they stand on its incoming and outgoing lanes. For
// each step of a route three facts are gathered over all the markers: the right side is signalled,
// the wrong side is signalled, and something switches the blinker off.
TEST_F(NskStops, EveryTurnOfARouteHasItsBlinkerMarkerBeforeTheJunctionAndAnOffMarkerAfter) {
    const Plan& plan = NskPlan();
    struct Marker {
        Vec2 p;
        const game::BlinkerActivator* b;
    };
    std::vector<Marker> markers;
    for (game::BlinkerActivator* b : world().FindObjectsOfType<game::BlinkerActivator>()) {
        auto* box = b->gameObject().GetComponent<eng::BoxCollider>();
        ASSERT_TRUE(box && box->isTrigger()) << b->gameObject().name();
        EXPECT_NEAR(b->transform().position().y, 1.5f, 0.5f) << "where the bodies pass";
        markers.push_back({Flat(b->transform().position()), b});
    }
    // Looks for the route's name in one of the marker's two lists. A marker shared by several
    // routes can send them different ways, so a marker standing in the right place says nothing
    // until its list has been read.
    auto lists = [](const game::BlinkerActivator& b, const std::string& route, bool left) {
        const auto& l = left ? b.routesToLeft : b.routesToRight;
        return std::find(l.begin(), l.end(), route) != l.end();
    };
    int turns = 0;
    for (const mapbuilder::RoutePlan& r : plan.net.routes)
        for (const mapbuilder::RouteStep& step : r.steps) {
            const mapbuilder::Movement& m = plan.net.movements[static_cast<size_t>(step.movement)];
            if (plan.net.nodes[static_cast<size_t>(m.node)].edges.size() < 3) continue;  // a bend
            mapbuilder::Path in = plan.net.RunLane(m.in), out = plan.net.RunLane(m.out);
            // A positive angle is a turn to the left, a negative one to the right; the calls of
            // the lambda below rest on that sign.
            double angle = mapbuilder::TurnAngle(in.back().t, out.front().t);
            const std::string where = "route " + r.name + " at " + plan.city.NodeName(m.node);
            const double inLen = mapbuilder::PathLength(in);
            bool signalled = false, wrong = false, off = false;
            for (const Marker& k : markers) {
                double d = 0, arc = ArcOf(in, k.p, &d);
                // The window is counted back from the end of the incoming lane. On a lane of 200
                // m, a marker at arc 160 is 40 m before the end and counts, while one at arc 190
                // is only 10 m before it and comes too late.
                if (d < 0.5 && inLen - arc >= 15 && inLen - arc <= 60) {
                    signalled = signalled || lists(*k.b, r.name, angle > 0);
                    // The comparison is turned round, so this reads the list of the other side.
                    // For a slight bend, say 0.1 rad, the two flags between them cover both lists,
                    // which is how a movement straight on is shown to have no signal at all.
                    wrong = wrong || lists(*k.b, r.name, angle < 0);
                }
                // The distance variable is used again here, now for the outgoing lane, so the
                // check on the incoming lane has to be finished first. Arc 0 is where the lane
                // leaves the junction.
                double arcOut = ArcOf(out, k.p, &d);
                if (d < 0.5 && arcOut <= 40 && k.b->toDisable) off = true;
            }
            EXPECT_FALSE(wrong) << where << ": a marker before the junction names the other side";
            // A movement straight on needs no marker to switch the blinker off and is not counted
            // as a turn.
            if (std::fabs(angle) < kTurn) {
                EXPECT_FALSE(signalled) << where << ": straight on, yet a marker signals a turn";
                continue;
            }
            ++turns;
            EXPECT_TRUE(signalled) << where << ": no marker switches the " << (angle > 0 ? "left" : "right")
                                   << " blinker on before the turn";
            EXPECT_TRUE(off) << where << ": nothing switches the blinker off after the turn";
        }
    // Without a lower bound the test would also pass on a map whose routes never turn.
    EXPECT_GE(turns, 8);
}

TEST_F(NskStops, TheMapCarriesTheHudAndTheLogWriter) {
    std::ifstream in(kSource / "content/scenes/NSK.json");
    eng::Json doc = eng::Json::parse(in, nullptr, true, true);
    // Only the top-level objects are collected, and a later object with the same template replaces
    // an earlier one. Asking for a template that is not there yields an empty string, so the
    // comparison fails without a crash.
    std::map<std::string, std::string> instances;  // template -> id
    for (const auto& o : doc["objects"])
        if (o.contains("template")) instances[o["template"].get<std::string>()] = o.value("id", "");
    EXPECT_EQ(instances["GameServices"], "services");
    EXPECT_EQ(instances["DrivingHUD"], "hud");
    EXPECT_EQ(world().FindObjectsOfType<game::DrivingReadout>().size(), 1u);
    EXPECT_NE(game::Logging::InstanceOrNull(), nullptr);
}

TEST_F(NskStops, EveryVehicleIsNamedAfterItsModelAndMakesAValidStatisticsKey) {
    auto buses = world().FindObjectsOfType<game::Trolleybus>();
    ASSERT_GE(buses.size(), 10u);
    for (game::Trolleybus* t : buses) {
        const std::string& name = t->gameObject().name();
        // The object's name has to be the file name of a template, so a vehicle renamed in the
        // scene alone fails here.
        EXPECT_TRUE(fs::exists(kSource / "content/templates" / (name + ".json")))
            << "\"" << name << "\" is no model's template name";
        // The key is held to the rules for an XML element name, which a space, for one, would
        // break.
        EXPECT_TRUE(eng::io::IsValidElementName(t->trollStatistic.MileageKey()))
            << t->trollStatistic.MileageKey();
    }
}

// ---------------------------------------------------------------------------- driving

// NSK with its route vehicles taken out and one AI ZiU standing on a waypoint of `route` some way
// before `ahead` on the lane heading `heading`: the drive to what is tested takes seconds.
class NskTestBus : public ::testing::Test {
protected:
    // The run goes first, and with it the world that the bus pointer refers to. The error code
    // keeps the removal from throwing when a test ended before any file was written.
    void TearDown() override {
        run.reset();
        std::error_code ec;
        fs::remove(file_, ec);
    }

    // Loads the changed scene; false (with a failure) when no waypoint lies `from`..`to` m before `ahead`.
    // With `byHand` the bus is the player's, driven by hand and under control (the depot's bus is not).
    bool LoadWithBusBefore(const std::string& route, Vec2 ahead, Vec2 heading, double from, double to,
                           bool byHand = false) {
        // The map is changed as JSON in memory and saved under another name, so the scene in the
        // source tree stays as it is.
        std::ifstream in(kSource / "content/scenes/NSK.json");
        eng::Json doc = eng::Json::parse(in, nullptr, true, true);
        const std::string pathId = "route_" + route;
        Vec2 best;
        double bestGap = 1e9;
        for (auto& o : doc["objects"]) {
            if (o.value("name", "") == "SpawnZone") {
                // Depot vehicles stay; the AI ones (and the second cars of their trains, which
                // carry components of their own) would only be in the way.
                eng::Json kept = eng::Json::array();
                for (auto& v : o["children"]) {
                    auto& tb = v["overrides"][""]["components"]["Trolleybus"];
                    if (tb.value("AI", false) || v.contains("components")) continue;
                    // Taking control away from the depot's vehicles leaves the test bus as the
                    // only one under control, and the search after loading finds it by that flag.
                    if (byHand) tb["activeControl"] = false;
                    kept.push_back(v);
                }
                o["children"] = kept;
            }
            if (o.value("name", "") != "Routes") continue;
            for (auto& path : o["children"]) {
                if (path.value("id", "") != pathId) continue;
                for (auto& wp : path["children"]) {
                    Vec2 p{wp["position"][0].get<double>(), wp["position"][2].get<double>()};
                    // The offset is split along the heading and across it. For a range of 45 to 75
                    // m the aim is 60: a waypoint 52 m before misses it by 8, one at 63 m misses
                    // by 3 and is taken. The limit of 0.2 m across keeps other lanes out, and
                    // works because the callers choose a straight approach.
                    double before = mapbuilder::Dot(ahead - p, heading);
                    double aside = std::fabs(mapbuilder::Cross(heading, ahead - p));
                    double want = (from + to) / 2;
                    if (aside < 0.2 && before >= from && before <= to && std::fabs(before - want) < bestGap) {
                        bestGap = std::fabs(before - want);
                        best = p;
                    }
                }
            }
        }
        // The starting value of 1e9 is still there when no waypoint matched.
        if (bestGap > 1e8) {
            ADD_FAILURE() << "no waypoint of route " << route << " lies " << from << " to " << to
                          << " m before (" << ahead.x << ", " << ahead.z << ")";
            return false;
        }
        eng::Json bus;
        bus["template"] = "ZiU";
        bus["id"] = "testbus";
        bus["name"] = "ZiU";
        bus["position"] = {best.x, 1.0, best.z};
        bus["rotation"]["euler"] = {0.0, mapbuilder::YawOfVehicle(heading), 0.0};
        // The two flags are opposites, so the bus is driven either by the AI or by hand. It gets
        // the route's path in both cases.
        bus["overrides"][""]["components"]["Trolleybus"] = {
            {"AI", !byHand}, {"activeControl", byHand}, {"path", {{"ref", pathId}}}};
        doc["objects"].push_back(bus);
        // The process id keeps test processes that run at the same time from writing to the same
        // file.
        file_ = fs::temp_directory_path() / ("nsk_testbus_" + std::to_string(::getpid()) + ".json");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the scene is loaded from it.
        std::ofstream(file_) << doc.dump();
        run = std::make_unique<eng::HeadlessRun>();
        if (eng::Result<> loaded = run->LoadScene(file_.string()); !loaded) {
            ADD_FAILURE() << loaded.error();
            return false;
        }
        run->RunFrames(1);
        // The flag alone identifies the bus: the other AI vehicles were dropped from the
        // SpawnZone, and in a run by hand the others there lost their control.
        for (game::Trolleybus* t : run->world().FindObjectsOfType<game::Trolleybus>())
            if (byHand ? t->activeControl : t->AI) bus_ = t;
        if (!bus_) ADD_FAILURE() << "the test bus is not in the scene";
        return bus_ != nullptr;
    }

    // Time is that of the simulation, not of the wall clock. The condition is tested before each
    // frame, so one that already holds costs no frame, and once more after the last frame, so a
    // change in that frame still counts.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        const double end = run->time() + seconds;
        while (run->time() < end) {
            if (done()) return true;
            run->RunFrames(1);
        }
        return done();
    }
    float Speed() const { return bus_->carRigidbody ? bus_->carRigidbody->velocity().magnitude() : 0.0f; }
    Vec2 Where() const { return Flat(bus_->transform().position()); }

    std::unique_ptr<eng::HeadlessRun> run;
    // Points into the world owned by the run and must not be used once the run is reset.
    game::Trolleybus* bus_ = nullptr;

private:
    fs::path file_;
};

TEST_F(NskTestBus, AnAiTrolleybusHaltsAtAStopOpensItsDoorsTakesThePeopleOnAndDrivesOff) {
    const Plan& plan = NskPlan();
    // A stop with a straight lane well before it, so the bus arrives as it would along its route.
    const mapbuilder::StopPlace* pick = nullptr;
    for (const mapbuilder::StopPlace& st : plan.net.stops) {
        mapbuilder::Path lane = plan.net.RunLane(st.run);
        // Requiring 100 m of lane before the stop keeps the arc 80 m back from going negative. A
        // dot product above 0.9999 allows less than one degree. The bus is then placed at most 75
        // m back, inside the stretch this looks at.
        if (st.s >= 100 && mapbuilder::Dot(mapbuilder::PointAt(lane, st.s - 80).t, st.at.t) > 0.9999) {
            pick = &st;
            break;
        }
    }
    ASSERT_NE(pick, nullptr);
    ASSERT_TRUE(LoadWithBusBefore(pick->routes[0], pick->at.p, pick->at.t, 45, 75));
    game::Stop* stop = nullptr;
    // The planned stop and the loaded one are matched by position, to within a centimetre.
    for (game::Stop* s : run->world().FindObjectsOfType<game::Stop>())
        if (mapbuilder::Distance(Flat(s->transform().position()), pick->at.p) < 0.01) stop = s;
    ASSERT_NE(stop, nullptr);
    const std::string name = stop->gameObject().name();
    // Taken before the bus arrives; it is compared later with the number who boarded and with the
    // number waiting again afterwards.
    const int waiting = stop->WaitingCount();
    ASSERT_GE(waiting, 3) << name;

    // The waits follow the order of the service: the stop claims the bus, the bus halts, the doors
    // open. Each has its own time limit, so a failure tells which step did not happen.
    ASSERT_TRUE(RunUntil([&] { return stop->troll.get() == &bus_->gameObject(); }, 25))
        << "the bus never reached " << name << "; it is at (" << Where().x << ", " << Where().z << ")";
    EXPECT_TRUE(bus_->trollAI.onStop);
    ASSERT_TRUE(RunUntil([&] { return Speed() < 0.05f; }, 10)) << "the bus does not halt at " << name;
    ASSERT_TRUE(RunUntil([&] { return bus_->trollDoors.opened; }, 5)) << "the doors stay shut";
    EXPECT_LT(stop->distanceToTroll, stop->criticDistance);

    // Everyone walks to a door and boards; the bus counts them.
    ASSERT_TRUE(RunUntil([&] { return stop->WaitingCount() == 0; }, 40))
        << stop->WaitingCount() << " of " << waiting << " still wait at " << name;
    EXPECT_EQ(bus_->trollStatistic.passengersBoarded, waiting);
    EXPECT_EQ(Speed() < 0.1f, true) << "the bus moved while people boarded";

    // Doors shut, the left blinker signals the pull-out, the bus drives off and the stop recovers.
    ASSERT_TRUE(RunUntil([&] { return !bus_->trollDoors.opened; }, 3));
    EXPECT_TRUE(bus_->trollLights.LeftBlinkerOn);
    ASSERT_TRUE(RunUntil([&] { return !bus_->trollAI.onStop; }, 3));
    // Taken once the AI has left its stop state, so the 25 m below are measured from where the bus
    // stood.
    const Vec2 halted = Where();
    ASSERT_TRUE(RunUntil([&] { return mapbuilder::Distance(Where(), halted) > 25; }, 15)) << "the bus stays";
    EXPECT_GT(Speed(), 1.0f);
    EXPECT_TRUE(RunUntil([&] { return !bus_->trollLights.LeftBlinkerOn; }, 10))
        << "nothing switches the pull-out blinker off";
    // The stop takes its reload time before it is free again; the 5 s on top leave room for the
    // change of state.
    EXPECT_TRUE(RunUntil([&] { return std::string(stop->StateName()) == "free"; }, stop->reloadTime + 5));
    EXPECT_EQ(stop->WaitingCount(), waiting) << "the people are back for the next bus";
}

// The player drives to a stop as a driver would (the poles up, full pedal, then the held service
// brake timed to bring the front to rest at the stop's sign), opens the doors, everyone boards and
// counts for the player, closes them and drives off; nobody gets in once the doors are shut.
TEST_F(NskTestBus, ThePlayersBusIsServedAtAStopWhereItHaltsAtTheSign) {
    const Plan& plan = NskPlan();
    const mapbuilder::StopPlace* pick = nullptr;
    for (const mapbuilder::StopPlace& st : plan.net.stops) {
        mapbuilder::Path lane = plan.net.RunLane(st.run);
        // Unlike the AI's test, this one also wants the lane straight 30 m past the stop, as the
        // distance to the sign is measured along one fixed heading.
        if (st.s >= 100 && mapbuilder::Dot(mapbuilder::PointAt(lane, st.s - 80).t, st.at.t) > 0.9999 &&
            mapbuilder::Dot(mapbuilder::PointAt(lane, st.s + 30).t, st.at.t) > 0.9999) {
            pick = &st;
            break;
        }
    }
    ASSERT_NE(pick, nullptr);
    ASSERT_TRUE(LoadWithBusBefore(pick->routes[0], pick->at.p, pick->at.t, 60, 90, true));
    ASSERT_FALSE(bus_->AI);
    game::Stop* stop = nullptr;
    for (game::Stop* s : run->world().FindObjectsOfType<game::Stop>())
        if (mapbuilder::Distance(Flat(s->transform().position()), pick->at.p) < 0.01) stop = s;
    ASSERT_NE(stop, nullptr);
    const std::string name = stop->gameObject().name();
    const int waiting = stop->WaitingCount();
    eng::Transform* marker = stop->transform().Find("Marker");
    ASSERT_NE(marker, nullptr) << name;
    const Vec2 sign = Flat(marker->position()), heading = pick->at.t;
    // Positive while the front is short of the sign, negative once it has passed. With the root 10
    // m before the sign, the front is 8.7 m away.
    auto toSign = [&] {
        const Vec2 front = Where() + heading * 1.3;  // the root lies 1.3 m behind the front
        return mapbuilder::Dot(sign - front, heading);
    };
    // The key stays down for one frame and up for another, so the two presses of Q later on arrive
    // as separate ones.
    auto press = [&](eng::Key k) {
        run->world().input().QueueKey(k, true);
        run->RunFrames(1);
        run->world().input().QueueKey(k, false);
        run->RunFrames(1);
    };
    press(eng::Key::T);
    ASSERT_TRUE(RunUntil([&] { return bus_->isOn; }, 5)) << "the poles found no wires";
    run->world().input().SetAxis("Vertical", 1);
    // The braking distance is v² / (2a) with a = 1.7 m/s², plus half a metre. At 10 m/s that is
    // 100 / 3.4 + 0.5, about 29.9 m, and the pedal is let go when the sign is that near.
    ASSERT_TRUE(RunUntil([&] { return toSign() <= Speed() * Speed() / (2 * 1.7) + 0.5; }, 30))
        << "the bus never came near " << name;
    run->world().input().SetAxis("Vertical", 0);
    // The brake is held until the bus stands and is released only after that wait.
    run->world().input().QueueKey(eng::Key::Space, true);
    ASSERT_TRUE(RunUntil([&] { return Speed() < 0.05f; }, 15));
    run->world().input().QueueKey(eng::Key::Space, false);
    run->RunFrames(1);
    EXPECT_NEAR(toSign(), 0.0, 3.0) << "the front did not halt at the sign of " << name;
    // The stop has to claim the bus from its position alone, for the doors have not been opened
    // yet.
    ASSERT_EQ(stop->troll.get(), &bus_->gameObject()) << name << " did not claim the bus halted at its sign";
    EXPECT_EQ(std::string(stop->StateName()), "serving");
    EXPECT_LT(stop->distanceToTroll, stop->criticDistance);

    // The total may already hold passengers, so the test compares the increase and not the value
    // itself.
    const int before = game::StatisticSystem::GetInt("Passengers");
    press(eng::Key::Q);
    ASSERT_TRUE(bus_->trollDoors.opened);
    ASSERT_TRUE(RunUntil([&] { return stop->WaitingCount() == 0; }, 40))
        << stop->WaitingCount() << " of " << waiting << " still wait at " << name;
    EXPECT_EQ(bus_->trollStatistic.passengersBoarded, waiting);
    EXPECT_EQ(game::StatisticSystem::GetInt("Passengers"), before + waiting);
    ASSERT_TRUE(RunUntil([&] { return std::string(stop->StateName()) == "departing"; }, 3));
    // The same key that opened the doors shuts them, so this press must come only after everyone
    // is aboard.
    press(eng::Key::Q);
    ASSERT_FALSE(bus_->trollDoors.opened);
    ASSERT_TRUE(RunUntil([&] { return stop->stopIsReloading; }, 4));
    run->world().input().SetAxis("Vertical", 1);
    ASSERT_TRUE(RunUntil([&] { return std::string(stop->StateName()) == "free"; }, stop->reloadTime + 3));
    EXPECT_EQ(stop->WaitingCount(), waiting);
    // The same total as before the doors closed shows that the refilled stop sent nobody after the
    // bus.
    EXPECT_EQ(bus_->trollStatistic.passengersBoarded, waiting) << "someone boarded after the doors closed";
    EXPECT_NE(stop->troll.get(), &bus_->gameObject()) << "the stop claimed the bus it had just served";
}

TEST_F(NskTestBus, AnAiTrolleybusSignalsItsTurnBeforeTheJunctionAndStopsSignallingAfterIt) {
    const Plan& plan = NskPlan();
    // A turn of a route after a long straight lane with no stop on its last 100 m.
    const mapbuilder::RoutePlan* route = nullptr;
    const mapbuilder::Movement* turn = nullptr;
    double angle = 0;
    for (const mapbuilder::RoutePlan& r : plan.net.routes) {
        for (const mapbuilder::RouteStep& step : r.steps) {
            const mapbuilder::Movement& m = plan.net.movements[static_cast<size_t>(step.movement)];
            if (plan.net.nodes[static_cast<size_t>(m.node)].edges.size() < 3) continue;
            mapbuilder::Path in = plan.net.RunLane(m.in);
            double len = mapbuilder::PathLength(in);
            double a = mapbuilder::TurnAngle(in.back().t, plan.net.RunLane(m.out).front().t);
            // Any stop in the last 130 m of the lane rules it out: on a lane of 200 m, one at arc
            // 80 does and one at arc 60 does not. Halting there would use the blinkers for the
            // stop and hide the signal for the turn.
            bool stopNear = false;
            for (const mapbuilder::StopPlace& st : plan.net.stops)
                stopNear = stopNear || (st.run == m.in && st.s > len - 130);
            // The length is tested before the arc 110 m from the end is used, so that arc is never
            // negative.
            if (std::fabs(a) < kTurn || stopNear || len < 150 ||
                mapbuilder::Dot(mapbuilder::PointAt(in, len - 110).t, in.back().t) < 0.9999)
                continue;
            route = &r;
            turn = &m;
            angle = a;
            break;
        }
        // The inner break leaves only the steps of one route; this one ends the search, so the
        // first turn that fits is kept.
        if (turn) break;
    }
    ASSERT_NE(turn, nullptr);
    mapbuilder::Path in = plan.net.RunLane(turn->in), out = plan.net.RunLane(turn->out);
    // The bus starts at least 70 m before the end of the lane, ahead of the 60 m within which the
    // markers are expected, so its blinker is still off at the start.
    ASSERT_TRUE(LoadWithBusBefore(route->name, in.back().p, in.back().t, 70, 100));
    const bool left = angle > 0;
    auto signalling = [&] {
        return left ? bus_->trollLights.LeftBlinkerOn : bus_->trollLights.RightBlinkerOn;
    };
    auto other = [&] { return left ? bus_->trollLights.RightBlinkerOn : bus_->trollLights.LeftBlinkerOn; };
    EXPECT_FALSE(signalling());
    // On before the bus reaches the junction (a red light may hold it there).
    ASSERT_TRUE(RunUntil(signalling, 40))
        << "route " << route->name << " at " << plan.city.NodeName(turn->node) << ": no "
        << (left ? "left" : "right") << " blinker before the turn";
    EXPECT_FALSE(other());
    double d = 0;
    // Measures what is left of the approach lane at the moment the blinker came on; the same call
    // fills in how far the bus is from that lane, which is checked next.
    EXPECT_LT(mapbuilder::PathLength(in) - ArcOf(in, Where(), &d), 60) << "the blinker came on too early";
    EXPECT_LT(d, 1.0) << "the bus is still on its approach lane";
    // Off once it has turned into the next street.
    ASSERT_TRUE(RunUntil([&] { return !signalling(); }, 60)) << "the blinker stays on after the turn";
    // Only the distance is wanted here, this time from the outgoing lane, so the returned arc is
    // dropped.
    ArcOf(out, Where(), &d);
    EXPECT_LT(d, 2.0) << "the blinker went off before the bus had turned";
}

}  // namespace
