// Right of way at junctions: who a driver waits for, case by case, and the AI driver stopping short of
// a junction for oncoming traffic and going once it has passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/physics/physics.h"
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

}  // namespace
}  // namespace traffic
