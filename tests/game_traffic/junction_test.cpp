// Right of way at junctions: who a driver waits for, case by case, and the AI driver stopping short of
// a junction for oncoming traffic and going once it has passed; the bus the player drives by hand
// takes part, told from its route or from its lane and heading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "game/cameras/Switcher.h"
#include "game/traffic/Junction.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_traffic/scene_parts.h"
#include "tests/game_traffic/soak.h"
#include "tests/game_traffic/traffic_fixture.h"

namespace traffic {
namespace {

// A cross junction's ways as the map builder writes them: 0 turns left from the south and gives way
// to 1 (straight on from the north, oncoming); 2 crosses both from the west, on the other green.
eng::Json CrossJunction() {
    auto way = [](const char* name, const char* turn, eng::Json conflicts, eng::Json yields) {
        return eng::Json{{"name", name},           {"turn", turn},
                         {"entry", {0, 0, -12}},   {"entryHeading", {0, 0, 1}},
                         {"exit", {-12, 0, 0}},    {"exitHeading", {-1, 0, 0}},
                         {"conflicts", conflicts}, {"yieldsTo", yields}};
    };
    return {{"id", "J"},
            {"name", "J"},
            {"components",
             {{{"type", "Junction"},
               {"ways",
                {way("south left", "left", {1, 2}, {1}),
                 way("north straight", "straight", {0, 2}, eng::Json::array()),
                 way("west straight", "straight", {0, 1}, eng::Json::array())}}}}}};
}

struct RightOfWayCase {
    const char* name;
    int otherWay;
    float otherDistance, otherSpeed;  // from its front to its way's entry; m/s
    bool otherInside;
    float staleFor;  // seconds since the other's last report
    bool meInside;
    bool waits;
};

class RightOfWay : public TrafficTest, public ::testing::WithParamInterface<RightOfWayCase> {};

// "Me" takes way 0 (the left turn), 10 m short of its entry at 6 m/s; "Other" is wherever the case
// puts it.
TEST_P(RightOfWay, WaitsOnlyForWhatHasTheRightOfWay) {
    const RightOfWayCase& c = GetParam();
    SceneDoc doc;
    doc.Add(Ground());
    doc.Add(CrossJunction());
    BusSpec me{"Me"}, other{"Other"};
    me.position = eng::Vector3{0, 1, 40};
    other.position = eng::Vector3{40, 1, 0};
    doc.AddBus(me);
    doc.AddBus(other);
    Load(doc);
    game::Junction* j = world().FindByName("J")->GetComponent<game::Junction>();
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(j->ways.size(), 3u);
    game::Trolleybus& a = Bus("Me");
    game::Trolleybus& b = Bus("Other");

    j->Report(b, c.otherWay, c.otherDistance, c.otherSpeed, c.otherInside);
    if (c.staleFor > 0) run().RunFrames(static_cast<int>(c.staleFor / run().frameStep()) + 1);
    const game::Trolleybus* holder = nullptr;
    EXPECT_EQ(j->Report(a, 0, 10, 6, c.meInside, &holder), c.waits);
    EXPECT_EQ(holder, c.waits ? &b : nullptr);
    EXPECT_EQ(j->claims().size(), c.staleFor > 0 ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    TrafficJunction, RightOfWay,
    ::testing::Values(
        // Oncoming traffic going straight: waited for while near in time or in the junction.
        RightOfWayCase{"OncomingWithinTheGap", 1, 20, 8, false, 0, false, true},
        RightOfWayCase{"OncomingFarOff", 1, 60, 8, false, 0, false, false},
        RightOfWayCase{"OncomingHeldFarFromItsEntry", 1, 10, 0, false, 0, false, false},
        RightOfWayCase{"OncomingStandingAtItsEntry", 1, 1, 0, false, 0, false, true},
        RightOfWayCase{"OncomingInTheJunction", 1, -5, 6, true, 0, false, true},
        // A way of the other green: only a vehicle still in the junction is let clear.
        RightOfWayCase{"CrossingApproaching", 2, 5, 8, false, 0, false, false},
        RightOfWayCase{"CrossingInTheJunction", 2, -4, 3, true, 0, false, true},
        // Committed: a driver in the junction goes on.
        RightOfWayCase{"AlreadyInside", 1, 5, 8, false, 0, true, false},
        // A driver that stopped reporting (gone, or off its route) holds no one.
        RightOfWayCase{"OncomingReportIsStale", 1, 5, 8, false, 1.0f, false, false}),
    [](const ::testing::TestParamInfo<RightOfWayCase>& i) { return std::string(i.param.name); });

// A driver by hand announced on the ways it may take; "Me" (the AI, on way 0, the left turn from the
// south) waits for it as for an AI driver on any one of them.
struct AnnouncedCase {
    const char* name;
    std::vector<int> ways;
    float distance, speed;
    bool inside;
    bool waits;
};

class AnnouncedByHand : public TrafficTest, public ::testing::WithParamInterface<AnnouncedCase> {};

TEST_P(AnnouncedByHand, IsGivenWayToAsOnAnyOfItsWays) {
    const AnnouncedCase& c = GetParam();
    SceneDoc doc;
    doc.Add(Ground());
    doc.Add(CrossJunction());
    BusSpec me{"Me"}, player{"Player"};
    me.position = eng::Vector3{0, 1, 40};
    player.position = eng::Vector3{40, 1, 0};
    player.trolleybus = {{"AI", false}};
    doc.AddBus(me);
    doc.AddBus(player);
    Load(doc);
    game::Junction* j = world().FindByName("J")->GetComponent<game::Junction>();
    ASSERT_NE(j, nullptr);
    game::Trolleybus& a = Bus("Me");
    game::Trolleybus& b = Bus("Player");

    j->Announce(b, c.ways, c.distance, c.speed, c.inside);
    const game::Trolleybus* holder = nullptr;
    EXPECT_EQ(j->Report(a, 0, 10, 6, false, &holder), c.waits);
    EXPECT_EQ(holder, c.waits ? &b : nullptr);
    // The player is told nothing: its claim never waits, even where it ought to give way.
    bool seen = false;
    for (const game::Junction::Claim& claim : j->claims())
        if (claim.vehicle.get() == &b) {
            seen = true;
            EXPECT_TRUE(claim.byHand);
            EXPECT_FALSE(claim.yielding);
            EXPECT_EQ(claim.ways, c.ways);
        }
    EXPECT_TRUE(seen);
}

INSTANTIATE_TEST_SUITE_P(
    TrafficJunction, AnnouncedByHand,
    ::testing::Values(AnnouncedCase{"OncomingStraight", {1}, 20, 8, false, true},
                      AnnouncedCase{"MayGoStraightOrCross", {2, 1}, 20, 8, false, true},
                      AnnouncedCase{"OncomingFarOff", {1}, 60, 8, false, false},
                      AnnouncedCase{"OtherGreenApproaching", {2}, 5, 8, false, false},
                      AnnouncedCase{"OtherGreenInTheJunction", {2}, -4, 3, true, true},
                      AnnouncedCase{"OnTheSameWayInTheJunction", {0}, -4, 3, true, false}),
    [](const ::testing::TestParamInfo<AnnouncedCase>& i) { return std::string(i.param.name); });

// A four-armed junction 20 m across, as a driver without a route sees it: which ways a front at a
// place, heading one way, may be taking; whether it is in the middle; whether it has driven out.
void FourArms(game::Junction& j) {
    auto way = [](const char* name, eng::Vector3 entry, eng::Vector3 in, eng::Vector3 exit,
                  eng::Vector3 out) {
        game::JunctionWay w;
        w.name = name;
        w.entry = entry;
        w.entryHeading = in;
        w.exit = exit;
        w.exitHeading = out;
        return w;
    };
    const eng::Vector3 north{0, 0, 1}, south{0, 0, -1}, east{1, 0, 0}, west{-1, 0, 0};
    j.ways = {way("from the south straight", {2, 0, -10}, north, {2, 0, 10}, north),
              way("from the south left", {2, 0, -10}, north, {-10, 0, 2}, west),
              way("from the west straight", {-10, 0, -2}, east, {10, 0, -2}, east),
              way("from the north straight", {-2, 0, 10}, south, {-2, 0, -10}, south)};
}

struct GeometryCase {
    const char* name;
    eng::Vector3 front, heading;
    float reach;
    std::vector<int> ways;  // WaysAhead
    float distance;         // ... to the nearest entry, when there are ways
    bool covers;
};

class JunctionGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(JunctionGeometry, TellsTheWaysAheadFromLaneAndHeading) {
    const GeometryCase& c = GetParam();
    game::Junction j;
    FourArms(j);
    float distance = -99;
    EXPECT_EQ(j.WaysAhead(c.front, c.heading, c.reach, &distance), c.ways);
    if (!c.ways.empty()) {
        EXPECT_NEAR(distance, c.distance, 1e-3f);
    }
    EXPECT_EQ(j.Covers(c.front), c.covers);
}

INSTANTIATE_TEST_SUITE_P(
    TrafficJunction, JunctionGeometry,
    ::testing::Values(
        GeometryCase{"SouthApproach", {2, 0, -30}, {0, 0, 1}, 40, {0, 1}, 20, false},
        GeometryCase{"SouthApproachSlightlyOffAndAskew", {3.5f, 0, -30}, {0.3f, 0, 1}, 40, {0, 1}, 20, false},
        GeometryCase{"SouthApproachBeyondReach", {2, 0, -60}, {0, 0, 1}, 40, {}, 0, false},
        GeometryCase{"SouthApproachFacingAway", {2, 0, -30}, {0, 0, -1}, 40, {}, 0, false},
        GeometryCase{"OncomingLaneBesideIt", {-2, 0, -30}, {0, 0, 1}, 40, {}, 0, false},
        GeometryCase{"JustPastTheEntry", {2, 0, -8}, {0, 0, 1}, 40, {0, 1}, -2, true},
        GeometryCase{"WestApproach", {-25, 0, -2}, {1, 0, 0}, 40, {2}, 15, false},
        GeometryCase{"InTheMiddleAcross", {0, 0, 0}, {1, 0, 1}, 40, {}, 0, true}),
    [](const ::testing::TestParamInfo<GeometryCase>& i) { return std::string(i.param.name); });

// A street's two lanes through a junction whose side road (from the north, x = 3) no route uses: a bus
// standing at the end of the side road, short of the street, is not in the junction; its front on
// the street's lanes is, and so is one on a left turn's curve.
TEST(TrafficJunctionGeometry, OnlyTheLanesThroughTheJunctionAreInIt) {
    game::Junction j;
    game::JunctionWay west, east, left;
    west.entry = {19, 0, 5.25f};
    west.entryHeading = {-1, 0, 0};
    west.exit = {-19, 0, 5.25f};
    west.exitHeading = {-1, 0, 0};
    east.entry = {-19, 0, -5.25f};
    east.entryHeading = {1, 0, 0};
    east.exit = {19, 0, -5.25f};
    east.exitHeading = {1, 0, 0};
    j.ways = {west, east};
    EXPECT_FALSE(j.Covers({3, 0, 19})) << "waiting at the end of the side road";
    EXPECT_FALSE(j.Covers({3, 0, 9}));
    EXPECT_TRUE(j.Covers({3, 0, 7})) << "its front in the westbound lane";
    EXPECT_TRUE(j.Covers({3, 0, -4}));
    EXPECT_FALSE(j.Covers({25, 0, 5.25f})) << "still on the approach";
    // A left turn from the east lane's entry into the side road, up north at x = 3.
    left.entry = east.entry;
    left.entryHeading = east.entryHeading;
    left.exit = {3, 0, 19};
    left.exitHeading = {0, 0, 1};
    j.ways = {left};
    EXPECT_TRUE(j.Covers({-5, 0, 0})) << "on the curve, off the straight line between its ends";
    EXPECT_FALSE(j.Covers({10, 0, -10}));
}

TEST(TrafficJunctionGeometry, DrivenOutOnceABodyLengthDownTheLeavingLane) {
    game::Junction j;
    FourArms(j);
    const eng::Vector3 north{0, 0, 1}, west{-1, 0, 0};
    EXPECT_FALSE(j.LeftBy(0, {2, 0, 15}, north)) << "its rear is still in the junction";
    EXPECT_TRUE(j.LeftBy(0, {2, 0, 30}, north));
    EXPECT_FALSE(j.LeftBy(0, {2, 0, 30}, west)) << "heading across the lane";
    EXPECT_FALSE(j.LeftBy(1, {2, 0, 30}, north)) << "not the left turn's lane";
    EXPECT_TRUE(j.LeftBy(1, {-30, 0, 2}, west));
    EXPECT_FALSE(j.LeftBy(7, {2, 0, 30}, north)) << "no such way";
    EXPECT_TRUE(j.Near({2, 0, 20}));
    EXPECT_FALSE(j.Near({2, 0, 40}));
}

// Drivers waiting for each other round a junction (each has the next on its right): the one that came
// first goes, the others keep waiting, and nobody waits for ever.
TEST_F(TrafficTest, DriversWaitingForEachOtherLetTheFirstArrivalGo) {
    SceneDoc doc;
    doc.Add(Ground());
    // Four ways, each giving way to the next one round (its right).
    eng::Json ways = eng::Json::array();
    for (int i = 0; i < 4; ++i)
        ways.push_back({{"name", "way " + std::to_string(i)},
                        {"turn", "straight"},
                        {"entry", {0, 0, 0}},
                        {"entryHeading", {0, 0, 1}},
                        {"exit", {0, 0, 1}},
                        {"exitHeading", {0, 0, 1}},
                        {"conflicts", {(i + 1) % 4, (i + 3) % 4}},
                        {"yieldsTo", {(i + 1) % 4}}});
    doc.Add({{"id", "J"}, {"name", "J"}, {"components", {{{"type", "Junction"}, {"ways", ways}}}}});
    for (int i = 0; i < 4; ++i) {
        BusSpec b{"Bus" + std::to_string(i)};
        b.position = eng::Vector3{20.0f * static_cast<float>(i), 1, 60};
        doc.AddBus(b);
    }
    Load(doc);
    game::Junction* j = world().FindByName("J")->GetComponent<game::Junction>();
    ASSERT_NE(j, nullptr);
    game::Trolleybus* bus[4];
    for (int i = 0; i < 4; ++i) bus[i] = &Bus("Bus" + std::to_string(i));
    // They arrive in the order 2, 0, 3, 1, all standing at their entries. At first 3 waits for 0 and
    // 1 for 2, who have nobody in their way yet.
    const int order[4] = {2, 0, 3, 1};
    bool waits[4] = {};
    for (int i : order) waits[i] = j->Report(*bus[i], i, 1, 0, false);
    EXPECT_FALSE(waits[2]);
    EXPECT_FALSE(waits[0]);
    EXPECT_TRUE(waits[3]);
    EXPECT_TRUE(waits[1]);
    // Now 2 has 3 waiting in its way and 0 has 1: each came before the one it would wait for, so
    // they go (they cross nothing of each other's), and the circle stays broken round after round.
    for (int round = 0; round < 5; ++round) {
        for (int i : order) waits[i] = j->Report(*bus[i], i, 1, 0, false);
        EXPECT_FALSE(waits[2]) << round;
        EXPECT_FALSE(waits[0]) << round;
        EXPECT_TRUE(waits[3]) << round;
        EXPECT_TRUE(waits[1]) << round;
    }
    // Once 2 is in the junction, 1 still waits for it, and 3 still for 0.
    EXPECT_TRUE(j->Report(*bus[2], 2, -3, 4, true) == false);
    EXPECT_TRUE(j->Report(*bus[1], 1, 1, 0, false));
}

// The passage of route `route` through the junction object named `junction` in the running map.
const game::JunctionPassage* PassageOf(eng::World& w, const std::string& route, const std::string& junction,
                                       game::Path** path) {
    for (game::Path* p : w.FindObjectsOfType<game::Path>()) {
        if (p->gameObject().name() != route) continue;
        *path = p;
        for (const game::JunctionPassage& jp : p->junctions)
            if (jp.junction && jp.junction->gameObject().name() == junction) return &jp;
    }
    return nullptr;
}

// In the city, at the junction of Frunze St and Oktyabrskaya St (no signals): a bus of route 5
// turning left off Frunze St and a bus of route 2 coming the other way, both sent out 60 m before the
// junction. The turning bus stops short of the junction until the oncoming one is through, then turns.
TEST_F(TrafficTest, NskLeftTurnGivesWayToOncomingTrafficThenTurns) {
    run_ = std::make_unique<eng::HeadlessRun>();
    ASSERT_TRUE(trolleysim_test::Succeeded(run().LoadScene("NSK")));
    run().RunFrames(1);
    game::Path *route5 = nullptr, *route2 = nullptr;
    const game::JunctionPassage* left = PassageOf(world(), "5", "E1 junction", &route5);
    const game::JunctionPassage* straight = PassageOf(world(), "2", "E1 junction", &route2);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(straight, nullptr);
    const game::Junction& j = *left->junction;
    EXPECT_EQ(j.ways[static_cast<size_t>(left->way)].turn, "left");
    EXPECT_EQ(j.ways[static_cast<size_t>(straight->way)].turn, "straight");
    game::Trolleybus* turner = PutOnRoute("Trolleybus", "Turner", *route5, left->from);
    game::Trolleybus* oncoming = PutOnRoute("Trolleybus", "Oncoming", *route2, straight->from);
    ASSERT_NE(turner, nullptr);
    ASSERT_NE(oncoming, nullptr);
    eng::Ref<game::Trolleybus> t = turner, o = oncoming;

    auto through = [](game::Trolleybus& bus, const game::JunctionPassage& p) {
        const int n = bus.path->count();
        const int span = ((p.to - p.from) % n + n) % n;
        return ((bus.nextWaypoint - p.from) % n + n) % n > span;
    };
    eng::Json dumped;  // the state dump as the turning bus first gave way
    double gaveWay = 0, oncomingThrough = -1, turnerInside = -1, turnerThrough = -1;
    float closest = 1e9f;
    while (now() < 60 && turnerThrough < 0) {
        run().RunFrames(3);
        ASSERT_TRUE(t && o);
        if (t->trollAI.givingWay && t->trollAI.givingWayTo.get() == o.get()) {
            gaveWay += 3 * run().frameStep();
            closest = std::min(closest, t->trollAI.junctionDistance);
            if (dumped.is_null()) dumped = run().Dump();
        }
        if (oncomingThrough < 0 && through(*o, *straight)) oncomingThrough = now();
        if (turnerInside < 0 && t->trollAI.insideJunction) turnerInside = now();
        if (turnerThrough < 0 && through(*t, *left)) turnerThrough = now();
    }
    EXPECT_GT(gaveWay, 0.5) << "the turning bus gave way to the oncoming one";
    EXPECT_GT(closest, -1.0f) << "... standing short of the junction";
    ASSERT_GT(turnerInside, 0) << "the turning bus turned in the end";
    ASSERT_GT(oncomingThrough, 0);
    EXPECT_LT(oncomingThrough - 2.0, turnerInside) << "it turned once the oncoming bus was (nearly) through";
    EXPECT_GT(turnerThrough, 0) << "and left the junction within a minute";

    // The dump said so: the turning bus's junction, way and whom it gave way to, and the junction's
    // list of vehicles at it.
    ASSERT_FALSE(dumped.is_null());
    bool seenVehicle = false, seenAtJunction = false;
    for (const eng::Json& v : dumped["vehicles"])
        if (v["name"] == "Turner") {
            seenVehicle = true;
            EXPECT_EQ(v["junction"]["name"], "E1 junction");
            EXPECT_EQ(v["junction"]["way"], j.ways[static_cast<size_t>(left->way)].name);
            EXPECT_EQ(v["junction"]["givingWay"], true);
            EXPECT_EQ(v["junction"]["givingWayTo"], "Oncoming");
        }
    for (const eng::Json& jj : dumped["junctions"])
        if (jj["name"] == "E1 junction")
            for (const eng::Json& c : jj["vehicles"])
                seenAtJunction = seenAtJunction || c["vehicle"] == "Turner";
    EXPECT_TRUE(seenVehicle);
    EXPECT_TRUE(seenAtJunction);
}

// On NSK at the E1 junction, the bus under control driven by hand towards the junction (full
// throttle from 35 m short, the wheel let go) while an AI bus approaches on a way of its own: the AI bus
// gives way to it exactly when it would to an AI bus on one of the ways the player may be taking, then goes.
struct PlayerAtJunctionCase {
    const char* name;
    const char* aiRoute;      // the AI bus's route, which passes E1
    const char* playerRoute;  // the player's bus is set on this route's approach to E1 ...
    bool keepsRoute;          // ... and keeps the route (else it drives without one)
    size_t playerWays;        // the ways the junction holds it on
    bool aiGivesWay;
};

class PlayerAtJunction : public TrafficTest, public ::testing::WithParamInterface<PlayerAtJunctionCase> {};

// The waypoint of `route` about `metres` short of the entry of `way` (along its heading, on its line).
int WaypointShortOf(const game::Path& route, const game::JunctionWay& way, float metres) {
    int best = -1;
    float bestError = 1e9f;
    for (int i = 0; i < route.count(); ++i) {
        const game::Waypoint* w = route.waypoints[static_cast<size_t>(i)].get();
        if (!w) continue;
        eng::Vector3 d = way.entry - w->position();
        d.y = 0;
        const eng::Vector3 h = way.entryHeading.normalized();
        const float along = eng::Vector3::Dot(d, h);
        const float off = std::fabs(d.x * h.z - d.z * h.x);
        if (off < 1.5f && std::fabs(along - metres) < bestError) {
            bestError = std::fabs(along - metres);
            best = i;
        }
    }
    return best;
}

TEST_P(PlayerAtJunction, AiGivesWayToThePlayersBusByTheSameRules) {
    const PlayerAtJunctionCase& c = GetParam();
    run_ = std::make_unique<eng::HeadlessRun>();
    ASSERT_TRUE(trolleysim_test::Succeeded(run().LoadScene("NSK")));
    run().RunFrames(1);
    game::Path *aiRoute = nullptr, *playerRoute = nullptr;
    const game::JunctionPassage* aiPassage = PassageOf(world(), c.aiRoute, "E1 junction", &aiRoute);
    const game::JunctionPassage* playerPassage =
        PassageOf(world(), c.playerRoute, "E1 junction", &playerRoute);
    ASSERT_NE(aiPassage, nullptr);
    ASSERT_NE(playerPassage, nullptr);
    game::Junction& j = *aiPassage->junction;
    const game::JunctionWay& playerWay = j.ways[static_cast<size_t>(playerPassage->way)];
    auto* switcher = world().FindObjectOfType<game::Switcher>();
    ASSERT_NE(switcher, nullptr);

    // The player's bus joins the fleet, standing 35 m short of the junction, and is taken over with
    // Tab and driven by hand (M).
    const int start = WaypointShortOf(*playerRoute, playerWay, 35);
    ASSERT_GE(start, 0);
    eng::Ref<game::Trolleybus> player =
        PutOnRoute("Trolleybus", "Player", *playerRoute, start, &switcher->transform());
    ASSERT_TRUE(player);
    const int heading = player->nextWaypoint;
    player->nextWaypoint = -1;  // its AI driver stands until the player takes over
    switcher->UpdateTrollsList();
    for (int i = 0; i < switcher->count() && switcher->current() != player.get(); ++i) {
        world().input().QueueKey(eng::Key::Tab, true);
        run().RunFrames(1);
        world().input().QueueKey(eng::Key::Tab, false);
        run().RunFrames(1);
    }
    ASSERT_EQ(switcher->current(), player.get());
    world().input().QueueKey(eng::Key::M, true);
    run().RunFrames(1);
    world().input().QueueKey(eng::Key::M, false);
    run().RunFrames(1);
    ASSERT_FALSE(player->AI);
    player->nextWaypoint = heading;
    if (!c.keepsRoute) player->path = nullptr;
    // Its poles up on the wires of the street, the brake held until the AI bus is near.
    world().input().QueueKey(eng::Key::Space, true);
    world().input().QueueKey(eng::Key::T, true);
    run().RunFrames(1);
    world().input().QueueKey(eng::Key::T, false);
    ASSERT_TRUE(RunUntil([&] { return player->ShtangiIsConnected() && player->isOn; }, 15));

    eng::Ref<game::Trolleybus> ai = PutOnRoute("Trolleybus", "AI bus", *aiRoute, aiPassage->from);
    ASSERT_TRUE(ai);
    ASSERT_TRUE(RunUntil([&] { return ai->trollAI.junction && ai->trollAI.junctionDistance < 40; }, 30));
    world().input().QueueKey(eng::Key::Space, false);
    world().input().SetAxis("Vertical", 1);

    eng::Json dumped;  // the state dump as the player's bus first stood at the junction
    double gaveWay = 0, playerInside = -1, aiInside = -1, playerOut = -1;
    float closest = 1e9f;
    // The player steers along its way: to its exit, then down the leaving lane.
    const game::JunctionWay& ahead = playerWay;
    auto steer = [&] {
        const eng::Vector3 front = Front(*player);
        eng::Vector3 aim = ahead.exit + ahead.exitHeading * 6.0f;
        if (eng::Vector3::Dot(front - ahead.exit, ahead.exitHeading) > 0)
            aim = ahead.exit +
                  ahead.exitHeading * (eng::Vector3::Dot(front - ahead.exit, ahead.exitHeading) + 10);
        aim.y = front.y;
        const float x = player->transform().InverseTransformPoint(aim).x;
        const float g = eng::Vector3::Distance(aim, player->transform().position());
        world().input().SetAxis("Horizontal", std::clamp(-1.15f * x / std::max(g, 1.0f), -1.0f, 1.0f));
    };
    while (now() < 90 && (aiInside < 0 || playerOut < 0)) {
        steer();
        run().RunFrames(3);
        ASSERT_TRUE(ai && player);
        if (ai->trollAI.givingWay && ai->trollAI.givingWayTo.get() == player.get()) {
            gaveWay += 3 * run().frameStep();
            closest = std::min(closest, ai->trollAI.junctionDistance);
        }
        if (player->trollAI.junction.get() == &j && dumped.is_null()) dumped = run().Dump();
        if (playerInside < 0 && player->trollAI.insideJunction) playerInside = now();
        if (playerInside > 0 && playerOut < 0 && !player->trollAI.junction) playerOut = now();
        if (aiInside < 0 && ai->trollAI.insideJunction) aiInside = now();
    }
    world().input().SetAxis("Vertical", 0);
    world().input().SetAxis("Horizontal", 0);
    EXPECT_GT(playerInside, 0) << "the player's bus drove into the junction";
    EXPECT_GT(playerOut, 0) << "... and out of it, which the junction saw";
    EXPECT_GT(aiInside, 0) << "the AI bus went through in the end";
    if (c.aiGivesWay) {
        EXPECT_GT(gaveWay, 0.5) << "the AI bus gave way to the player's";
        EXPECT_GT(closest, -1.0f) << "... standing short of the junction";
        EXPECT_GT(aiInside, playerInside) << "it went in after the player's bus";
    } else {
        EXPECT_EQ(gaveWay, 0) << "its way crosses none the player may take";
    }

    // The dump shows the player's bus at the junction, driven by hand, on the ways it may take.
    ASSERT_FALSE(dumped.is_null());
    bool seen = false;
    for (const eng::Json& jj : dumped["junctions"])
        if (jj["name"] == "E1 junction")
            for (const eng::Json& v : jj["vehicles"])
                if (v["vehicle"] == "Player") {
                    seen = true;
                    EXPECT_EQ(v["byHand"], true);
                    EXPECT_EQ(v["ways"].size(), c.playerWays) << v.dump();
                    if (c.playerWays == 1) {
                        EXPECT_EQ(v["way"], playerWay.name);
                    }
                }
    EXPECT_TRUE(seen);
}

INSTANTIATE_TEST_SUITE_P(
    TrafficJunction, PlayerAtJunction,
    ::testing::Values(
        // Route 5 turns left off Frunze St across the player's bus coming down it straight on (its
        // route 2 says so).
        PlayerAtJunctionCase{"LeftTurnWaitsForTheOncomingPlayer", "5", "2", true, 1, true},
        // Route 4 turns left out of Oktyabrskaya St across Frunze St; the player comes up Frunze St
        // without a route, so it may go straight on or turn left: either has the right of way.
        PlayerAtJunctionCase{"SideRoadWaitsForAPlayerWithoutARoute", "4", "1", false, 2, true},
        // With its route (1, straight on) the junction holds it on that way alone.
        PlayerAtJunctionCase{"TheRouteNamesThePlayersWay", "4", "1", true, 1, true},
        // Route 8 turns right out of Oktyabrskaya St, into the far lane of Frunze St: it crosses
        // neither way the player coming up Frunze St may take, and does not wait.
        PlayerAtJunctionCase{"RightTurnIntoTheOtherLaneGoesOn", "8", "1", false, 2, false}),
    [](const ::testing::TestParamInfo<PlayerAtJunctionCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace traffic
