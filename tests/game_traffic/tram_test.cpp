// Trams on a test track: the speed ramps, the three rays (a red signal, a trolleybus), the put-back
// after blocking a trolleybus for 15 s, the bogies' waypoint walk and a whole loop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/state_dump.h"
#include "game/traffic/Tram.h"
#include "tests/game_traffic/traffic_fixture.h"

namespace traffic {
namespace {

constexpr float kBogieGap = 7.5f;     // rear bogie to front bogie
constexpr float kFrontReach = 11.3f;  // rear bogie to the front face
constexpr float kStep = 5;            // waypoint spacing of the straight track

// A straight track along +Z from z = 0, a waypoint every 5 m.
eng::Json StraightTrack(int points = 60) {
    eng::Json wps = eng::Json::array();
    for (int i = 0; i < points; ++i)
        wps.push_back({{"name", "wp" + std::to_string(i)},
                       {"position", {0, 0, kStep * static_cast<float>(i)}},
                       {"components", {{{"type", "Waypoint"}}}}});
    return {{"id", "track"},
            {"name", "Track"},
            {"components", {{{"type", "WaypointContainer"}}}},
            {"children", wps}};
}

// A circle of radius r round the origin, driven anticlockwise seen from above, a waypoint every 2.5 m.
eng::Json CircleTrack(float r, int* count) {
    const int n = static_cast<int>(std::round(2 * 3.14159265f * r / 2.5f));
    eng::Json wps = eng::Json::array();
    for (int i = 0; i < n; ++i) {
        const float a = 2 * 3.14159265f * static_cast<float>(i) / static_cast<float>(n);
        wps.push_back({{"name", "wp" + std::to_string(i)},
                       {"position", {r * std::cos(a), 0, r * std::sin(a)}},
                       {"components", {{{"type", "Waypoint"}}}}});
    }
    *count = n;
    return {{"id", "track"},
            {"name", "Track"},
            {"components", {{{"type", "WaypointContainer"}}}},
            {"children", wps}};
}

struct TramSpec {
    std::string name = "Tram 1";
    eng::Vector3 rear{0, 0, 10};
    eng::Vector3 front{0, 0, 10 + kBogieGap};
    float yaw = 0;  // of the bogies and the body
    int rearWP = 3, frontWP = 4;
    bool debug = true;
    eng::Json ai = eng::Json::object();  // more TramAI fields
};

// A tram as scenes have it: a container that never moves holding the body (Tram, TramAI, a
// "Trolleybus"-tagged trigger hull and the ray origin in front) and the two bogies.
eng::Json TramJson(const TramSpec& s) {
    std::string id = s.name;
    for (char& ch : id)
        if (ch == ' ') ch = '_';
    eng::Json ai = {
        {"type", "TramAI"},
        {"lookPos", {{"ref", id + "_look"}}},
        {"debugThisTram", s.debug},
        {"tramParts", {{{"ref", id + "_body"}}, {{"ref", id + "_front"}}, {{"ref", id + "_rear"}}}},
        {"bogies", {{{"ref", id + "_front"}}, {{"ref", id + "_rear"}}}}};
    for (auto& [k, v] : s.ai.items()) ai[k] = v;
    eng::Json body = {
        {"id", id + "_body"},
        {"name", s.name},
        {"position", {s.rear.x, s.rear.y, s.rear.z}},
        {"rotation", {{"euler", {0, s.yaw, 0}}}},
        {"components",
         {{{"type", "Tram"},
           {"frontBogie", {{"ref", id + "_front"}}},
           {"rearBogie", {{"ref", id + "_rear"}}},
           {"currentRoute", {{"ref", "track"}}}},
          ai}},
        {"children",
         {{{"id", id + "_look"}, {"name", "LookPos"}, {"position", {0, 1.2, kFrontReach + 0.2}}},
          {{"name", "Hull"},
           {"tag", "Trolleybus"},
           {"position", {0, 1.6, kBogieGap / 2}},
           {"components", {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {2.5, 2.6, 15}}}}}}}}};
    auto bogie = [&](const std::string& bid, eng::Vector3 p, int wp) {
        return eng::Json{
            {"id", bid},
            {"name", bid},
            {"position", {p.x, p.y, p.z}},
            {"rotation", {{"euler", {0, s.yaw, 0}}}},
            {"components",
             {{{"type", "Bogie"}, {"waypointContainer", {{"ref", "track"}}}, {"currentWaypointIndex", wp}}}}};
    };
    return {{"name", s.name + " car"},
            {"children",
             {body, bogie(id + "_front", s.front, s.frontWP), bogie(id + "_rear", s.rear, s.rearWP)}}};
}

// A red signal for trams: a "Trolleybus"-tagged trigger without a BotBrake, across the track at z.
eng::Json Signal(float z, bool on = true) {
    return {{"id", "signal"},
            {"name", "Tram signal"},
            {"tag", "Trolleybus"},
            {"active", on},
            {"position", {0, 1.2, z}},
            {"components", {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {3, 2, 0.5}}}}}};
}

// Ground for the trolleybuses to stand on.
eng::Json Ground() {
    return {{"name", "Ground"},
            {"components", {{{"type", "BoxCollider"}, {"center", {0, -0.5, 100}}, {"size", {200, 1, 300}}}}}};
}

class TramTest : public TrafficTest {
protected:
    game::TramAI& AI(const std::string& name = "Tram 1") {
        eng::SceneObject* o = world().FindByName(name);
        game::TramAI* ai = o ? o->GetComponent<game::TramAI>() : nullptr;
        if (!ai) {
            ADD_FAILURE() << "no tram " << name;
            static game::TramAI* none = nullptr;
            return *none;
        }
        return *ai;
    }
    game::Tram& TramOf(const std::string& name = "Tram 1") { return *AI(name).GetComponent<game::Tram>(); }
    float FrontZ(const std::string& name = "Tram 1") {
        return TramOf(name).transform().TransformPoint({0, 0, kFrontReach}).z;
    }
};

TEST_F(TramTest, RampsTakeThreeSecondsUpAndOneDown) {
    SceneDoc doc;
    doc.Add(StraightTrack());
    doc.Add(TramJson({}));
    Load(doc);
    game::TramAI& ai = AI();
    game::Tram& tram = TramOf();
    // Every tram pulls away from rest when the map starts.
    RunFor(1.5);
    EXPECT_NEAR(tram.speed, 1.5f, 0.15f);
    EXPECT_FALSE(ai.isStopped);
    RunFor(1.7);
    EXPECT_FLOAT_EQ(tram.speed, 3.0f);  // the speed check rounds the last ramp value up
    EXPECT_TRUE(ai.isDriving);
    ai.StopTram();
    RunFor(0.5);
    EXPECT_NEAR(tram.speed, 1.5f, 0.15f);
    EXPECT_TRUE(ai.isStopped);
    EXPECT_FALSE(ai.isDriving);
    RunFor(0.6);
    EXPECT_LT(tram.speed, 0.1f);
    // Stopped with nothing in the way, it looks again after 2 s and drives on.
    ASSERT_TRUE(RunUntil([&] { return !ai.isStopped; }, 2.5));
    RunFor(3.2);
    EXPECT_FLOAT_EQ(tram.speed, 3.0f);
}

// What stands in the tram's way, when it appears and when it goes: the tram stops short of it every
// time, stays while it is there and drives on once it has gone.
struct BlockCase {
    const char* name;
    bool trolleybus;       // a trolleybus, else a red signal
    float appearsAt;       // seconds after the start (0: there from the start)
    float z;               // where it stands
    const char* stopLine;  // the debug log line of the stop, after the tram's name
    float maxSpeed = 3;    // the tram's cruising speed ...
    float reach = 3;       // ... and how far its rays look
};

class TramBlockTest : public TramTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(TramBlockTest, StopsShortAndResumesWhenTheWayIsClear) {
    const BlockCase& c = GetParam();
    SceneDoc doc;
    doc.Add(StraightTrack());
    TramSpec spec;
    spec.ai = {{"maxSpeed", c.maxSpeed}, {"sensorLength", c.reach}};
    doc.Add(TramJson(spec));
    if (c.trolleybus) {
        doc.Add(Ground());
        BusSpec bus{"Bus"};
        bus.position = eng::Vector3{0, 1, c.z + 1.3f};
        bus.yaw = 90;  // across the track
        bus.trolleybus = {{"AI", false}};
        doc.AddBus(bus);
    } else {
        doc.Add(Signal(c.z, c.appearsAt == 0));
    }
    LogLines log;
    Load(doc);
    game::TramAI& ai = AI();
    if (c.appearsAt > 0) {
        ASSERT_FALSE(c.trolleybus);
        RunFor(c.appearsAt);
        world().FindByName("Tram signal", true)->SetActive(true);
    }
    ASSERT_TRUE(RunUntil([&] { return ai.isStopped && TramOf().speed == 0; }, 30)) << c.name;
    const float front = FrontZ();
    // The trolleybus's nearest face stands 1.25 m before its centre line.
    const float obstacle = c.trolleybus ? c.z + 1.3f - 1.25f : c.z - 0.25f;
    EXPECT_LT(front, obstacle) << c.name;
    EXPECT_GT(front, obstacle - c.reach - 0.2f) << c.name;
    EXPECT_EQ(log.Count(eng::LogLevel::Info, std::string("Трамвай 'Tram 1") + c.stopLine), 1) << c.name;
    if (c.trolleybus) {
        EXPECT_EQ(ai.troll.get(), world().FindByName("Bus"));
    } else {
        EXPECT_EQ(ai.troll.get(), nullptr);
    }
    // It stays while the way is blocked (and the speed check tidies the last ramp value to 0).
    RunFor(5);
    EXPECT_TRUE(ai.isStopped);
    EXPECT_EQ(TramOf().speed, 0.0f);
    EXPECT_NEAR(FrontZ(), front, 0.05f);
    // The way clears: a 2 s recheck, then the resume ramp.
    if (c.trolleybus) {
        eng::Transform& bus = world().FindByName("Bus")->transform();
        bus.SetPosition(bus.position() + eng::Vector3{30, 0, 0});
    } else {
        world().FindByName("Tram signal", true)->SetActive(false);
    }
    RunFor(1.5);
    EXPECT_TRUE(ai.isStopped) << "resumed before the recheck";
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Трамвай 'Tram 1': проверяю пути перед продолжением движения"),
              1);
    ASSERT_TRUE(RunUntil([&] { return !ai.isStopped; }, 2));
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Трамвай 'Tram 1': движение трамвая возобновлено"), 1);
    RunFor(4);
    EXPECT_FLOAT_EQ(TramOf().speed, c.maxSpeed);
    EXPECT_GT(FrontZ(), front + 5);
    EXPECT_EQ(ai.resets(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tram, TramBlockTest,
    ::testing::Values(
        BlockCase{"RedSignal", false, 0, 40, "' остановлен, причина: красный сигнал светофора"},
        // It turns red while the tram is still accelerating from its start: the stop must win.
        BlockCase{"RedWhileAccelerating", false, 1.2f, 26, "' остановлен, причина: красный сигнал светофора"},
        BlockCase{"Trolleybus", true, 0, 40, "' остановлен, причина: троллейбус 'Bus'"},
        // A tram as fast as the city's: the stop ramp's last value must not leave it creeping on.
        BlockCase{"FastTramRedSignal", false, 0, 80, "' остановлен, причина: красный сигнал светофора", 8,
                  14},
        BlockCase{"FastTramTrolleybus", true, 0, 80, "' остановлен, причина: троллейбус 'Bus'", 8, 14}),
    [](const ::testing::TestParamInfo<BlockCase>& i) { return std::string(i.param.name); });

TEST_F(TramTest, WayBlockedAgainAtTheRecheckKeepsItStanding) {
    SceneDoc doc;
    doc.Add(StraightTrack());
    doc.Add(TramJson({}));
    doc.Add(Signal(40));
    LogLines log;
    Load(doc);
    game::TramAI& ai = AI();
    ASSERT_TRUE(RunUntil([&] { return ai.isStopped && TramOf().speed == 0; }, 30));
    eng::SceneObject* signal = world().FindByName("Tram signal", true);
    signal->SetActive(false);
    RunFor(1.0);
    signal->SetActive(true);
    RunFor(3.0);
    EXPECT_TRUE(ai.isStopped);
    EXPECT_EQ(TramOf().speed, 0.0f);
    EXPECT_GE(log.Count(eng::LogLevel::Info, "Трамвай 'Tram 1': продолжаю стоять"), 1);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Трамвай 'Tram 1': движение трамвая возобновлено"), 0);
}

TEST_F(TramTest, BlockingATrolleybusFor15SecondsPutsItBack) {
    SceneDoc doc;
    doc.Add(StraightTrack());
    TramSpec s;
    s.debug = false;  // the put-back is logged anyway, and the anti-lag push stays off
    doc.Add(TramJson(s));
    doc.Add(Ground());
    BusSpec bus{"Bus"};
    bus.position = eng::Vector3{0, 1, 45};
    bus.yaw = 90;
    bus.trolleybus = {{"AI", false}};
    doc.AddBus(bus);
    LogLines log;
    Load(doc);
    game::TramAI& ai = AI();
    eng::SceneObject* rear = world().FindByName(ai.bogies[1]->gameObject().name());
    ASSERT_TRUE(RunUntil([&] { return ai.isStopped; }, 30));
    const double stoppedAt = now();
    const std::string line =
        "Трамвай 'Tram 1' был сброшен до стартовой позиции из-за того, что мешал проезду 'Bus'.";
    ASSERT_TRUE(RunUntil([&] { return log.Count(eng::LogLevel::Info, line) == 1; }, 20));
    EXPECT_NEAR(now() - stoppedAt, 15.0, 0.5);
    EXPECT_EQ(ai.resets(), 1);
    // Back where it started, heading for its first waypoints again, and pulling away.
    EXPECT_NEAR(rear->transform().position().z, 10.0f, 0.2f);
    EXPECT_EQ(ai.bogies[1]->currentWaypointIndex, 3);
    EXPECT_EQ(ai.bogies[0]->currentWaypointIndex, 4);
    EXPECT_FALSE(ai.isStopped);
    // Nothing but the put-back is logged without the debug flag.
    int tramLines = 0;
    for (auto& r : log.lines) tramLines += r.message.rfind("Трамвай", 0) == 0;
    EXPECT_EQ(tramLines, 1);
}

TEST_F(TramTest, ARedSignalNeverPutsItBack) {
    SceneDoc doc;
    doc.Add(StraightTrack());
    doc.Add(TramJson({}));
    doc.Add(Signal(40));
    Load(doc);
    game::TramAI& ai = AI();
    ASSERT_TRUE(RunUntil([&] { return ai.isStopped && TramOf().speed == 0; }, 30));
    const float front = FrontZ();
    RunFor(40);
    EXPECT_EQ(ai.resets(), 0);
    EXPECT_NEAR(FrontZ(), front, 0.05f);
}

// A bogie at 3 m/s with a step of 0.02 s passes its waypoint in the first step that starts less than
// 0.06 m from it.
TEST_F(TramTest, ABogiePassesItsWaypointOnTheStepThatReachesIt) {
    for (float gap : {0.05f, 0.07f}) {
        SceneDoc doc;
        doc.Add(StraightTrack());
        doc.Add({{"id", "b"},
                 {"name", "Lone bogie"},
                 {"position", {0, 0, 10 - gap}},
                 {"components",
                  {{{"type", "Bogie"},
                    {"speed", 3},
                    {"waypointContainer", {{"ref", "track"}}},
                    {"currentWaypointIndex", 2}}}}});
        Load(doc);
        game::Bogie* b = world().FindByName("Lone bogie")->GetComponent<game::Bogie>();
        ASSERT_NE(b, nullptr);
        const long long steps = world().time().physicsStepCount;
        while (world().time().physicsStepCount == steps) run().RunFrames(1);
        EXPECT_EQ(b->currentWaypointIndex, gap < 0.06f ? 3 : 2) << gap;
        // It keeps facing along the track either way.
        EXPECT_GT(b->transform().forward().z, 0.99f) << gap;
    }
}

TEST_F(TramTest, CompletesItsLoopOnTheTrack) {
    SceneDoc doc;
    int n = 0;
    const float r = 40;
    doc.Add(CircleTrack(r, &n));
    // Bogies on the circle, the rear one at waypoint 0, both facing along the track (anticlockwise).
    const float da = 2 * 3.14159265f / static_cast<float>(n);
    const float frontAngle = 2 * std::asin(kBogieGap / (2 * r));
    TramSpec s;
    s.rear = {r, 0, 0};
    s.front = {r * std::cos(frontAngle), 0, r * std::sin(frontAngle)};
    s.yaw = 0;  // +Z is the track's heading at angle 0
    s.rearWP = 1;
    s.frontWP = static_cast<int>(std::ceil(frontAngle / da + 0.01f));
    s.ai = {{"maxSpeed", 8}, {"sensorLength", 10}};
    doc.Add(TramJson(s));
    Load(doc);
    game::Tram& tram = TramOf();
    game::Bogie& rear = *tram.rearBogie;
    long advances = 0;
    int last = rear.currentWaypointIndex;
    float worstOff = 0, worstGap = 0;
    const bool done = RunUntil([&] { return advances > n; }, 120,
                               [&] {
                                   if (rear.currentWaypointIndex != last) {
                                       advances += (rear.currentWaypointIndex - last + n) % n;
                                       last = rear.currentWaypointIndex;
                                   }
                                   const eng::Vector3 p = tram.transform().position();
                                   worstOff =
                                       std::max(worstOff, std::fabs(std::sqrt(p.x * p.x + p.z * p.z) - r));
                                   const float gap = eng::Vector3::Distance(
                                       tram.frontBogie->transform().position(), rear.transform().position());
                                   worstGap = std::max(worstGap, std::fabs(gap - kBogieGap));
                               });
    EXPECT_TRUE(done) << advances << " of " << n << " waypoints";
    // 251 m at 8 m/s: about 31 s after the 3 s start.
    EXPECT_LT(now(), 40);
    EXPECT_LT(worstOff, 0.3f);
    EXPECT_LT(worstGap, 0.3f);
    // The body faces its front bogie.
    const eng::Vector3 toFront =
        (tram.frontBogie->transform().position() - tram.transform().position()).normalized();
    EXPECT_GT(eng::Vector3::Dot(tram.transform().forward(), toFront), 0.99f);
}

TEST_F(TramTest, TheStateDumpShowsWhatTheRaysSee) {
    SceneDoc doc;
    doc.Add(StraightTrack());
    doc.Add(TramJson({}));
    doc.Add(Signal(30));
    Load(doc);
    ASSERT_TRUE(RunUntil([&] { return AI().isStopped && TramOf().speed == 0; }, 30));
    const eng::Json dump = run().Dump();
    ASSERT_TRUE(dump.contains("trams"));
    ASSERT_EQ(dump["trams"].size(), 1u);
    const eng::Json& t = dump["trams"][0];
    EXPECT_EQ(t["name"], "Tram 1");
    EXPECT_EQ(t["isStopped"], true);
    EXPECT_EQ(t["speed"], 0.0);
    EXPECT_EQ(t["useBrake"], true);
    EXPECT_EQ(t["sees"]["object"], "Tram signal");
    EXPECT_EQ(t["sees"]["tag"], "Trolleybus");
    EXPECT_TRUE(t["troll"].is_null());
    EXPECT_NEAR(t["position"][2].get<float>() + kFrontReach, 30 - 0.25, 3.2);
}

TEST_F(TramTest, WiresRunThroughTheSupportsInOrder) {
    SceneDoc doc;
    eng::Json supports = eng::Json::array();
    for (int i = 0; i < 4; ++i) {
        const float z = 30.0f * static_cast<float>(i);
        supports.push_back({{"name", "Support " + std::to_string(i)},
                            {"position", {0, 0, z}},
                            {"components",
                             {{{"type", "TramOpora"},
                               {"LeftWire", {{"ref", "l" + std::to_string(i)}}},
                               {"RightWire", {{"ref", "r" + std::to_string(i)}}}}}},
                            {"children",
                             {{{"id", "l" + std::to_string(i)}, {"position", {-2, 6, 0}}},
                              {{"id", "r" + std::to_string(i)}, {"position", {2, 6, 0}}}}}});
    }
    doc.Add({{"name", "Tram wires"},
             {"components", {{{"type", "TramWires"}, {"lineWidth", 0.03}, {"wireColor", {0.1, 0.1, 0.1}}}}},
             {"children", supports}});
    Load(doc);
    RunFor(0.1);
    game::TramWires* w = world().FindObjectOfType<game::TramWires>();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->stolbi.size(), 4u);
    ASSERT_NE(w->rightLine(), nullptr);
    EXPECT_EQ(w->rightLine()->gameObject().name(), "RightWire");
    EXPECT_EQ(w->leftLine()->gameObject().name(), "LeftWire");
    ASSERT_EQ(w->rightLine()->positionCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(w->rightLine()->GetPosition(i).x, 2, 1e-4) << i;
        EXPECT_NEAR(w->leftLine()->GetPosition(i).x, -2, 1e-4) << i;
        EXPECT_NEAR(w->leftLine()->GetPosition(i).z, 30.0f * static_cast<float>(i), 1e-4) << i;
    }
    EXPECT_FLOAT_EQ(w->rightLine()->startWidth, 0.03f);
    // The wires follow a support that moves.
    world().FindByName("Support 2")->transform().SetPosition({5, 0, 60});
    RunFor(0.05);
    EXPECT_NEAR(w->rightLine()->GetPosition(2).x, 7, 1e-4);
}

}  // namespace
}  // namespace traffic
