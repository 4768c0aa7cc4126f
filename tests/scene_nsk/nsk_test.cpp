// The NSK map as the game loads it: wires without gaps along every wired lane, routes under the wires
// except on their battery stretches, switches whose branches run together past the decision point and
// that know every route through them, and AI trolleybuses that drive their routes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/runner/headless.h"
#include "game/shell/GameSetup.h"
#include "game/traffic/AXShtangiTrigger.h"
#include "game/traffic/Path.h"
#include "game/traffic/TrafficLight.h"
#include "game/vehicle/Battery.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Strelka.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/scene_nsk/nsk_once.h"
#include "tests/scene_nsk/nsk_plan.h"
#include "tests/support/succeeded.h"
#include "tests/support_game/game_environment.h"
#include "tools/mapbuilder/network.h"

namespace fs = std::filesystem;

namespace {

using nsktest::At;
using nsktest::kSource;
using nsktest::NearestRoad;
using nsktest::NskPlan;
using nsktest::Plan;

// The initialiser registers the environment with GoogleTest before main runs, and its set-up then
// comes before the first test. GoogleTest takes ownership of the object, so it must not be deleted
// here.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new trolleysim_test::GameEnvironment);

// A collider of either polarity is enough. Callers that care about one wire must therefore place
// the point at that wire and keep the radius small.
bool WireWithin(eng::Vector3 p, float r) {
    for (eng::Collider* c : eng::Physics::OverlapSphere(p, r))
        if (c->gameObject().CompareTag("WirePlus") || c->gameObject().CompareTag("WireMinus")) return true;
    return false;
}

// One loaded NSK for the checks that only look.
class NskScene : public nsktest::NskOnce {};

// Compares the loaded scene with the plan it is built from, and sets lower limits on what the city
// must offer: routes, signals, switches and battery markers.
TEST_F(NskScene, HoldsTheCityItDescribes) {
    const Plan& plan = NskPlan();
    auto paths = world().FindObjectsOfType<game::Path>();
    EXPECT_EQ(paths.size(), plan.net.routes.size());
    EXPECT_GE(paths.size(), 4u);
    EXPECT_GE(world().FindObjectsOfType<game::TrafficLight>().size(), 4u);
    EXPECT_GE(world().FindObjectsOfType<game::Strelka>().size(), 2u);
    EXPECT_GE(world().FindObjectsOfType<game::AXShtangiTrigger>().size(), 2u);
    ASSERT_NE(world().FindByName("SpawnZone"), nullptr);

    int control = 0, ai = 0;
    std::map<std::string, int> perRoute;
    for (game::Trolleybus* t : world().FindObjectsOfType<game::Trolleybus>()) {
        // The vehicle under the player's control must not be driven by the AI as well. Exactly one
        // such vehicle is expected after the loop.
        if (t->activeControl) {
            ++control;
            EXPECT_FALSE(t->AI) << t->gameObject().name();
        }
        if (t->AI) {
            ++ai;
            // Asserted because the next line reads the name of the path's object.
            ASSERT_TRUE(t->path) << t->gameObject().name() << " drives without a route";
            ++perRoute[t->path->gameObject().name()];
        }
    }
    EXPECT_EQ(control, 1);
    // A route that was never counted reads as 0 here, since operator[] adds it with that value,
    // and so fails the check.
    for (game::Path* p : paths)
        EXPECT_GE(perRoute[p->gameObject().name()], 1) << "nobody drives route " << p->gameObject().name();
    EXPECT_GE(ai, static_cast<int>(paths.size()));

    // A street counts once, and only when both directions are wired. Lengths are in metres, so one
    // of 450 m adds 0.45 km.
    double wiredKm = 0;
    for (size_t e = 0; e < plan.city.edges.size(); ++e)
        if (plan.city.edges[e].wiredForward && plan.city.edges[e].wiredBackward)
            wiredKm += plan.net.edges[e].length / 1000;
    EXPECT_GE(wiredKm, 8.0);
}

TEST_F(NskScene, WiresAreContinuousAlongEveryWiredLane) {
    const Plan& plan = NskPlan();
    // The two wires hang at half the gap to either side of the lane's centre, so the samples are
    // moved sideways by that much.
    const float h = static_cast<float>(plan.city.wireHeight),
                half = static_cast<float>(plan.city.wireGap / 2);
    std::vector<mapbuilder::WiredLane> lanes = mapbuilder::WiredLanes(plan.net);
    ASSERT_GT(lanes.size(), 50u);
    int checked = 0, gaps = 0;
    std::ostringstream where;
    for (const mapbuilder::WiredLane& lane : lanes) {
        double len = mapbuilder::PathLength(lane.lane);
        // The upper limit is included, so a lane of a whole number of metres is also checked at
        // its very end, where it meets the next piece.
        for (double s = 0; s <= len; s += 1.0) {
            mapbuilder::Sample at = mapbuilder::PointAt(lane.lane, s);
            // The negative offset is the left of the direction of travel, where the plus wire
            // hangs; the positive one is the minus wire on the right. Each side is looked up
            // separately, so one wire missing is noticed while the other is there.
            for (float side : {-half, half}) {
                ++checked;
                if (WireWithin(At(at.p + at.t.Right() * side, h), 0.25f)) continue;
                // The count goes up for every gap, but only the first ten are written out, which
                // keeps the message readable when a whole lane is missing.
                if (++gaps <= 10)
                    where << "\n  " << lane.name << " at " << s << " m (" << at.p.x << ", " << at.p.z << ")"
                          << (side < 0 ? " plus" : " minus");
            }
        }
    }
    // Two samples are taken per metre, so this asks for roughly 15 km of wired lane and keeps the
    // test from passing on almost nothing.
    EXPECT_GT(checked, 30000);
    EXPECT_EQ(gaps, 0) << "no wire within 0.25 m:" << where.str();
}

// The rule is checked twice: on the planned lanes, metre by metre, and then on the waypoints in
// the loaded scene, where the markers and not the plan say where the battery stretch lies.
TEST_F(NskScene, RoutesRunUnderTheWiresExceptOnBatteryStretches) {
    const Plan& plan = NskPlan();
    const float h = static_cast<float>(plan.city.wireHeight),
                half = static_cast<float>(plan.city.wireGap / 2);
    bool anyStretch = false;
    for (const mapbuilder::RoutePlan& route : plan.net.routes) {
        double len = mapbuilder::PathLength(route.lane);
        int gaps = 0;
        std::ostringstream where;
        // The end of the loop is left out because it is the same place as its start.
        for (double s = 0; s < len; s += 1.0) {
            bool unwired = false;
            // A stretch that began before the loop's start has a negative start.
            for (const auto& u : route.unwired)
                unwired = unwired || (s >= u.from && s <= u.to) || (s - len >= u.from && s - len <= u.to);
            if (unwired) continue;
            mapbuilder::Sample at = mapbuilder::PointAt(route.lane, s);
            for (float side : {-half, half})
                if (!WireWithin(At(at.p + at.t.Right() * side, h), 0.25f) && ++gaps <= 5)
                    where << " " << s << " m (" << at.p.x << ", " << at.p.z << ")";
        }
        EXPECT_EQ(gaps, 0) << "route " << route.name << " leaves the wires at" << where.str();
        anyStretch = anyStretch || !route.unwired.empty();
    }
    EXPECT_TRUE(anyStretch) << "one route runs a battery stretch";

    // The waypoints the scene holds: under the wires, unless between their route's Down and Up markers.
    std::map<std::string, std::vector<std::pair<eng::Vector3, int>>> markers;  // route -> (place, type)
    // A marker may serve several routes and is entered under each of them.
    for (game::AXShtangiTrigger* m : world().FindObjectsOfType<game::AXShtangiTrigger>())
        for (const std::string& r : m->routes)
            markers[r].push_back({m->transform().position(), static_cast<int>(m->type)});
    for (game::Path* path : world().FindObjectsOfType<game::Path>()) {
        const std::string& name = path->gameObject().name();
        const int n = path->count();
        ASSERT_GT(n, 20) << name;
        std::vector<bool> exempt(static_cast<size_t>(n), false);
        int down = -1, up = -1;
        // Each marker is reduced to the index of its nearest waypoint. If a route has several
        // markers of one type, the last one read decides, so this reckons with one stretch per
        // route.
        for (auto& [pos, type] : markers[name]) {
            int i = path->NearestWaypoint(pos);
            (type == static_cast<int>(game::AXShtangiTrigger::Type::Down) ? down : up) = i;
        }
        // The walk goes round the end of the list: with 100 waypoints, Down at 95 and Up at 8, it
        // marks 95 to 99 and 0 to 7, thirteen in all. The waypoint at Up itself must have wires
        // again. Without both markers nothing is exempt.
        if (down >= 0 && up >= 0)
            for (int i = down; i != up; i = (i + 1) % n) exempt[static_cast<size_t>(i)] = true;
        int off = 0, exempted = 0;
        for (int i = 0; i < n; ++i) {
            if (exempt[static_cast<size_t>(i)]) {
                ++exempted;
                continue;
            }
            eng::Vector3 p = path->waypoints[static_cast<size_t>(i)]->position();
            // The waypoint lies between the two wires, so the radius has to reach half the gap;
            // 0.1 m is added for tolerance.
            if (WireWithin({p.x, h, p.z}, half + 0.1f)) continue;
            if (++off <= 5)
                ADD_FAILURE() << "route " << name << " waypoint " << i << " (" << p.x << ", " << p.z
                              << ") is not under wires";
        }
        EXPECT_EQ(off, 0) << name;
        // The lookup in the loop above has already created an empty list for a route without
        // markers, and such a route needs no exempted waypoints.
        if (!markers[name].empty()) {
            EXPECT_GT(exempted, 10) << "route " << name << "'s battery stretch";
        }
    }
}

// The first half checks the geometry of each switch in its own frame; the second follows the
// routes through the switches and compares the branch they take with the lists the switch holds.
TEST_F(NskScene, SwitchBranchesRunTogetherPastTheDecisionAndKnowTheirRoutes) {
    const Plan& plan = NskPlan();
    const float half = static_cast<float>(plan.city.wireGap / 2);
    auto switches = world().FindObjectsOfType<game::Strelka>();
    ASSERT_GE(switches.size(), 2u);
    for (game::Strelka* s : switches) {
        const std::string& name = s->gameObject().name();
        // The order inside each list matters: index 0 is the plus wire and index 1 the minus wire,
        // and the distance checks below rely on it.
        ASSERT_EQ(s->toLeft.size(), 2u) << name;
        ASSERT_EQ(s->toRight.size(), 2u) << name;
        // Each way of a switch is a pair: one wire of each polarity.
        for (auto* list : {&s->toLeft, &s->toRight}) {
            ASSERT_TRUE((*list)[0] && (*list)[1]) << name;
            EXPECT_TRUE((*list)[0]->gameObject().CompareTag("WirePlus")) << name;
            EXPECT_TRUE((*list)[1]->gameObject().CompareTag("WireMinus")) << name;
        }
        eng::Collider* box = s->gameObject().GetComponent<eng::BoxCollider>();
        ASSERT_TRUE(box && box->isTrigger()) << name;
        // The volume sits at wire height; 1.5 m before it the trunk ends and both branches begin, and
        // they stay together until well after the switch has decided (one frame after a pole head
        // enters), so the poles are still under both when one is switched off.
        eng::Transform& t = s->transform();
        // Steps of half a metre run from 1.4 m before the switch to 3.6 m past it, as the next
        // one, 4.1, is over the limit.
        for (float ahead = -1.4f; ahead <= 4.0f; ahead += 0.5f)
            for (int w = 0; w < 2; ++w) {
                // Travel is along local -Z, hence the minus sign before the distance. Seen that
                // way, local +X is the left, so the plus wire with index 0 takes the positive
                // offset.
                eng::Vector3 p = t.TransformPoint({w == 0 ? half : -half, 0, -ahead});
                float dl = eng::Vector3::Distance(
                    eng::Physics::ClosestPoint(*s->toLeft[static_cast<size_t>(w)], p), p);
                float dr = eng::Vector3::Distance(
                    eng::Physics::ClosestPoint(*s->toRight[static_cast<size_t>(w)], p), p);
                EXPECT_LT(dl, 0.05f) << name << " left branch, " << ahead << " m past the switch";
                EXPECT_LT(dr, 0.05f) << name << " right branch, " << ahead << " m past the switch";
            }
    }
    // Every route whose pole heads pass a switch's volume is listed for the branch it then follows.
    for (const mapbuilder::RoutePlan& route : plan.net.routes) {
        double len = mapbuilder::PathLength(route.lane);
        // Remembers the switch found at the previous sample, so each pass through a volume is
        // checked once, on entry. It falls back to null outside, so a route that meets the same
        // switch again later is checked again.
        game::Strelka* inside = nullptr;
        for (double s = 0; s < len; s += 0.5) {
            mapbuilder::Sample at = mapbuilder::PointAt(route.lane, s);
            // Only the pole on the plus side is followed; the wires at index 0 used below are of
            // the same polarity.
            eng::Vector3 tip = At(at.p + at.t.Right() * -half, plan.city.wireHeight);
            game::Strelka* found = nullptr;
            for (eng::Collider* c : eng::Physics::OverlapSphere(tip, 0.2f))
                if (auto* sw = c->gameObject().GetComponent<game::Strelka>()) found = sw;
            if (found && found != inside) {
                // By 14 m further on the branches should have parted, and the route lies under one
                // of them. The remainder carries the look ahead over the end of the loop: on 1000
                // m, 992 becomes 6.
                mapbuilder::Sample later = mapbuilder::PointAt(route.lane, std::fmod(s + 14, len));
                eng::Vector3 p = At(later.p + later.t.Right() * -half, plan.city.wireHeight);
                float dl = eng::Vector3::Distance(eng::Physics::ClosestPoint(*found->toLeft[0], p), p);
                float dr = eng::Vector3::Distance(eng::Physics::ClosestPoint(*found->toRight[0], p), p);
                const auto& list = dl < dr ? found->routesToLeft : found->routesToRight;
                EXPECT_NE(std::find(list.begin(), list.end(), route.name), list.end())
                    << "route " << route.name << " takes the " << (dl < dr ? "left" : "right")
                    << " branch of " << found->gameObject().name() << " but is not listed for it";
                // If both branches were still close, the nearer one would be picked by chance and
                // the check of the lists would mean nothing.
                EXPECT_GT(std::max(dl, dr), 0.3f)
                    << "the branches of " << found->gameObject().name() << " have not parted";
            }
            inside = found;
        }
    }
}

TEST_F(NskScene, RedSignalsStandAcrossTheirApproachOnTheRedLampGroup) {
    const Plan& plan = NskPlan();
    for (game::TrafficLight* tl : world().FindObjectsOfType<game::TrafficLight>()) {
        const eng::Vector3 node = tl->transform().position();
        // Stays at -1 when no junction lies within a centimetre of the signal, which sends the
        // search on to the tram crossings.
        int nodeIndex = -1;
        for (size_t n = 0; n < plan.city.nodes.size(); ++n)
            if (std::fabs(plan.city.nodes[n].at.x - node.x) < 0.01 &&
                std::fabs(plan.city.nodes[n].at.z - node.z) < 0.01)
                nodeIndex = static_cast<int>(n);
        // A tram line's crossing with a street is signalled too: its object stands where the line's
        // centre crosses the street, and the street's stop lines keep clear of the trams' sweep.
        double setback = -1;
        if (nodeIndex >= 0) {
            setback = plan.net.nodes[static_cast<size_t>(nodeIndex)].setback;
        } else {
            // On a crossing the clear distance is half the gap between the tracks plus 1.3 m, so a
            // gap of 3 m gives 2.8.
            for (const mapbuilder::TramLineDesc& line : plan.city.trams)
                if (mapbuilder::PathDistance(mapbuilder::TramCentreLine(line, plan.city.file),
                                             nsktest::Flat(node)) < 0.01)
                    setback = line.gap / 2 + 1.3;
        }
        ASSERT_GE(setback, 0) << tl->gameObject().name()
                              << " stands neither on a junction nor on a tram crossing";
        int stops = 0;
        for (auto* group : {&tl->redLightX, &tl->redLightZ})
            for (auto& o : *group) {
                ASSERT_TRUE(o) << tl->gameObject().name();
                // The groups may hold other objects than the stops that the vehicles look for;
                // those are passed over.
                if (!o->CompareTag("RedLight")) continue;
                ++stops;
                auto* box = o->GetComponent<eng::BoxCollider>();
                ASSERT_TRUE(box && box->isTrigger()) << o->name();
                EXPECT_GE(box->size().x, 3.0f) << o->name() << " spans the approach lanes";
                // Where the AI's rays look: body origin height, about 1 m above the road; on the
                // approach's own half of the road, a few metres before the junction.
                eng::Vector3 at = o->transform().position();
                EXPECT_NEAR(at.y, 1.2f, 0.3f);
                double half = 0;
                EXPECT_LT(NearestRoad(plan, at, &half), half) << o->name() << " is off the road";
                // Both heights are set to 0, so this is the distance on the ground. With a setback
                // of 10 m, a stop has to stand between 10 and 22 m from the centre.
                double fromNode = eng::Vector3::Distance({at.x, 0, at.z}, {node.x, 0, node.z});
                EXPECT_GT(fromNode, setback) << o->name() << " stands inside the junction";
                EXPECT_LT(fromNode, setback + 12) << o->name() << " stands far from its junction";
            }
        EXPECT_GE(stops, 2) << tl->gameObject().name();
        EXPECT_FALSE(tl->greenLightX.empty());
        EXPECT_FALSE(tl->greenLightZ.empty());
    }
}

// ---------------------------------------------------------------------------- driving

double DistanceToLane(const mapbuilder::Path& lane, eng::Vector3 p) {
    // Height is ignored: a vehicle on its lane reads near 0 whatever the height of its origin.
    return mapbuilder::PathDistance(lane, {p.x, p.z});
}

// Lets the city run for two simulated minutes and samples it twice a second. The samples collect
// how far each AI vehicle drove, how far it strayed from its lane, how long its poles were on the
// wires, and how it behaved at red signals; the totals are judged after the run.
TEST(NskDrive, AiTrolleybusesDriveTheirRoutesUnderTheWiresAndStopAtRed) {
    const Plan& plan = NskPlan();
    // The drive changes the scene, so the test loads its own and does not use the shared fixture.
    eng::HeadlessRun run;
    ASSERT_TRUE(trolleysim_test::Succeeded(run.LoadScene("NSK")));
    run.RunFrames(1);
    struct Watch {
        game::Trolleybus* bus;
        const mapbuilder::RoutePlan* route;
        eng::Vector3 last;
        double travelled = 0, travelledIn60 = 0, worstOffLane = 0;
        // The first counts samples with both poles on the wires, the second those in which they
        // could be. The first never exceeds the second, and their ratio is what is judged.
        int connected = 0, onWiredLane = 0;
    };
    std::vector<Watch> watch;
    for (game::Trolleybus* t : run.world().FindObjectsOfType<game::Trolleybus>()) {
        if (!t->AI) continue;
        ASSERT_TRUE(t->path) << t->gameObject().name();
        // The plan's route is found by the name of the object that holds the vehicle's path, so
        // the two names must match.
        const mapbuilder::RoutePlan* r = nullptr;
        for (const auto& p : plan.net.routes)
            if (p.name == t->path->gameObject().name()) r = &p;
        ASSERT_NE(r, nullptr) << t->path->gameObject().name();
        // The starting position is stored as the last one, so the first distance covers only the
        // first step.
        watch.push_back({t, r, t->transform().position()});
    }
    ASSERT_GE(watch.size(), plan.net.routes.size());

    // Red stops: how long each has been showing, and where each vehicle is along it.
    struct Stop {
        eng::SceneObject* obj;
        float halfWidth;
        // The simulated time at which the stop was first seen red, or -1 while it is not red.
        double redSince = -1;
        std::vector<float> along;  // per watched vehicle, at the last sample
    };
    std::vector<Stop> stops;
    for (eng::SceneObject* o : run.world().FindAllWithTag("RedLight", true))
        stops.push_back(
            {o, o->GetComponent<eng::BoxCollider>()->size().x / 2, -1, std::vector<float>(watch.size(), 0)});
    ASSERT_GE(stops.size(), 8u);
    // Gives the position in the stop's own frame: the result is negative before the stop and
    // positive past it, and the sideways offset goes out through the pointer.
    auto relative = [](eng::SceneObject* stop, eng::Vector3 p, float* lateral) {
        eng::Transform& t = stop->transform();
        eng::Vector3 d = p - t.position();
        *lateral = eng::Vector3::Dot(d, t.right());
        return eng::Vector3::Dot(d, t.forward());  // the stop's +Z points along its approach
    };
    int redRuns = 0, waitsAtRed = 0;
    std::ostringstream runs;

    // 240 steps of 0.5 s make 120 s of simulated time.
    for (int step = 0; step < 240; ++step) {
        run.Run(0.5);
        const double now = run.time();
        // The signals are brought up to date before the vehicles are looked at, so both belong to
        // the same moment. The start of a red phase is known only to the half second.
        for (Stop& st : stops) {
            bool red = st.obj->activeInHierarchy();
            if (!red)
                st.redSince = -1;
            else if (st.redSince < 0)
                st.redSince = now;
        }
        for (size_t i = 0; i < watch.size(); ++i) {
            Watch& w = watch[i];
            eng::Vector3 p = w.bus->transform().position();
            w.travelled += eng::Vector3::Distance(p, w.last);
            w.last = p;
            // Step 119 is the 120th sample, which closes the first minute.
            if (step == 119) w.travelledIn60 = w.travelled;
            w.worstOffLane = std::max(w.worstOffLane, DistanceToLane(w.route->lane, p));
            const float speed = w.bus->carRigidbody ? w.bus->carRigidbody->velocity().magnitude() : 0.0f;
            for (Stop& st : stops) {
                float lateral = 0, along = relative(st.obj, p, &lateral);
                bool inLane = std::fabs(lateral) < st.halfWidth;
                // Vehicles that are already at the line when the signal changes get 2.5 s. With
                // red first seen at 30 s, a crossing sampled at 32 s is let go and one at 32.5 s
                // counts.
                bool longRed = st.redSince >= 0 && now - st.redSince >= 2.5;
                // Crossing the stop while it has shown red for a while: the driver missed it.
                if (inLane && longRed && st.along[i] < -0.5f && along >= -0.5f && step > 0) {
                    // A crossing is a change between two samples, for instance from -2 m to 1 m.
                    // At the next sample the previous value is already past the line, so the same
                    // crossing is not counted twice.
                    ++redRuns;
                    runs << "\n  " << w.bus->gameObject().name() << " through " << st.obj->name() << " at "
                         << now << " s";
                }
                // Counts samples, not vehicles: a bus that stands for 10 s in the last 9 m before
                // a red stop adds about twenty.
                if (inLane && st.redSince >= 0 && along > -9 && along < 0 && speed < 0.3f) ++waitsAtRed;
                // Stored last, because the crossing check above needs the value from the previous
                // step.
                st.along[i] = along;
            }
            // Pole contact counts from 5 s on (the poles rise once the AI has seen no wire for 3 s),
            // only while the vehicle is under the wires and not told to keep its poles down (a
            // battery vehicle lowers them a little before its stretch begins).
            if (step < 10) continue;
            bool wired = WireWithin({p.x, static_cast<float>(plan.city.wireHeight), p.z}, 0.5f);
            // One pole that is missing or told not to search is enough to leave the sample out, so
            // a battery stretch does not lower the ratio.
            bool mayRaise = true;
            for (auto& pole : w.bus->shtangi) mayRaise = mayRaise && pole && pole->canSearch;
            if (!wired || !mayRaise) continue;
            ++w.onWiredLane;
            // The number of poles is tested first, so the two indexes are used only when they
            // exist.
            bool both = w.bus->shtangi.size() >= 2 && w.bus->shtangi[0]->isConnected &&
                        w.bus->shtangi[1]->isConnected;
            w.connected += both;
        }
    }
    for (const Watch& w : watch) {
        const std::string& name = w.bus->gameObject().name();
        // Checked apart from the full run, so a vehicle that got going only in the second minute
        // is still noticed.
        EXPECT_GT(w.travelledIn60, 50.0) << name << " was still after a minute";
        EXPECT_GT(w.travelled, 200.0) << name << " stands at (" << w.last.x << ", " << w.last.z << ")";
        // The driver cuts corners by a little, never by a lane.
        EXPECT_LT(w.worstOffLane, 2.5) << name;
        EXPECT_GT(w.onWiredLane, 20) << name << " spent the whole run off the wires";
        if (w.onWiredLane > 0) {
            // Of 100 samples under the wires, 91 with both poles connected pass and 90 do not,
            // since the ratio must be above 0.9. This leaves some room for a pole that loses its
            // wire for a moment.
            EXPECT_GT(static_cast<double>(w.connected) / w.onWiredLane, 0.9)
                << name << ": poles on the wires only " << w.connected << " of " << w.onWiredLane
                << " samples";
        }
    }
    EXPECT_EQ(redRuns, 0) << "red signals passed:" << runs.str();
    // Without this, no red signal passed could simply mean that none was ever met.
    EXPECT_GT(waitsAtRed, 0) << "in two minutes some trolleybus waits at a red signal";
}

}  // namespace

namespace {

// The player's trolleybus starts in the depot under the track wires: T raises both poles onto them
// and the traction power comes on.
TEST(NskDepot, PlayersTrolleybusRaisesItsPolesOntoTheTrackWires) {
    eng::HeadlessRun run;
    ASSERT_TRUE(trolleysim_test::Succeeded(run.LoadScene("NSK")));
    // The key goes down at 0.5 s and up at 0.6 s of the run. The script is queued before the first
    // frame, so its times count from the start.
    ASSERT_TRUE(trolleysim_test::Succeeded(run.input().Parse("0.5 key T down\n0.6 key T up\n")));
    run.RunFrames(1);
    game::Trolleybus* player = nullptr;
    for (game::Trolleybus* t : run.world().FindObjectsOfType<game::Trolleybus>())
        if (t->activeControl) player = t;
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->shtangi.size(), 2u);
    // Ends at about 0.3 s, before the key is pressed, so the lines below see the poles as they
    // were loaded.
    run.Run(0.3);
    EXPECT_FALSE(player->shtangi[0]->_contact) << "poles start lowered";
    EXPECT_FALSE(player->isOn);
    // Takes the run past 3 s, which covers the key press and leaves the poles more than two
    // seconds to rise and find the wires.
    run.Run(3.0);
    for (auto& pole : player->shtangi) {
        EXPECT_TRUE(pole->_contact);
        EXPECT_TRUE(pole->isConnected);
        // Asserted because the next line reads the wire's name. That name shows the pole is on the
        // depot's track and not on some other wire nearby.
        ASSERT_TRUE(pole->wire);
        EXPECT_NE(pole->wire->name().find("Depot track"), std::string::npos) << pole->wire->name();
    }
    EXPECT_TRUE(player->isOn);
    // The two poles are on the two different wires of the track.
    EXPECT_NE(player->shtangi[0]->wire.get(), player->shtangi[1]->wire.get());
}

}  // namespace
