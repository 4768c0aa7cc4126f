// The winter old town as the game loads it: the figures of its description (wired streets, loop
// routes, stops, signalled junctions, switches, the battery stretch over the bridge, the hill, the
// tram line across the routes), wires over every route at the road's own level on the hill and the
// bridge, winter everywhere (season, snowy grip, low sun), and its fleet driving: every AI
// trolleybus completes its loop, trams run, and nobody sticks or falls through the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/wheel_collider.h"
#include "engine/runner/headless.h"
#include "game/shell/GameSetup.h"
#include "game/shell/SceneFlow.h"
#include "game/stops/Stop.h"
#include "game/traffic/AXShtangiTrigger.h"
#include "game/traffic/Path.h"
#include "game/traffic/TrafficLight.h"
#include "game/traffic/Tram.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Strelka.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/support/succeeded.h"
#include "tests/support_game/game_environment.h"
#include "tools/mapbuilder/network.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = TROLLEYSIM_SOURCE_DIR;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new trolleysim_test::GameEnvironment);

struct Plan {
    mapbuilder::City city;
    mapbuilder::Network net;
};
const Plan& CityPlan() {
    static Plan* plan = [] {
        auto* p = new Plan;
        p->city = mapbuilder::LoadCity((kSource / "content/maps/StarGorod/city.json").string());
        p->net = mapbuilder::BuildNetwork(p->city);
        p->net.city = &p->city;
        return p;
    }();
    return *plan;
}

bool IsWire(const eng::Collider* c) {
    return c->gameObject().CompareTag("WirePlus") || c->gameObject().CompareTag("WireMinus");
}

// The road's level under p: the highest still, solid surface there that is no wire (the ground, or
// a bridge's deck over a river bed).
bool RoadLevel(mapbuilder::Vec2 p, float* y) {
    bool found = false;
    for (const eng::RaycastHit& h :
         eng::Physics::RaycastAll({static_cast<float>(p.x), 300.0f, static_cast<float>(p.z)}, {0, -1, 0},
                                  400.0f, eng::kDefaultRaycastLayers, eng::QueryTriggerInteraction::Ignore)) {
        if (!h.collider || h.collider->attachedRigidbody() || IsWire(h.collider)) continue;
        if (!found || h.point.y > *y) *y = h.point.y;
        found = true;
    }
    return found;
}

bool WireWithin(eng::Vector3 p, float r) {
    for (eng::Collider* c : eng::Physics::OverlapSphere(p, r))
        if (IsWire(c)) return true;
    return false;
}

// One loaded StarGorod for the checks that only look; the warnings logged while it loaded are kept.
class StarGorodScene : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const eng::LogListenerId id = eng::Log::AddListener([](const eng::LogRecord& r) {
            if (r.level == eng::LogLevel::Warning || r.level == eng::LogLevel::Error ||
                r.level == eng::LogLevel::Exception)
                warnings_ += "\n  " + r.message;
        });
        run_ = new eng::HeadlessRun;
        eng::Result<> loaded = run_->LoadScene("StarGorod");
        loaded_ = loaded.ok();
        error_ = loaded.error();
        if (loaded_) run_->RunFrames(1);
        eng::Log::RemoveListener(id);
    }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(loaded_) << error_; }
    eng::World& world() { return run_->world(); }

    static eng::HeadlessRun* run_;
    static bool loaded_;
    static std::string error_, warnings_;
};
eng::HeadlessRun* StarGorodScene::run_ = nullptr;
bool StarGorodScene::loaded_ = false;
std::string StarGorodScene::error_, StarGorodScene::warnings_;

TEST_F(StarGorodScene, LoadsWithoutAWarning) {
    EXPECT_TRUE(warnings_.empty()) << "logged while loading:" << warnings_;
}

TEST_F(StarGorodScene, HoldsTheFiguresOfTheOldTown) {
    const Plan& plan = CityPlan();
    double wiredKm = 0;
    for (size_t e = 0; e < plan.city.edges.size(); ++e)
        if (plan.city.edges[e].wiredForward && plan.city.edges[e].wiredBackward)
            wiredKm += plan.net.edges[e].length / 1000;
    EXPECT_GE(wiredKm, 9.0);

    auto paths = world().FindObjectsOfType<game::Path>();
    EXPECT_GE(paths.size(), 4u);
    EXPECT_EQ(paths.size(), plan.net.routes.size());
    EXPECT_GE(world().FindObjectsOfType<game::Stop>().size(), 24u);
    EXPECT_GE(world().FindObjectsOfType<game::Strelka>().size(), 5u);
    // Junctions of streets with traffic lights (the tram crossings have lights of their own).
    EXPECT_GE(plan.city.lights.size(), 4u);
    EXPECT_GE(world().FindObjectsOfType<game::TrafficLight>().size(), plan.city.lights.size() + 2);
    EXPECT_GE(world().FindObjectsOfType<game::AXShtangiTrigger>().size(), 4u);
    ASSERT_NE(world().FindByName("SpawnZone"), nullptr);

    // Routes are loops that come back to where they began.
    for (const mapbuilder::RoutePlan& r : plan.net.routes) {
        ASSERT_GE(r.lane.size(), 2u);
        EXPECT_LT(mapbuilder::Distance(r.lane.front().p, r.lane.back().p), 1.0) << "route " << r.name;
    }

    // One vehicle under control in the depot, AI trolleybuses on every route, trams on every track.
    int control = 0;
    std::map<std::string, int> perRoute;
    for (game::Trolleybus* t : world().FindObjectsOfType<game::Trolleybus>()) {
        control += t->activeControl;
        if (t->AI && t->path) ++perRoute[t->path->gameObject().name()];
    }
    EXPECT_EQ(control, 1);
    for (game::Path* p : paths)
        EXPECT_GE(perRoute[p->gameObject().name()], 1) << "nobody drives route " << p->gameObject().name();
    std::map<const game::WaypointContainer*, int> perTrack;
    for (game::Tram* t : world().FindObjectsOfType<game::Tram>()) ++perTrack[t->currentRoute.get()];
    EXPECT_GE(perTrack.size(), 2u);
    for (auto& [track, n] : perTrack) EXPECT_GE(n, 1);
}

TEST_F(StarGorodScene, IsWinterWithSnowyGripAndALowSun) {
    run_->Run(0.5);  // the wheels have touched the road
    auto* props = world().FindObjectOfType<game::MapProperties>(true);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->season, game::MapSeason::Winter);
    // The tyres of every vehicle on the road work with the snow's grip.
    int onSnow = 0;
    for (eng::WheelCollider* w : world().FindObjectsOfType<eng::WheelCollider>()) {
        eng::WheelHit h;
        if (!w->GetGroundHit(h)) continue;
        EXPECT_NEAR(h.friction, CityPlan().city.surfaceFriction, 1e-4) << w->gameObject().name();
        ++onSnow;
    }
    EXPECT_GT(onSnow, 20);
    EXPECT_LT(CityPlan().city.surfaceFriction, 1.0);
    eng::SceneObject* sun = world().FindByName("Sun");
    ASSERT_NE(sun, nullptr);
    // The light shines down at less than 30 degrees.
    const eng::Vector3 down = sun->transform().forward();
    EXPECT_LT(-down.y, std::sin(30.0f * 3.14159265f / 180));
    EXPECT_GT(-down.y, 0.1f);
}

// Along every route, at every metre: both wires hang at the wire height over the road where the
// road is (on the hill's slope and on the bridges too), except on the battery stretch, where there
// are none at all.
TEST_F(StarGorodScene, EveryRouteIsWiredEndToEndAtTheRoadsLevelOrOnTheBattery) {
    const Plan& plan = CityPlan();
    const float h = static_cast<float>(plan.city.wireHeight),
                half = static_cast<float>(plan.city.wireGap / 2);
    float lo = 1e9f, hi = -1e9f;
    bool anyBattery = false;
    for (const mapbuilder::RoutePlan& route : plan.net.routes) {
        const double len = mapbuilder::PathLength(route.lane);
        int gaps = 0, wiresOverBattery = 0;
        std::ostringstream where;
        for (double s = 0; s < len; s += 1.0) {
            bool unwired = false, bare = false;  // bare: well inside the stretch, clear of its ends
            for (const auto& u : route.unwired) {
                unwired = unwired || (s >= u.from && s <= u.to) || (s - len >= u.from && s - len <= u.to);
                bare = bare || (s >= u.from + 2 && s <= u.to - 2) ||
                       (s - len >= u.from + 2 && s - len <= u.to - 2);
            }
            mapbuilder::Sample at = mapbuilder::PointAt(route.lane, s);
            float road = 0;
            ASSERT_TRUE(RoadLevel(at.p, &road))
                << "no road under route " << route.name << " at " << s << " m";
            lo = std::min(lo, road);
            hi = std::max(hi, road);
            for (float side : {-half, half}) {
                mapbuilder::Vec2 q = at.p + at.t.Right() * side;
                bool wire = WireWithin({static_cast<float>(q.x), road + h, static_cast<float>(q.z)}, 0.25f);
                if (unwired) {
                    wiresOverBattery += bare && wire;
                } else if (!wire && ++gaps <= 5) {
                    where << " " << s << " m (" << at.p.x << ", " << at.p.z << ")";
                }
            }
            anyBattery = anyBattery || unwired;
        }
        EXPECT_EQ(gaps, 0) << "route " << route.name << " leaves the wires at" << where.str();
        EXPECT_EQ(wiresOverBattery, 0) << "route " << route.name << " has wires over its battery stretch";
    }
    EXPECT_TRUE(anyBattery);
    // The hill: the routes climb well above the square.
    EXPECT_GT(hi - lo, 12.0f);
}

// The bridge over the frozen river carries the battery stretch: its deck lies at the road's level
// with the river bed metres below, and the poles come down before it.
TEST_F(StarGorodScene, TheBatteryStretchCrossesTheRiverOnABridge) {
    const Plan& plan = CityPlan();
    ASSERT_FALSE(plan.city.terrain.rivers.empty());
    int bridgedBattery = 0;
    for (const mapbuilder::RoutePlan& route : plan.net.routes)
        for (const auto& u : route.unwired) {
            const mapbuilder::Vec2 mid = mapbuilder::PointAt(route.lane, (u.from + u.to) / 2).p;
            float road = 0;
            ASSERT_TRUE(RoadLevel(mid, &road));
            // Straight down from the deck, through it: the ice and the bed lie below.
            bool below = false;
            for (const eng::RaycastHit& h : eng::Physics::RaycastAll(
                     {static_cast<float>(mid.x), road - 0.5f, static_cast<float>(mid.z)}, {0, -1, 0}, 50.0f,
                     eng::kDefaultRaycastLayers, eng::QueryTriggerInteraction::Ignore))
                below = below || (h.collider && !h.collider->attachedRigidbody() && h.point.y < road - 3.0f);
            bridgedBattery += below;
        }
    EXPECT_GE(bridgedBattery, 2) << "both directions of the battery stretch are on the bridge";
    EXPECT_NE(world().FindByName("Mostovaya St bridge 1"), nullptr);
}

// Where the tram line meets Torgovaya St, its tracks cross the lanes of the routes driving there.
TEST_F(StarGorodScene, TheTramLineCrossesTrolleybusRoutes) {
    const Plan& plan = CityPlan();
    ASSERT_FALSE(plan.city.trams.empty());
    const mapbuilder::Path centre = mapbuilder::TramCentreLine(plan.city.trams[0], plan.city.file);
    std::set<std::string> crossed;
    for (const mapbuilder::RoutePlan& route : plan.net.routes)
        for (size_t i = 1; i < route.lane.size(); ++i)
            for (size_t j = 1; j < centre.size(); ++j) {
                mapbuilder::Vec2 at;
                if (mapbuilder::SegmentsCross(route.lane[i - 1].p, route.lane[i].p, centre[j - 1].p,
                                              centre[j].p, &at))
                    crossed.insert(route.name);
            }
    EXPECT_GE(crossed.size(), 2u);
}

// The player's trolleybus waits in the depot under the track wires: T raises both poles onto them.
TEST(StarGorodDepot, ThePlayersTrolleybusRaisesItsPolesOntoTheTrackWires) {
    eng::HeadlessRun run;
    ASSERT_TRUE(trolleysim_test::Succeeded(run.LoadScene("StarGorod")));
    ASSERT_TRUE(trolleysim_test::Succeeded(run.input().Parse("0.5 key T down\n0.6 key T up\n")));
    run.RunFrames(1);
    game::Trolleybus* player = nullptr;
    for (game::Trolleybus* t : run.world().FindObjectsOfType<game::Trolleybus>())
        if (t->activeControl) player = t;
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->AI);
    ASSERT_EQ(player->shtangi.size(), 2u);
    run.Run(3.3);
    for (auto& pole : player->shtangi) {
        EXPECT_TRUE(pole->isConnected);
        ASSERT_TRUE(pole->wire);
        EXPECT_NE(pole->wire->name().find("Depot track"), std::string::npos) << pole->wire->name();
    }
    EXPECT_TRUE(player->isOn);
}

// A quarter of an hour of the whole town headless: every AI trolleybus drives its whole loop (the hill and,
// on the battery routes, the bridge included), halts with its doors open at the stops of its route and
// never passes a red signal, the trams run, nobody stands still for long away from a red light and
// nothing falls through the world.
TEST(StarGorodDrive, EveryAiTrolleybusCompletesItsLoopServesItsStopsAndHaltsAtRed) {
    eng::HeadlessRun run;
    ASSERT_TRUE(trolleysim_test::Succeeded(run.LoadScene("StarGorod")));
    run.RunFrames(1);
    struct Watch {
        game::Trolleybus* bus;
        int last = -1, passed = 0;
        eng::Vector3 at;
        double stillSince = 0, longestStill = 0;
        float lowest = 1e9f;
        int rescuesBefore = 0;
        std::set<const game::Stop*> servedAt;  // stops where it stood with its doors open
    };
    std::vector<Watch> watch;
    for (game::Trolleybus* t : run.world().FindObjectsOfType<game::Trolleybus>())
        if (t->AI && t->path)
            watch.push_back(
                {t, t->nextWaypoint, 0, t->transform().position(), 0, 0, 1e9f, t->fallRescue.rescues(), {}});
    ASSERT_GE(watch.size(), 4u);
    const std::vector<game::Stop*> stops = run.world().FindObjectsOfType<game::Stop>();
    // The red stop of each approach (active on red and yellow), how long it has shown, and where each
    // bus was along it at the last sample.
    struct Red {
        eng::SceneObject* obj;
        float halfWidth;
        double since = -1;
        std::vector<float> along;
    };
    std::vector<Red> reds;
    for (eng::SceneObject* o : run.world().FindAllWithTag("RedLight", true))
        reds.push_back(
            {o, o->GetComponent<eng::BoxCollider>()->size().x / 2, -1, std::vector<float>(watch.size())});
    ASSERT_GE(reds.size(), 10u) << "five signalled junctions";
    int redRuns = 0, waitsAtRed = 0;
    std::ostringstream runs;
    struct TramWatch {
        game::Tram* tram;
        eng::Vector3 start;
        double moved = 0;
        eng::Vector3 last;
    };
    std::vector<TramWatch> trams;
    for (game::Tram* t : run.world().FindObjectsOfType<game::Tram>())
        trams.push_back({t, t->transform().position(), 0, t->transform().position()});
    ASSERT_GE(trams.size(), 2u);
    auto nearRed = [&](eng::Vector3 p) {
        for (eng::SceneObject* o : run.world().FindAllWithTag("RedLight", false))
            if (eng::Vector3::Distance(o->transform().position(), p) < 40) return true;
        return false;
    };
    const double kSeconds = 900;  // a loop with its stops takes a bus about 13 minutes
    for (double t = 0; t < kSeconds; t += 1.0) {
        run.Run(1.0);
        const double now = run.time();
        for (Red& r : reds) {
            if (!r.obj->activeInHierarchy())
                r.since = -1;
            else if (r.since < 0)
                r.since = now;
        }
        for (size_t i = 0; i < watch.size(); ++i) {
            Watch& w = watch[i];
            const eng::Vector3 p = w.bus->transform().position();
            const float speed = w.bus->carRigidbody ? w.bus->carRigidbody->velocity().magnitude() : 0.0f;
            for (Red& r : reds) {
                const eng::Transform& rt = r.obj->transform();
                const eng::Vector3 d = p - rt.position();
                const float lateral = eng::Vector3::Dot(d, rt.right());
                const float along = eng::Vector3::Dot(d, rt.forward());  // +Z points along the approach
                const bool inLane = std::fabs(lateral) < r.halfWidth;
                // Crossing the stop line once it has shown red (or yellow) for a while: a red run.
                if (inLane && r.since >= 0 && now - r.since >= 2.5 && t > 0 && r.along[i] < -0.5f &&
                    along >= -0.5f) {
                    ++redRuns;
                    runs << "\n  " << w.bus->gameObject().name() << " through " << r.obj->name() << " at "
                         << now << " s";
                }
                if (inLane && r.since >= 0 && along > -12 && along < 0 && speed < 0.3f) ++waitsAtRed;
                r.along[i] = along;
            }
            for (const game::Stop* st : stops)
                if (st->troll.get() == &w.bus->gameObject() && speed < 0.1f && w.bus->trollDoors.opened)
                    w.servedAt.insert(st);
        }
        for (Watch& w : watch) {
            const int n = w.bus->path->count();
            const int wp = w.bus->nextWaypoint;
            if (wp >= 0 && w.last >= 0 && wp != w.last) w.passed += (wp - w.last + n) % n;
            if (wp >= 0) w.last = wp;
            eng::Vector3 p = w.bus->transform().position();
            w.lowest = std::min(w.lowest, p.y);
            if (eng::Vector3::Distance(p, w.at) > 1.0f || nearRed(p)) {
                w.at = p;
                w.stillSince = now;
            }
            w.longestStill = std::max(w.longestStill, now - w.stillSince);
        }
        for (TramWatch& tw : trams) {
            eng::Vector3 p = tw.tram->transform().position();
            tw.moved += eng::Vector3::Distance(p, tw.last);
            tw.last = p;
        }
    }
    for (const Watch& w : watch) {
        const std::string name = w.bus->gameObject().name() + " on route " + w.bus->path->gameObject().name();
        EXPECT_GE(w.passed, w.bus->path->count())
            << name << " passed " << w.passed << " of " << w.bus->path->count() << " waypoints";
        EXPECT_LT(w.longestStill, 60.0) << name << " stood still at (" << w.at.x << ", " << w.at.z << ")";
        // The river bed lies 5 m below the road: a bus that fell off the bridge or through the
        // ground would be lower still.
        EXPECT_GT(w.lowest, -2.0f) << name;
        EXPECT_EQ(w.bus->fallRescue.rescues(), w.rescuesBefore) << name << " was put back after a fall";
        // Its route's stops: a stop still reloading after the bus before may be passed, most are not.
        size_t ofRoute = 0;
        for (const mapbuilder::StopPlace& sp : CityPlan().net.stops)
            ofRoute += std::count(sp.routes.begin(), sp.routes.end(), w.bus->path->gameObject().name()) > 0;
        ASSERT_GT(ofRoute, 0u) << name;
        RecordProperty(w.bus->gameObject().name() + "_stops_served",
                       std::to_string(w.servedAt.size()) + "/" + std::to_string(ofRoute));
        EXPECT_GE(static_cast<double>(w.servedAt.size()), 0.75 * static_cast<double>(ofRoute))
            << name << " halted with open doors at " << w.servedAt.size() << " of its " << ofRoute
            << " stops";
    }
    EXPECT_EQ(redRuns, 0) << "red signals passed:" << runs.str();
    EXPECT_GT(waitsAtRed, 0) << "in a quarter of an hour some trolleybus waits at a red signal";
    for (const TramWatch& tw : trams) EXPECT_GT(tw.moved, 500.0) << tw.tram->gameObject().name();
}

}  // namespace
