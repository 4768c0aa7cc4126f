// Trigger events: per collider pair, to both sides, for every kind of mover.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include "physics_fixture.h"

namespace physics_test {
namespace {

enum class Mover { KinematicSphere, ChildOfDynamicBody, CharacterController };

const char* MoverName(Mover m) {
    return m == Mover::KinematicSphere      ? "KinematicSphere"
           : m == Mover::ChildOfDynamicBody ? "ChildOfDynamicBody"
                                            : "CharacterController";
}

// The order of one side's calls, e.g. "ESSSX".
std::string Sequence(const TriggerLog& log, const Collider* other) {
    std::string s;
    for (auto& c : log.calls)
        if (c.other == other) s += c.kind;
    return s;
}

class TriggerMovers : public PhysicsFixture, public ::testing::WithParamInterface<Mover> {};

// A mover passes through a static box trigger from z = 0 to z = 20 at 5 m/s.
TEST_P(TriggerMovers, EnterStaysExitReachEverySide) {
    Ground();
    BoxCollider* zone = StaticBox({0, 1, 10}, {4, 2, 1}, true, "Stop");
    auto* zoneLog = zone->gameObject().AddComponent<TriggerLog>();

    Collider* mover = nullptr;
    TriggerLog* moverLog = nullptr;
    TriggerLog* bodyLog = nullptr;  // the body's own object, when the collider sits on a child
    Rigidbody* body = nullptr;
    CharacterController* cc = nullptr;
    SceneObject* tip = nullptr;
    switch (GetParam()) {
        case Mover::KinematicSphere: {
            tip = Make("PoleTip", {0, 1, 0});
            auto* s = tip->AddComponent<SphereCollider>();
            s->SetRadius(0.2f);
            tip->AddComponent<Rigidbody>()->SetIsKinematic(true);
            mover = s;
            moverLog = tip->AddComponent<TriggerLog>();
            break;
        }
        case Mover::ChildOfDynamicBody: {
            SceneObject* root = Make("Bus", {0, 1, 0});
            SceneObject* child = Make("Body", {0, 0, 0}, root);
            child->SetTag("Trolleybus");
            auto* b = child->AddComponent<BoxCollider>();
            b->SetSize({1, 1, 2});
            body = root->AddComponent<Rigidbody>();
            body->SetMass(1000);
            body->SetUseGravity(false);
            body->SetVelocity({0, 0, 5});
            mover = b;
            moverLog = child->AddComponent<TriggerLog>();
            bodyLog = root->AddComponent<TriggerLog>();
            break;
        }
        case Mover::CharacterController: {
            SceneObject* p = Make("Passenger", {0, 0.2f, 0});
            p->SetTag("Player");
            cc = p->AddComponent<CharacterController>();
            cc->SetRadius(0.3f);
            cc->SetHeight(1.8f);
            cc->SetCenter({0, 0.9f, 0});
            mover = cc;
            moverLog = p->AddComponent<TriggerLog>();
            break;
        }
    }
    for (int i = 0; i < 400 && mover->transform().position().z < 20; ++i) {
        if (tip) tip->transform().SetPosition(tip->transform().position() + Vector3(0, 0, 0.1f));
        if (cc) cc->Move({0, -0.05f, 0.1f});
        Steps(1);
    }
    ASSERT_GE(mover->transform().position().z, 20.0f);

    std::string seq = Sequence(*zoneLog, mover);
    EXPECT_EQ(seq.front(), 'E');
    EXPECT_EQ(seq.back(), 'X');
    EXPECT_EQ(zoneLog->Count('E'), 1);
    EXPECT_EQ(zoneLog->Count('X'), 1);
    EXPECT_GE(zoneLog->Count('S'), 3);
    EXPECT_EQ(std::count(seq.begin(), seq.end(), 'S'), zoneLog->Count('S'));  // nothing but the mover
    EXPECT_EQ(Sequence(*moverLog, zone), seq);
    EXPECT_EQ(moverLog->calls.size(), seq.size());
    if (bodyLog) {
        EXPECT_EQ(Sequence(*bodyLog, zone), seq);
    }
}

INSTANTIATE_TEST_SUITE_P(All, TriggerMovers,
                         ::testing::Values(Mover::KinematicSphere, Mover::ChildOfDynamicBody,
                                           Mover::CharacterController),
                         [](const auto& i) { return std::string(MoverName(i.param)); });

// Listeners of one call each: a component is told of trigger contacts when it overrides any of the
// three calls, whichever, and a component attached without its type's callback mask (as something
// made elsewhere may be) is told of all.
struct EnterOnly : Component {
    int n = 0;
    void OnTriggerEnter(Collider&) override { ++n; }
};
struct StayOnly : Component {
    int n = 0;
    void OnTriggerStay(Collider&) override { ++n; }
};
struct ExitOnly : Component {
    int n = 0;
    void OnTriggerExit(Collider&) override { ++n; }
};

class TriggerListeners : public PhysicsFixture {};

TEST_F(TriggerListeners, EachHearsTheCallItOverrides) {
    StaticBox({0, 0, 0}, {2, 2, 2}, true, "Zone");
    SceneObject* tip = Make("Tip", {0, 0, -3});
    tip->AddComponent<SphereCollider>()->SetRadius(0.2f);
    tip->AddComponent<Rigidbody>()->SetIsKinematic(true);
    auto* enter = tip->AddComponent<EnterOnly>();
    auto* stay = tip->AddComponent<StayOnly>();
    auto* exit = tip->AddComponent<ExitOnly>();
    auto* unmasked = static_cast<TriggerLog*>(tip->AttachComponent(std::make_unique<TriggerLog>()));
    Steps(1);
    tip->transform().SetPosition({0, 0, 0});  // in for three steps, then out
    Steps(3);
    tip->transform().SetPosition({0, 0, 3});
    Steps(1);
    EXPECT_EQ(enter->n, 1);
    EXPECT_EQ(stay->n, 2);
    EXPECT_EQ(exit->n, 1);
    EXPECT_EQ(unmasked->Count('E'), 1);
    EXPECT_EQ(unmasked->Count('S'), 2);
    EXPECT_EQ(unmasked->Count('X'), 1);
}

class Triggers : public PhysicsFixture {
protected:
    BoxCollider* zone = nullptr;
    TriggerLog* zoneLog = nullptr;
    SceneObject* tip = nullptr;
    SphereCollider* tipCollider = nullptr;
    TriggerLog* tipLog = nullptr;

    void TipInsideZone() {
        zone = StaticBox({0, 0, 0}, {2, 2, 2}, true, "Switch");
        zoneLog = zone->gameObject().AddComponent<TriggerLog>();
        tip = Make("PoleTip", {0, 0, 0});
        tipCollider = tip->AddComponent<SphereCollider>();
        tipCollider->SetRadius(0.2f);
        tip->AddComponent<Rigidbody>()->SetIsKinematic(true);
        tipLog = tip->AddComponent<TriggerLog>();
        Steps(1);
        ASSERT_EQ(zoneLog->Count('E', tipCollider), 1);
    }
};

TEST_F(Triggers, DisablingAColliderInsideGivesExitsToBothSides) {
    TipInsideZone();
    tipCollider->SetEnabled(false);
    Steps(1);
    EXPECT_EQ(zoneLog->Count('X', tipCollider), 1);
    EXPECT_EQ(tipLog->Count('X', zone), 1);
    Steps(3);
    EXPECT_EQ(zoneLog->calls.size(), 2u);  // enter, exit; no stays while disabled
    tipCollider->SetEnabled(true);
    Steps(1);
    EXPECT_EQ(zoneLog->Count('E', tipCollider), 2);
}

TEST_F(Triggers, DestroyedWhileInsideNeverNamedAfterwards) {
    TipInsideZone();
    world.Destroy(tip);
    Steps(3);
    // The tip still took part in the step of the frame it was destroyed in, then is gone.
    ASSERT_FALSE(zoneLog->calls.empty());
    size_t callsAfter = zoneLog->calls.size();
    Steps(3);
    EXPECT_EQ(zoneLog->calls.size(), callsAfter);
    EXPECT_EQ(zoneLog->Count('X'), 0);

    // The other way round: the trigger goes while a tip is inside.
    SceneObject* tip2 = Make("PoleTip2", {0, 0, 0});
    auto* c2 = tip2->AddComponent<SphereCollider>();
    tip2->AddComponent<Rigidbody>()->SetIsKinematic(true);
    auto* log2 = tip2->AddComponent<TriggerLog>();
    Steps(1);
    ASSERT_EQ(log2->Count('E', zone), 1);
    world.Destroy(&zone->gameObject());
    Steps(3);
    size_t n = log2->calls.size();
    Steps(2);
    EXPECT_EQ(log2->calls.size(), n);
    (void)c2;
}

TEST_F(Triggers, OneEnterPerColliderOfABody) {
    TipInsideZone();
    SceneObject* pair = Make("Poles", {0, 0, 0});
    for (float x : {-0.5f, 0.5f})
        Make("Tip", {x, 0, 0}, pair)->AddComponent<SphereCollider>()->SetRadius(0.1f);
    pair->AddComponent<Rigidbody>()->SetIsKinematic(true);
    auto* pairLog = pair->AddComponent<TriggerLog>();
    Steps(1);
    EXPECT_EQ(zoneLog->Count('E'), 3);        // the first tip, then each of the two
    EXPECT_EQ(pairLog->Count('E', zone), 2);  // the body's object hears both of its colliders
}

TEST_F(Triggers, NoEventsWithinOneBodyOrBetweenStaticColliders) {
    SceneObject* bus = Make("Bus", {0, 5, 0});
    Make("Body", {0, 0, 0}, bus)->AddComponent<BoxCollider>()->SetSize({2, 2, 10});
    SceneObject* door = Make("Door", {1, 0, 0}, bus);
    door->SetTag("Door");
    auto* doorTrigger = door->AddComponent<BoxCollider>();
    doorTrigger->SetIsTrigger(true);
    auto* doorLog = door->AddComponent<TriggerLog>();
    auto* rb = bus->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    StaticBox({30, 0, 0}, {2, 2, 2}, true, "Zone");
    StaticBox({30, 0.5f, 0}, {1, 1, 1}, false, "Kerb");
    auto* staticZoneLog = world.FindByName("Zone")->AddComponent<TriggerLog>();
    Steps(5);
    EXPECT_TRUE(doorLog->calls.empty());
    EXPECT_TRUE(staticZoneLog->calls.empty());
}

TEST_F(Triggers, LayerMatrixSilencesTriggerPairs) {
    TipInsideZone();
    zone->gameObject().SetLayer(10);
    tip->SetLayer(11);
    physics.IgnoreLayerCollision(10, 11);
    Steps(1);
    EXPECT_EQ(zoneLog->Count('X', tipCollider), 1);
    Steps(2);
    EXPECT_EQ(zoneLog->Count('S'), 0);
    physics.IgnoreLayerCollision(10, 11, false);
    Steps(1);
    EXPECT_EQ(zoneLog->Count('E', tipCollider), 2);
}

// A "Door" trigger on a bus drives up to a standing passenger: both hear of it.
TEST_F(Triggers, TriggerOnAMovingBodyFindsAStandingCharacter) {
    Ground();
    SceneObject* p = Make("Passenger", {3, 0.01f, 0});
    auto* cc = p->AddComponent<CharacterController>();
    cc->SetRadius(0.3f);
    cc->SetHeight(1.8f);
    cc->SetCenter({0, 0.9f, 0});
    auto* pLog = p->AddComponent<TriggerLog>();
    SceneObject* bus = Make("Bus", {0, 1, -20});
    SceneObject* door = Make("Door", {2.8f, 0, 0}, bus);
    auto* doorTrigger = door->AddComponent<BoxCollider>();
    doorTrigger->SetIsTrigger(true);
    doorTrigger->SetSize({1, 2, 1});
    auto* rb = bus->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity({0, 0, 5});
    auto* busLog = bus->AddComponent<TriggerLog>();
    Seconds(8);
    EXPECT_EQ(pLog->Count('E', doorTrigger), 1);
    EXPECT_EQ(pLog->Count('X', doorTrigger), 1);
    EXPECT_EQ(busLog->Count('E', cc), 1);
}

// A pair standing still keeps its answer step after step; whatever changes the place or the shape
// of either side has it tested anew, down to a small move across the edge.
TEST_F(Triggers, AStillPairKeepsItsAnswerUntilEitherSideMovesOrChanges) {
    zone = StaticBox({0, 0, 0}, {2, 2, 2}, true, "Switch");
    zoneLog = zone->gameObject().AddComponent<TriggerLog>();
    tip = Make("PoleTip", {1.15f, 0, 0});  // its sphere reaches 0.05 m into the zone
    tipCollider = tip->AddComponent<SphereCollider>();
    tipCollider->SetRadius(0.2f);
    tip->AddComponent<Rigidbody>()->SetIsKinematic(true);
    Steps(6);
    EXPECT_EQ(Sequence(*zoneLog, tipCollider), "ESSSSS");
    struct Change {
        const char* what;
        std::function<void()> apply;
        const char* then;  // the zone's calls over the next two steps
    };
    const Change changes[] = {
        {"tip moved out",
         [&] {
             tip->transform().SetPosition({1.25f, 0, 0});
         },
         "X"},
        {"zone grown",
         [&] {
             zone->SetSize({2.6f, 2, 2});
         },
         "ES"},
        {"tip shrunk, still inside", [&] { tipCollider->SetRadius(0.01f); }, "SS"},
        {"zone moved away",
         [&] {
             zone->transform().SetPosition({-0.5f, 0, 0});
         },
         "X"},
        {"zone moved back by a hair",
         [&] {
             zone->transform().SetPosition({-0.04f, 0, 0});
         },
         "ES"},
        {"tip moved by a hair out",
         [&] {
             tip->transform().SetPosition({1.28f, 0, 0});
         },
         "X"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        zoneLog->calls.clear();
        c.apply();
        Steps(2);
        EXPECT_EQ(Sequence(*zoneLog, tipCollider), c.then);
    }
}

// A trigger on a kinematic body against one road triangle, just touching or just apart: each case is
// parted (or not) by one feature only, which a test of the faces or of the shape's ends alone gets
// wrong.
struct TriangleCase {
    const char* what;
    Vector3 center;
    Vector3 tri[3];
    bool touches;
};

// Whether the trigger on `probe` enters the triangle of `c` in one step.
bool EntersTriangle(const TriangleCase& c, const std::function<void(SceneObject&)>& addTrigger,
                    Quaternion rotation = Quaternion::identity()) {
    World world;
    world.CreateObject("Road")->AddComponent<MeshCollider>()->SetMesh({c.tri[0], c.tri[1], c.tri[2]},
                                                                      {0, 1, 2});
    SceneObject* probe = world.CreateObject("Probe");
    probe->transform().SetPositionAndRotation(c.center, rotation);
    probe->AddComponent<Rigidbody>()->SetIsKinematic(true);
    addTrigger(*probe);
    auto* log = probe->AddComponent<TriggerLog>();
    world.Frame(0.02f);
    return log->Count('E') == 1;
}

TEST(TriggerMeshTriangles, ABoxTouchesByItsTrueShape) {
    const float s = 0.01f, r2 = std::sqrt(2.0f);
    // The plane x + y + z = k lies (k - 3) / sqrt(3) from the box corner (1, 1, 1).
    const float k = 3 + std::sqrt(3.0f) * s, kIn = 3 - std::sqrt(3.0f) * s;
    // A triangle edge along (1, -1, 0) passing the box's top edge at x = y = 1 at distance d, the
    // triangle reaching away from the box: only the cross of the two edges parts them.
    auto edge = [&](float d) {
        const Vector3 c = Vector3(1, 1, 0) + Vector3(1, 1, 0) * (d / r2);
        return std::array<Vector3, 3>{c + Vector3(2, -2, 0), c - Vector3(2, -2, 0), c + Vector3(1, 1, 2)};
    };
    const auto past = edge(s), into = edge(-s);
    const TriangleCase upright[] = {
        {"box edge past a triangle edge", {}, {past[0], past[1], past[2]}, false},
        {"box edge into a triangle edge", {}, {into[0], into[1], into[2]}, true},
        {"box corner short of a slanted face", {}, {{k, 0, 0}, {0, k, 0}, {0, 0, k}}, false},
        {"box corner through a slanted face", {}, {{kIn, 0, 0}, {0, kIn, 0}, {0, 0, kIn}}, true},
        {"triangle corner short of a box face", {}, {{0, 0, 1 + s}, {-3, 0, 4}, {3, 0, 4}}, false},
        {"triangle corner through a box face", {}, {{0, 0, 1 - s}, {-3, 0, 4}, {3, 0, 4}}, true},
    };
    // Turned 45 degrees about Z, the box stands on its lower edge, sqrt(2) below its centre.
    const TriangleCase turned[] = {
        {"turned box above a face", {0, r2 + s, 0}, {{-5, 0, -5}, {5, 0, -5}, {0, 0, 5}}, false},
        {"turned box on a face", {0, r2 - s, 0}, {{-5, 0, -5}, {5, 0, -5}, {0, 0, 5}}, true},
    };
    auto box = [](SceneObject& o) {
        auto* b = o.AddComponent<BoxCollider>();
        b->SetSize({2, 2, 2});
        b->SetIsTrigger(true);
    };
    for (const TriangleCase& c : upright) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EntersTriangle(c, box), c.touches);
    }
    for (const TriangleCase& c : turned) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EntersTriangle(c, box, Quaternion::Euler(0, 0, 45)), c.touches);
    }
}

TEST(TriggerMeshTriangles, ACapsuleTouchesByItsTrueShape) {
    const float s = 0.01f, r = 0.2f;
    // In the plane y = 0, one edge along X at z = 0, the rest towards -Z.
    const Vector3 a{-1, 0, 0}, b{1, 0, 0}, c{0, 0, -2};
    // Upright (Y) 4.4 m long, so that its ends lie 2 m off the plane.
    const TriangleCase upright[] = {
        {"upright capsule beside a triangle edge", {0, 0, r + s}, {a, b, c}, false},
        {"upright capsule grazing a triangle edge", {0, 0, r - s}, {a, b, c}, true},
        {"upright capsule through a triangle", {0, 0, -0.5f}, {a, b, c}, true},
    };
    // Lying along X, 1 m long.
    const TriangleCase lying[] = {
        {"lying capsule above a face", {0, r + s, -0.5f}, {a, b, c}, false},
        {"lying capsule on a face", {0, r - s, -0.5f}, {a, b, c}, true},
    };
    auto capsule = [&](int axis, float height) {
        return [=](SceneObject& o) {
            auto* cap = o.AddComponent<CapsuleCollider>();
            cap->SetRadius(r);
            cap->SetHeight(height);
            cap->SetDirection(axis);
            cap->SetIsTrigger(true);
        };
    };
    for (const TriangleCase& t : upright) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(EntersTriangle(t, capsule(1, 4.4f)), t.touches);
    }
    for (const TriangleCase& t : lying) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(EntersTriangle(t, capsule(0, 1.0f)), t.touches);
    }
}

}  // namespace
}  // namespace physics_test
