// The wires about a pole's tip: what the reused neighbourhood gives must be what a fresh search
// gives, step after step, while wires are added, moved and removed around it.
#include "game/vehicle/WireNeighbourhood.h"

#include "engine/physics/physics.h"
#include "engine/physics/physics_components.h"
#include "tests/game_vehicle/vehicle_fixture.h"

namespace vt {
namespace {

class WireNeighbourhoodTest : public VehicleTest {
protected:
    eng::BoxCollider* Wire(const std::string& name, eng::Vector3 centre, const char* tag = "WirePlus") {
        eng::SceneObject* o = world().CreateObject(name);
        o->SetTag(tag);
        o->transform().SetPosition(centre);
        auto* box = o->AddComponent<eng::BoxCollider>();
        box->SetSize({0.04f, 0.04f, 8});  // 8 m of wire along Z
        return box;
    }
    // What the search without a neighbourhood gives.
    static std::vector<eng::Collider*> Direct(eng::Vector3 c, float r, const std::string& tag) {
        std::vector<eng::Collider*> out;
        for (eng::Collider* col : eng::Physics::OverlapSphere(c, r))
            if (col->gameObject().CompareTag(tag)) out.push_back(col);
        return out;
    }
};

TEST_F(WireNeighbourhoodTest, GivesWhatAFreshSearchGivesWhileWiresChangeAroundIt) {
    // Wires every metre across X, each 8 m long, staggered along Z; both polarities.
    std::vector<eng::BoxCollider*> wires;
    for (int i = 0; i < 12; ++i)
        wires.push_back(Wire("wire " + std::to_string(i),
                             {static_cast<float>(i) * 0.5f, 5, static_cast<float>(i % 3) * 6.0f},
                             i % 2 ? "WireMinus" : "WirePlus"));
    // A solid box with the tag on a body: never a wire to the neighbourhood.
    eng::SceneObject* carried = world().CreateObject("carried");
    carried->SetTag("WirePlus");
    carried->transform().SetPosition({9, 5, 9});
    carried->AddComponent<eng::BoxCollider>()->SetSize({0.2f, 0.2f, 0.2f});
    carried->AddComponent<eng::Rigidbody>()->SetIsKinematic(true);
    world().Frame(0.02f);

    game::WireNeighbourhood near;
    struct Change {
        int step;
        const char* what;
    };
    // The tip walks diagonally across the field; at some steps the wires around it change.
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        const eng::Vector3 tip{static_cast<float>(step) * 0.05f, 5.1f, static_cast<float>(step) * 0.1f};
        if (step == 30) Wire("added", tip + eng::Vector3{0.1f, 0, 0});
        if (step == 50) wires[3]->transform().SetPosition(tip + eng::Vector3{0, 0.1f, 0});
        if (step == 70) world().Destroy(&wires[4]->gameObject());
        if (step == 90) world().Destroy(&wires[3]->gameObject());
        for (float r : {0.2f, 1.0f, 3.0f})
            for (const char* tag : {"WirePlus", "WireMinus"}) {
                std::vector<eng::Collider*> want = Direct(tip, r, tag);
                if (tag == std::string("WirePlus"))
                    std::erase(want, carried->GetComponent<eng::BoxCollider>());
                EXPECT_EQ(near.Find(tip, r, tag), want) << "radius " << r << " " << tag;
                // Probes beside the tip that do not fit are answered directly, the neighbourhood kept.
                EXPECT_EQ(near.Find(tip + eng::Vector3{0.65f, 0, 0}, 0.45f, tag, false),
                          Direct(tip + eng::Vector3{0.65f, 0, 0}, 0.45f, tag));
            }
        world().Frame(0.02f);
    }
    // Reused, not searched anew every time: the three radii take turns, yet far fewer searches
    // than the 720 calls with a refresh.
    EXPECT_LT(near.searches(), 400);
}

TEST_F(WireNeighbourhoodTest, OnePoleOnItsWireSearchesOnceInAWhile) {
    Wire("wire", {0, 5, 0});
    world().Frame(0.02f);
    game::WireNeighbourhood near;
    // 0.2 m a step along the wire, the pace of a bus at 10 m/s: 3 m in 15 steps.
    for (int step = 0; step < 15; ++step)
        ASSERT_EQ(near.Find({0, 5.05f, -3 + static_cast<float>(step) * 0.2f}, 0.2f, "WirePlus").size(), 1u);
    EXPECT_LE(near.searches(), 2);
}

// The pole asks for wires with their nearest points in one go: the same wires in the same order as
// Find, each point what ClosestPoint gives, on mesh wires as the map builds them and on boxes alike.
TEST_F(WireNeighbourhoodTest, NearestPointsAreWhatClosestPointGivesForEveryWireFound) {
    std::vector<eng::Collider*> wires;
    for (int i = 0; i < 6; ++i) {
        eng::SceneObject* o = world().CreateObject("mesh wire " + std::to_string(i));
        o->SetTag(i % 2 ? "WireMinus" : "WirePlus");
        o->transform().SetPosition({static_cast<float>(i) * 0.4f, 5, 0});
        auto* mc = o->AddComponent<eng::MeshCollider>();
        mc->SetMesh(
            eng::MeshCollider::SegmentTube({0, 0, -20}, {0.5f * static_cast<float>(i), 0, 20}, 0.02f));
        wires.push_back(mc);
    }
    wires.push_back(Wire("box wire", {1.0f, 5.05f, 3}));
    world().Frame(0.02f);
    game::WireNeighbourhood near, reference;
    int found = 0;
    for (int step = 0; step < 80; ++step) {
        SCOPED_TRACE(step);
        const eng::Vector3 tip{0.03f * static_cast<float>(step), 5.1f, -8 + 0.2f * static_cast<float>(step)};
        for (float r : {0.2f, 1.0f, 3.0f})
            for (const char* tag : {"WirePlus", "WireMinus"}) {
                const std::vector<eng::Collider*> want = reference.Find(tip, r, tag);
                const std::vector<game::WireNeighbourhood::Near> got = near.FindNearest(tip, r, tag);
                ASSERT_EQ(got.size(), want.size()) << "radius " << r << " " << tag;
                for (size_t i = 0; i < got.size(); ++i) {
                    EXPECT_EQ(got[i].collider, want[i]);
                    const eng::Vector3 p = eng::Physics::ClosestPoint(*want[i], tip);
                    EXPECT_EQ(got[i].point.x, p.x);
                    EXPECT_EQ(got[i].point.y, p.y);
                    EXPECT_EQ(got[i].point.z, p.z);
                }
                found += static_cast<int>(got.size());
            }
        world().Frame(0.02f);
    }
    EXPECT_GT(found, 200);
}

// Somewhere in the city still colliders move every step (a tram's hull, a passenger walking to a
// stop): a pole far from them keeps its neighbourhood, and a wire moved in beside it is found at once.
TEST_F(WireNeighbourhoodTest, StillCollidersMovingElsewhereLeaveItGood) {
    Wire("wire", {0, 5, 0});
    eng::BoxCollider* hull = world().CreateObject("tram hull")->AddComponent<eng::BoxCollider>();
    hull->SetSize({2.5f, 3, 15});
    eng::BoxCollider* moved = Wire("moved wire", {0, 5, 60});
    world().Frame(0.02f);
    game::WireNeighbourhood near;
    for (int step = 0; step < 15; ++step) {
        hull->transform().SetPosition({40, 1.5f, static_cast<float>(step) * 0.2f});
        const eng::Vector3 tip{0, 5.05f, -1 + static_cast<float>(step) * 0.1f};
        ASSERT_EQ(near.Find(tip, 0.2f, "WirePlus"), Direct(tip, 0.2f, "WirePlus")) << step;
        world().Frame(0.02f);
    }
    EXPECT_EQ(near.searches(), 1);
    const eng::Vector3 tip{0, 5.05f, 0.5f};
    moved->transform().SetPosition({0.1f, 5, 0});
    const std::vector<eng::Collider*> found = near.Find(tip, 0.2f, "WirePlus");
    EXPECT_EQ(found, Direct(tip, 0.2f, "WirePlus"));
    EXPECT_EQ(found.size(), 2u);
}

}  // namespace
}  // namespace vt
