// The tow truck with the real models: it finds a towable bus only behind it and in reach, marks it,
// couples on the towing key, pulls it round a right-angle corner at its limit with the joint held
// together, lowers the towed bus's raised poles, and lets go with its own limit back. The rear
// section of an articulated bus steers by where the front body's last axle stands.
#include <cmath>
#include <string>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/configurable_joint.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/wheel_collider.h"
#include "engine/scene/scene_file.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Sections.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Towing.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/content_vehicles/vehicles_fixture.h"
#include "tests/support/succeeded.h"

namespace vehicles {
namespace {

// The truck's rear face and a bus's front face, from their roots along the body (+Z is backwards).
constexpr float kTruckRear = 8.2f;
constexpr float kBusFront = 1.3f;

class TowTruck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(trolleysim_test::Succeeded(world_.run().LoadScene("Empty")));
        eng::SceneObject* ground = world().CreateObject("Ground");
        auto* box = ground->AddComponent<eng::BoxCollider>();
        box->SetSize({600, 1, 600});
        ground->transform().SetPosition({0, -0.5f, 0});
        truckRoot_ = eng::Instantiate("KTG-1", nullptr, {0, 1, 0}, eng::Quaternion::identity());
        ASSERT_NE(truckRoot_, nullptr);
        truckRoot_->SetName("KTG-1");
        truck_ = truckRoot_->GetComponent<game::Trolleybus>();
        ktg_ = truckRoot_->GetComponent<game::KTG>();
        ASSERT_NE(ktg_, nullptr);
        truck_->AI = false;
        truck_->activeControl = true;
    }

    eng::World& world() { return world_.world(); }

    // A ZiU `gap` metres behind the truck's rear face, `side` metres to the truck's left, turned by yaw.
    game::Towed* PlaceBus(float gap, float side = 0, float yaw = 0) {
        const float z = kTruckRear + gap + kBusFront;
        busRoot_ = eng::Instantiate("ZiU", nullptr, {side, 1, z}, eng::Quaternion::Euler(0, yaw, 0));
        busRoot_->SetName("ZiU");
        bus_ = busRoot_->GetComponent<game::Trolleybus>();
        bus_->AI = false;
        return busRoot_->GetComponent<game::Towed>();
    }

    void Press(eng::Key k) {
        world().input().QueueKey(k, true);
        world_.run().RunFrames(1);
        world().input().QueueKey(k, false);
        world_.run().RunFrames(1);
    }

    // Couples to the bus in reach and waits for the coupling to settle.
    void Couple() {
        Press(eng::Key::Y);
        world_.run().Run(1.0);
    }

    HeadlessWorld world_;
    eng::SceneObject* truckRoot_ = nullptr;
    game::Trolleybus* truck_ = nullptr;
    game::KTG* ktg_ = nullptr;
    eng::SceneObject* busRoot_ = nullptr;
    game::Trolleybus* bus_ = nullptr;
};

struct ReachCase {
    const char* name;
    float gap, side, yaw;
    bool inReach;
};
void PrintTo(const ReachCase& c, std::ostream* os) {
    *os << c.name;
}
class TowReach : public TowTruck, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(TowReach, FindsATowableBusOnlyBehindItAndInReach) {
    const ReachCase& c = GetParam();
    game::Towed* towed = PlaceBus(c.gap, c.side, c.yaw);
    ASSERT_NE(towed, nullptr);
    world_.run().Run(0.5);
    EXPECT_EQ(ktg_->towedTroll.get() == towed, c.inReach);
    EXPECT_EQ(ktg_->cylinder.get() != nullptr, c.inReach) << "the marker shows exactly while one is in reach";
    Press(eng::Key::Y);
    world_.run().Run(1.0);
    EXPECT_EQ(ktg_->isTowing, c.inReach);
    EXPECT_EQ(towed->active, c.inReach);
    EXPECT_EQ(truckRoot_->GetComponent<eng::ConfigurableJoint>() != nullptr, c.inReach)
        << "the key with nothing in reach does nothing";
}

INSTANTIATE_TEST_SUITE_P(TowTruck, TowReach,
                         ::testing::Values(ReachCase{"CloseBehind", 2.5f, 0, 0, true},
                                           ReachCase{"BehindAtTheEdgeOfReach", 2.9f, 0, 0, true},
                                           ReachCase{"TooFarBehind", 4.5f, 0, 0, false},
                                           ReachCase{"BesideTheTrack", 2.5f, 3.0f, 0, false},
                                           ReachCase{"FacingAway", 2.5f + 10.5f, 0, 180, false},
                                           ReachCase{"AheadOfTheTruck", -30.0f, 0, 0, false}),
                         [](const ::testing::TestParamInfo<ReachCase>& i) {
                             return std::string(i.param.name);
                         });

// A right-angle corner of 15 m radius between two straights, for the truck's AI driver to follow.
game::Path* CornerPath(eng::World& w) {
    eng::SceneObject* o = w.CreateObject("Corner");
    auto* path = o->AddComponent<game::Path>();
    std::vector<eng::Vector3> points;
    for (float z = -4; z >= -30; z -= 4) points.push_back({0, 0, z});
    constexpr float kR = 15;
    for (int deg = 6; deg <= 90; deg += 6) {
        const float a = static_cast<float>(deg) * eng::mathf::Deg2Rad;
        points.push_back({-kR + kR * std::cos(a), 0, -30 - kR * std::sin(a)});
    }
    for (float d = 4; d <= 80; d += 4) points.push_back({-kR - d, 0, -30 - kR});
    for (const eng::Vector3& p : points) {
        eng::SceneObject* wp = w.CreateObject("WP", &o->transform());
        wp->transform().SetPosition(p);
        path->waypoints.emplace_back(wp->AddComponent<game::Waypoint>());
    }
    return path;
}

TEST_F(TowTruck, CouplesOnTheKeyPullsRoundACornerAtItsLimitAndLetsGoWithItsOwnLimitBack) {
    game::Towed* towed = PlaceBus(2.5f);
    // The truck's own limit is what comes back, whatever it is.
    truck_->trollMove.maxSpeed = 7.5f;
    world_.run().Run(0.5);
    ASSERT_EQ(ktg_->towedTroll.get(), towed);
    Couple();
    ASSERT_TRUE(ktg_->isTowing);
    EXPECT_TRUE(towed->active);
    EXPECT_EQ(towed->tyagach.get(), truck_);
    EXPECT_FALSE(bus_->AI) << "a towed bus is held manual";
    EXPECT_TRUE(bus_->trollLights.avariyka) << "its hazard lights go on";
    EXPECT_EQ(ktg_->cylinder.get(), nullptr);
    ASSERT_NE(ktg_->scepka.get(), nullptr);
    EXPECT_TRUE(ktg_->scepka->activeSelf()) << "the tow bar shows";
    EXPECT_FLOAT_EQ(truck_->trollMove.maxSpeed, 4.0f);
    EXPECT_LT(ktg_->Separation(), 0.05f);

    // The AI driver takes the truck round the corner; it has traction power, so the limit is all
    // that holds it back.
    truck_->path = CornerPath(world());
    truck_->nextWaypoint = 0;
    truck_->trollAI.speedLimitMultiplier = 1;
    truck_->AI = true;
    const eng::Quaternion busStart = busRoot_->transform().rotation();
    float worstGap = 0, topSpeed = 0;
    bool braked = false;
    auto* truckRb = truckRoot_->GetComponent<eng::Rigidbody>();
    auto* busRb = busRoot_->GetComponent<eng::Rigidbody>();
    for (int f = 0; f < 60 * 45 && busRoot_->transform().position().x > -40; ++f) {
        world_.run().RunFrames(1);
        worstGap = std::max(worstGap, ktg_->Separation());
        topSpeed = std::max(topSpeed, truckRb->velocity().magnitude());
        braked = braked || bus_->isBraking;
        ASSERT_TRUE(ktg_->isTowing);
    }
    EXPECT_LT(worstGap, 0.05f) << "the joint holds the two together";
    EXPECT_GT(topSpeed, 3.8f) << "the truck reaches its towing limit";
    EXPECT_LT(topSpeed, 4.05f) << "and keeps to it";
    EXPECT_FALSE(braked) << "the towed bus never brakes";
    EXPECT_LT(busRoot_->transform().position().x, -40) << "round the corner";
    EXPECT_NEAR(eng::Quaternion::Angle(busStart, busRoot_->transform().rotation()), 90, 12);
    EXPECT_GT(busRoot_->transform().up().y, 0.99f);
    EXPECT_NEAR(busRb->velocity().magnitude(), truckRb->velocity().magnitude(), 0.3f);

    truck_->AI = false;
    Press(eng::Key::Y);
    world_.run().Run(0.5);
    EXPECT_FALSE(ktg_->isTowing);
    EXPECT_EQ(truckRoot_->GetComponent<eng::ConfigurableJoint>(), nullptr);
    EXPECT_FLOAT_EQ(truck_->trollMove.maxSpeed, 7.5f);
    EXPECT_FALSE(towed->active);
    EXPECT_EQ(towed->tyagach.get(), nullptr);
    EXPECT_FALSE(ktg_->scepka->activeSelf());
    EXPECT_TRUE(bus_->AI) << "let go: AI-driven";
    EXPECT_EQ(bus_->path.get(), nullptr) << "without a route";
    EXPECT_FALSE(bus_->trollLights.avariyka);
    world_.run().Run(3.0);
    EXPECT_LT(busRb->velocity().magnitude(), 0.2f) << "so it stands braked";
    EXPECT_TRUE(bus_->isBraking);
}

// The test street's wired lane: the bus raises its poles, then the truck couples to it.
TEST(TowTruckUnderWires, TowingLowersTheRaisedPolesAndKeepsThemDown) {
    HeadlessWorld w;
    ASSERT_TRUE(trolleysim_test::Succeeded(w.run().LoadScene("TestStreet")));
    for (auto* t : w.world().FindObjectsOfType<game::Trolleybus>())
        w.world().DestroyImmediate(t->thisTrollRoot ? t->thisTrollRoot.get() : &t->gameObject());
    // Both well down the street, under its wires, the bus close behind the truck.
    constexpr float kLaneX = -1.75f, kTruckZ = -40;
    constexpr float kBusZ = kTruckZ + kTruckRear + 2.5f + kBusFront;
    eng::SceneObject* truckRoot =
        eng::Instantiate("KTG-1", nullptr, {kLaneX, 1, kTruckZ}, eng::Quaternion::identity());
    eng::SceneObject* busRoot =
        eng::Instantiate("ZiU", nullptr, {kLaneX, 1, kBusZ}, eng::Quaternion::identity());
    ASSERT_TRUE(truckRoot && busRoot);
    auto* truck = truckRoot->GetComponent<game::Trolleybus>();
    auto* bus = busRoot->GetComponent<game::Trolleybus>();
    truck->AI = bus->AI = false;
    auto press = [&](eng::Key k) {
        w.world().input().QueueKey(k, true);
        w.run().RunFrames(1);
        w.world().input().QueueKey(k, false);
        w.run().RunFrames(1);
    };
    bus->activeControl = true;
    w.run().Run(0.5);
    press(eng::Key::T);
    w.run().Run(3.0);
    ASSERT_TRUE(bus->ShtangiIsConnected()) << "the bus's poles are up on the wires";
    bus->activeControl = false;
    truck->activeControl = true;
    press(eng::Key::T);
    w.run().Run(3.0);
    ASSERT_TRUE(truck->ShtangiIsConnected()) << "the truck runs on the wires";
    press(eng::Key::Y);
    w.run().Run(1.0);
    ASSERT_TRUE(truckRoot->GetComponent<game::KTG>()->isTowing);
    for (auto& s : bus->shtangi) EXPECT_FALSE(s->_contact) << "coupling lowers the poles";
    // Towed along under the wires, the poles stay down.
    w.world().input().SetAxis("Vertical", 1);
    bool up = false;
    for (int f = 0; f < 60 * 6; ++f) {
        w.run().RunFrames(1);
        for (auto& s : bus->shtangi) up = up || s->_contact || s->isConnected;
    }
    EXPECT_FALSE(up);
    EXPECT_LT(busRoot->transform().position().z, kBusZ - 8) << "it was towed";
}

// ---------------------------------------------------------------- rear sections

struct SteerCase {
    const char* name;
    float aside;  // m the coupling point stands to the section's left (+X)
    float gain;   // degrees per metre
    float steer;  // degrees
};
class SectionSteering : public ::testing::TestWithParam<SteerCase> {};

TEST_P(SectionSteering, SteersItsWheelsByTheCouplingPointsOffset) {
    HeadlessWorld w;
    ASSERT_TRUE(trolleysim_test::Succeeded(w.run().LoadScene("Empty")));
    const SteerCase& c = GetParam();
    eng::SceneObject* section = w.world().CreateObject("Section");
    section->transform().SetPosition({3, 1, 7});
    section->transform().SetRotation(eng::Quaternion::Euler(0, 30, 0));
    eng::SceneObject* anchor = w.world().CreateObject("Anchor");
    // Higher than the section: only the sideways offset counts.
    anchor->transform().SetPosition(section->transform().TransformPoint({c.aside, 0.7f, -3}));
    auto* p = section->AddComponent<game::Pricep>();
    if (c.gain > 0) p->maxSteeringAngle = c.gain;
    p->trollAnchor = &anchor->transform();
    EXPECT_NEAR(p->SteerAngle(), c.steer, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Pricep, SectionSteering,
                         ::testing::Values(SteerCase{"HalfAMetreRightWithTheDefault", -0.5f, 0, -10},
                                           SteerCase{"HalfAMetreLeftWithTheDefault", 0.5f, 0, 10},
                                           SteerCase{"OnTheCentreLine", 0, 0, 0},
                                           SteerCase{"UnclampedFarOut", 3, 0, 60},
                                           SteerCase{"OwnGain", -1, 13.2f, -13.2f}),
                         [](const ::testing::TestParamInfo<SteerCase>& i) {
                             return std::string(i.param.name);
                         });

// Every articulated model: its rear section steers its axle, repeats the front body's brake and
// turns its bellows half way between the two bodies.
class ArticulatedSection : public ::testing::TestWithParam<ModelFacts> {};

TEST_P(ArticulatedSection, BrakesWithTheFrontAndTurnsItsBellowsHalfWay) {
    HeadlessWorld w;
    ASSERT_TRUE(trolleysim_test::Succeeded(w.run().LoadScene("Empty")));
    eng::SceneObject* root =
        eng::Instantiate(GetParam().name, nullptr, {0, 1, 0}, eng::Quaternion::identity());
    ASSERT_NE(root, nullptr);
    auto* p = root->GetComponentInChildren<game::Pricep>();
    ASSERT_NE(p, nullptr);
    auto* front = root->GetComponent<game::Trolleybus>();
    ASSERT_EQ(p->trolleybus.get(), front);
    ASSERT_EQ(p->Wheels.size(), 2u);
    ASSERT_NE(p->bellows, nullptr);
    ASSERT_NE(p->trollAnchor, nullptr);
    front->AI = false;
    front->isBraking = true;
    w.run().RunFrames(2);
    for (auto& wheel : p->Wheels) EXPECT_GT(wheel->brakeTorque, 2000) << "the brake is repeated";
    front->isBraking = false;
    w.run().RunFrames(2);
    for (auto& wheel : p->Wheels) EXPECT_EQ(wheel->brakeTorque, 0);
    // Turn the front body by 20 degrees about the joint: the bellows takes ten.
    p->gameObject().transform().SetParent(nullptr, true);
    root->transform().RotateAround(p->transform().position(), eng::Vector3::up(), 20);
    w.run().RunFrames(1);
    EXPECT_NEAR(eng::Quaternion::Angle(p->bellows->rotation(), p->transform().rotation()), 10, 0.5f);
    EXPECT_NEAR(eng::Quaternion::Angle(p->bellows->rotation(), root->transform().rotation()), 10, 0.5f);
    // The front body's last axle now stands off the section's centre line: the axle steers.
    EXPECT_GT(std::fabs(p->Wheels[0]->steerAngle), 1.0f);
}

std::vector<ModelFacts> Articulated() {
    std::vector<ModelFacts> out;
    for (const ModelFacts& m : AllModels())
        if (m.articulated) out.push_back(m);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Models, ArticulatedSection, ::testing::ValuesIn(Articulated()), TestName);

}  // namespace
}  // namespace vehicles
