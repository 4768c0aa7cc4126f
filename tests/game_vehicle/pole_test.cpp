// A trolley pole against box wires: what it sees lowered and raised, which wire it takes, how long it
// has been off, and when the AI's re-raise task acts. One frame is one physics step here.
#include "tests/game_vehicle/vehicle_fixture.h"

#include <cmath>

#include "game/vehicle/PoleSpring.h"

namespace vt {
namespace {

struct PoleRig {
    eng::SceneObject* mount = nullptr;  // moves the pole about (the pole itself sits at its mount)
    game::Shtanga* pole = nullptr;
    eng::Transform* tip = nullptr;
};

class PoleTest : public VehicleTest {
protected:
    void SetUp() override {
        VehicleTest::SetUp();
        world().time().fixedDeltaTime = kStep;
    }
    // Mount at p, the pole pointing along +Z with its tip 6 m out.
    PoleRig MakePole(eng::Vector3 p, game::Trolleybus* owner = nullptr) {
        PoleRig r;
        r.mount = world().CreateObject("Mount");
        r.mount->transform().SetPosition(p);
        eng::SceneObject* pole = world().CreateObject("Pole", &r.mount->transform());
        eng::SceneObject* tip = world().CreateObject("Tip", &pole->transform());
        tip->transform().SetLocalPosition({0, 0, 6});
        r.tip = &tip->transform();
        r.pole = pole->AddComponent<game::Shtanga>();
        r.pole->connectPoint = r.tip;
        r.pole->trolleybus = owner;
        return r;
    }
    eng::BoxCollider* MakeWire(const std::string& name, eng::Vector3 centre, eng::Vector3 size) {
        eng::SceneObject* o = world().CreateObject(name);
        o->SetTag("WirePlus");  // the polarity a pole takes unless told otherwise
        o->transform().SetPosition(centre);
        auto* box = o->AddComponent<eng::BoxCollider>();
        box->SetSize(size);
        return box;
    }
    // One frame of exactly one physics step.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) world().Frame(kStep);
    }
    // When the pole goes up and down, in game seconds, over the next `seconds`.
    std::vector<double> Toggles(game::Shtanga& pole, double seconds) {
        std::vector<double> out;
        bool last = pole._contact;
        const double end = world().time().frameTime + seconds;
        while (world().time().frameTime < end) {
            Step();
            if (pole._contact != last) out.push_back(world().time().frameTime);
            last = pole._contact;
        }
        return out;
    }
    static constexpr float kStep = 0.02f;
};

TEST_F(PoleTest, StartsLoweredAndCannotBeRaisedWithoutASeenWire) {
    PoleRig r = MakePole({0, 0, 0});
    MakeWire("Far", {0, 0, 20}, {0.1f, 0.1f, 4});  // 12 m from the tip
    r.pole->_contact = true;
    Step();
    EXPECT_FALSE(r.pole->_contact);  // lowered at start, whatever it was
    EXPECT_EQ(r.pole->wire.get(), nullptr);
    r.pole->ShtangaOnOff();
    EXPECT_FALSE(r.pole->_contact);

    // A wire within 3 m of the tip is seen while lowered, and then the pole goes up.
    eng::BoxCollider* nearWire = MakeWire("Near", {0, 0, 8.5f}, {0.1f, 0.1f, 0.2f});
    Step();
    ASSERT_EQ(r.pole->wire.get(), &nearWire->gameObject());
    r.pole->ShtangaOnOff();
    EXPECT_TRUE(r.pole->_contact);
    r.pole->ShtangaOnOff();
    EXPECT_FALSE(r.pole->_contact);  // and a raised pole always comes down
}

TEST_F(PoleTest, ALoweredPoleKeepsTheLastWireItSaw) {
    PoleRig r = MakePole({0, 0, 0});
    eng::BoxCollider* w = MakeWire("Wire", {0, 0, 7}, {0.1f, 0.1f, 0.2f});
    Step(2);
    ASSERT_EQ(r.pole->wire.get(), &w->gameObject());
    r.mount->transform().SetPosition({40, 0, 0});  // driven away
    Step(3);
    EXPECT_EQ(r.pole->wire.get(), &w->gameObject());
    r.pole->ShtangaOnOff();
    ASSERT_TRUE(r.pole->_contact);
    Step();
    EXPECT_FALSE(r.pole->isConnected);
    EXPECT_EQ(r.pole->wire.get(), nullptr);
    EXPECT_TRUE(r.pole->_contact);  // raised, just not on anything
}

TEST_F(PoleTest, OfTwoWiresAtTheTipItAimsAtTheOneNearerItsOwnOrigin) {
    PoleRig r = MakePole({0, 0, 0});
    Step();
    // Both within 0.2 m of the tip at (0, 0, 6). The first one made is farther from the pole's origin
    // (6.15 m against 5.95 m), so "first found" would pick the wrong one.
    eng::BoxCollider* far = MakeWire("Far", {0, 0, 6.25f}, {0.1f, 0.1f, 0.2f});
    eng::BoxCollider* nearer = MakeWire("Nearer", {0, 0.25f, 5.9f}, {0.1f, 0.2f, 0.1f});
    r.pole->_contact = true;
    Step();
    EXPECT_TRUE(r.pole->isConnected);
    EXPECT_EQ(r.pole->wires.size(), 2u);
    EXPECT_EQ(r.pole->wire.get(), &nearer->gameObject());
    EXPECT_NE(r.pole->wire.get(), &far->gameObject());
    // Turned to look at the nearer wire's point closest to the tip, (0, 0.15, 5.95).
    eng::Vector3 f = r.pole->transform().forward();
    eng::Vector3 want = eng::Vector3{0, 0.15f, 5.95f}.normalized();
    EXPECT_NEAR(f.x, want.x, 1e-3f);
    EXPECT_NEAR(f.y, want.y, 1e-3f);
    EXPECT_NEAR(f.z, want.z, 1e-3f);
}

TEST_F(PoleTest, NoContactTimerStaysAtZeroOnTheWireAndCountsFromOneStepAfter) {
    PoleRig r = MakePole({0, 0, 0});
    eng::BoxCollider* w = MakeWire("Wire", {0, 0, 6}, {0.1f, 0.1f, 2});
    Step();
    r.pole->ShtangaOnOff();
    ASSERT_TRUE(r.pole->_contact);
    Step(5);
    EXPECT_TRUE(r.pole->isConnected);
    EXPECT_FLOAT_EQ(r.pole->NoContactTimer, 0.0f);
    // The wire switched off mid-contact: the very next step drops the contact.
    w->SetEnabled(false);
    Step();
    EXPECT_FALSE(r.pole->isConnected);
    EXPECT_EQ(r.pole->wire.get(), nullptr);
    EXPECT_FLOAT_EQ(r.pole->NoContactTimer, 0.0f);  // it was still connected at the step's start
    Step();
    EXPECT_FLOAT_EQ(r.pole->NoContactTimer, kStep);
    Step(4);
    EXPECT_NEAR(r.pole->NoContactTimer, 5 * kStep, 1e-5f);
    // Back on: the timer is zero again from the step after.
    w->SetEnabled(true);
    Step(2);
    EXPECT_TRUE(r.pole->isConnected);
    EXPECT_FLOAT_EQ(r.pole->NoContactTimer, 0.0f);
}

TEST_F(PoleTest, ReRaiseTaskActsOnlyForTheAiDriver) {
    // Raised, with a wire 1 m from the tip: seen, but not touched.
    for (bool ai : {false, true}) {
        SCOPED_TRACE(ai ? "AI" : "player");
        BusSetup s;
        s.poles = 0;
        s.ai = ai;
        Bus b = MakeBus(s);
        const double made = world().time().frameTime;  // the off-wire time counts from here
        PoleRig r = MakePole({ai ? 50.0f : 0.0f, 0, 0}, b.t);
        MakeWire("Wire", {ai ? 50.0f : 0.0f, 1.0f, 6}, {0.1f, 0.1f, 0.1f});
        Step();
        r.pole->ShtangaOnOff();  // lowered at start; the seen wire lets it up
        ASSERT_TRUE(r.pole->_contact);
        std::vector<double> t = Toggles(*r.pole, 4.0);
        if (!ai) {
            EXPECT_TRUE(t.empty()) << t.size() << " toggles on a player's pole";
            continue;
        }
        // Off the wire for 3 s: down; then up again every 0.3 s (plus a frame) while no wire holds it.
        ASSERT_GE(t.size(), 3u);
        EXPECT_GE(t[0] - made, 3.0);
        EXPECT_LE(t[0] - made, 3.0 + 0.3 + 3 * kStep);  // the task looks every 0.3 s
        EXPECT_FALSE(r.pole->isConnected);
        EXPECT_NEAR(t[1] - t[0], 0.3 + kStep, kStep + 1e-6);
        EXPECT_NEAR(t[2] - t[1], 0.3 + kStep, kStep + 1e-6);
    }
}

TEST_F(PoleTest, ReRaiseTaskWaitsWhileSearchingIsOff) {
    BusSetup s;
    s.poles = 0;
    s.ai = true;
    Bus b = MakeBus(s);
    PoleRig r = MakePole({0, 0, 0}, b.t);
    MakeWire("Wire", {0, 1.0f, 6}, {0.1f, 0.1f, 0.1f});
    Step();
    r.pole->canSearch = false;
    r.pole->ShtangaOnOff();
    EXPECT_TRUE(Toggles(*r.pole, 4.0).empty());
    r.pole->canSearch = true;
    EXPECT_FALSE(Toggles(*r.pole, 1.0).empty());  // long past 3 s off: at once
}

TEST_F(PoleTest, ReRaiseWaitsForTheSpringInsteadOfRacingIt) {
    // A slow spring: from the hook 1 m below the tip to the wire 1 m above it takes it about 4.8 s,
    // longer than the 3 s off the wire after which the AI lowers a pole and the 0.3 s it then waits.
    BusSetup s;
    s.poles = 0;
    s.ai = true;
    Bus b = MakeBus(s);
    PoleRig r = MakePole({0, 0, 0}, b.t);
    eng::SceneObject* hook = world().CreateObject("Hook");
    hook->transform().SetPosition({0, -1, 6});
    r.pole->offPoint = &hook->transform();
    auto* spring = r.pole->gameObject().AddComponent<game::PoleSpring>();
    spring->riseSpeed = 4;
    MakeWire("Wire", {0, 1.0f, 6}, {0.1f, 0.1f, 0.4f});
    Step(2);
    r.pole->ShtangaOnOff();
    ASSERT_TRUE(r.pole->_contact);
    bool connected = false;
    for (int i = 0; i < 400 && !connected; ++i) {  // 8 s
        Step();
        connected = r.pole->isConnected;
    }
    EXPECT_TRUE(connected) << "the re-raise kept pulling the pole down on its way up";
    // And once there it stays: nothing lowers a pole on its wire.
    EXPECT_TRUE(Toggles(*r.pole, 2.0).empty());
}

// Two poles of one bus over its own wire pair (plus at x = -0.3, minus at x = +0.3) with the
// oncoming lane's pair further left, mirrored as the other direction hangs it: its plus wire at
// x = -0.9 nearest to ours, its minus at x = -1.5.
class PolarityTest : public PoleTest {
protected:
    struct Pair {
        PoleRig plus, minus;
    };
    Pair MakePolePair(float busX) {
        BusSetup s;
        s.poles = 0;
        Bus b = MakeBus(s);
        Pair p{MakePole({busX - 0.3f, 0, 0}, b.t), MakePole({busX + 0.3f, 0, 0}, b.t)};
        p.minus.pole->wireTag = "WireMinus";
        for (PoleRig* r : {&p.plus, &p.minus}) {
            r->pole->pivotPoint = &r->mount->transform();
            r->pole->gameObject().AddComponent<game::PoleSpring>();
            b.t->shtangi.emplace_back(r->pole);
        }
        return p;
    }
    eng::BoxCollider* Wire(const std::string& name, float x, const char* tag) {
        eng::BoxCollider* w = MakeWire(name, {x, 0, 6}, {0.05f, 0.05f, 6});
        w->gameObject().SetTag(tag);
        return w;
    }
    // Raised, the spring swings each pole to a wire within a second.
    void Raise(const Pair& p) {
        for (const PoleRig* r : {&p.plus, &p.minus}) {
            r->pole->ShtangaOnOff();
            ASSERT_TRUE(r->pole->_contact) << r->pole->gameObject().name();
        }
        Step(50);
    }
};

TEST_F(PolarityTest, EachPoleTakesItsOwnPolarityAndNeverTheOncomingPair) {
    // From dead centre to half a metre off to either side, the oncoming plus wire sometimes nearer
    // the plus pole than its own.
    float base = 0;  // each case on a street of its own, 50 m from the last
    for (float offset : {-0.5f, -0.3f, -0.1f, 0.0f, 0.3f, 0.5f}) {
        SCOPED_TRACE(offset);
        base += 50;
        eng::BoxCollider* ownPlus = Wire("own plus", base - 0.3f, "WirePlus");
        eng::BoxCollider* ownMinus = Wire("own minus", base + 0.3f, "WireMinus");
        Wire("oncoming plus", base - 0.9f, "WirePlus");
        Wire("oncoming minus", base - 1.5f, "WireMinus");
        Pair p = MakePolePair(base + offset);
        Step();
        // Lowered, each pole already marks its own wire as the one it goes up to.
        EXPECT_EQ(p.plus.pole->wire.get(), &ownPlus->gameObject());
        EXPECT_EQ(p.minus.pole->wire.get(), &ownMinus->gameObject());
        Raise(p);
        EXPECT_TRUE(p.plus.pole->isConnected);
        EXPECT_TRUE(p.minus.pole->isConnected);
        EXPECT_EQ(p.plus.pole->wire.get(), &ownPlus->gameObject());
        EXPECT_EQ(p.minus.pole->wire.get(), &ownMinus->gameObject());
        EXPECT_NE(p.plus.pole->wire.get(), p.minus.pole->wire.get());
    }
}

TEST_F(PolarityTest, TwoPolesCanNeverShareAWire) {
    // One wire under both poles, whichever polarity: only the pole of that polarity takes it.
    float base = 0;
    for (const char* tag : {"WirePlus", "WireMinus"}) {
        SCOPED_TRACE(tag);
        base += 50;
        eng::BoxCollider* only = Wire("only wire", base, tag);
        Pair p = MakePolePair(base);
        Step();
        const bool plusTakes = std::string(tag) == "WirePlus";
        PoleRig& taker = plusTakes ? p.plus : p.minus;
        PoleRig& other = plusTakes ? p.minus : p.plus;
        EXPECT_EQ(taker.pole->wire.get(), &only->gameObject());
        EXPECT_EQ(other.pole->wire.get(), nullptr);
        other.pole->ShtangaOnOff();
        EXPECT_FALSE(other.pole->_contact);  // nothing of its polarity seen: it stays down
    }
}

}  // namespace
}  // namespace vt
