// Every model on the test street, under its wires: the driver raises the poles with T and gives full
// throttle; the vehicle must pull away briskly (the old one gently), hold both poles on the wires
// and cover 200 m straight down its lane, an articulated one with its rear section in tow.
#include <cmath>
#include <string>

#include "engine/physics/rigidbody.h"
#include "engine/scene/scene_file.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/content_vehicles/vehicles_fixture.h"
#include "tests/support/succeeded.h"

namespace vehicles {
namespace {

constexpr float kLaneX = -1.75f;  // the wired lane of the street
constexpr double kDistance = 200;

struct DriveLog {
    double connectedAt = -1;  // game time both poles first touched the wires
    double arrivedAt = -1;    // game time the root had covered kDistance
    int framesOffWire = 0;    // frames after first contact with a pole off its wire
    float accel = 0;          // m/s² from 1 s to 4 s after the throttle went down
    float topSpeed = 0;
    float worstJointError = 0;   // m, articulated: how far the trailer strayed from its joint length
    float worstTrailerZ = 1e9f;  // m, articulated: the trailer's place behind the root (root frame)
    float worstDrift = 0;        // m off the lane centre
    float lowestUp = 1;          // the root's up vector's height: 1 upright
};

class ModelOnTheStreet : public ::testing::TestWithParam<ModelFacts> {
protected:
    void SetUp() override {
        ASSERT_TRUE(trolleysim_test::Succeeded(world_.run().LoadScene("TestStreet")));
        // The street's own bus leaves; the model under test takes its place under the wires.
        for (auto* t : world_.world().FindObjectsOfType<game::Trolleybus>())
            world_.world().DestroyImmediate(t->thisTrollRoot ? t->thisTrollRoot.get() : &t->gameObject());
        root_ = eng::Instantiate(GetParam().name, nullptr, {kLaneX, 1.0f, 0}, eng::Quaternion::identity());
        ASSERT_NE(root_, nullptr);
        root_->SetName(GetParam().name);  // as a scene's copy is named: statistics key on it
        bus_ = root_->GetComponent<game::Trolleybus>();
        ASSERT_NE(bus_, nullptr);
        bus_->AI = false;
        bus_->activeControl = true;
        rb_ = root_->GetComponent<eng::Rigidbody>();
        ASSERT_NE(rb_, nullptr);
    }

    DriveLog Drive(double tPress, double tThrottle, double limit) {
        const std::string script = std::to_string(tPress) + " key T down\n" + std::to_string(tPress + 0.1) +
                                   " key T up\n" + std::to_string(tThrottle) + " axis Vertical 1\n";
        EXPECT_TRUE(trolleysim_test::Succeeded(world_.run().input().Parse(script)));
        eng::Transform* trailer = root_->transform().Find("Trailer");
        const float jointLength = trailer ? trailer->localPosition().magnitude() : 0;
        const eng::Vector3 start = root_->transform().position();
        DriveLog log;
        float v1 = -1;
        auto& run = world_.run();
        while (run.time() < limit) {
            run.RunFrames(1);
            const double t = run.time();
            const eng::Vector3 p = root_->transform().position();
            const float v = rb_->velocity().magnitude();
            const bool on = bus_->shtangi[0]->isConnected && bus_->shtangi[1]->isConnected;
            if (on && log.connectedAt < 0) log.connectedAt = t;
            if (!on && log.connectedAt >= 0) ++log.framesOffWire;
            if (v1 < 0 && t >= tThrottle + 1) v1 = v;
            if (log.accel == 0 && t >= tThrottle + 4)
                log.accel = (v - v1) / static_cast<float>(t - tThrottle - 1);
            log.topSpeed = std::max(log.topSpeed, v);
            log.worstDrift = std::max(log.worstDrift, std::fabs(p.x - kLaneX));
            log.lowestUp = std::min(log.lowestUp, root_->transform().up().y);
            if (trailer) {
                const float d = eng::Vector3::Distance(p, trailer->position());
                log.worstJointError = std::max(log.worstJointError, std::fabs(d - jointLength));
                log.worstTrailerZ = std::min(log.worstTrailerZ,
                                             root_->transform().InverseTransformPoint(trailer->position()).z);
            }
            if (start.z - p.z >= kDistance) {
                log.arrivedAt = t;
                break;
            }
        }
        return log;
    }

    HeadlessWorld world_;
    eng::SceneObject* root_ = nullptr;
    game::Trolleybus* bus_ = nullptr;
    eng::Rigidbody* rb_ = nullptr;
};

TEST_P(ModelOnTheStreet, RaisesBothPolesAndDrivesTwoHundredMetresOnTheWires) {
    const ModelFacts& m = GetParam();
    const double press = 0.5, throttle = 1.0;
    const DriveLog log = Drive(press, throttle, 60);
    RecordProperty("connected_s", std::to_string(log.connectedAt - press));
    RecordProperty("arrived_s", std::to_string(log.arrivedAt));
    RecordProperty("accel", std::to_string(log.accel));
    RecordProperty("top_speed", std::to_string(log.topSpeed));
    RecordProperty("joint_error", std::to_string(log.worstJointError));

    ASSERT_GE(log.connectedAt, 0) << m.name << ": the poles never reached the wires";
    EXPECT_LT(log.connectedAt - press, 1.0) << m.name;
    // The spring brings the pole to the wire before the AI would try it again.
    EXPECT_LT(log.connectedAt - press, bus_->shtangi[0]->searchTime) << m.name;
    EXPECT_EQ(log.framesOffWire, 0) << m.name << ": a pole left the wire";
    EXPECT_TRUE(bus_->isOn);
    ASSERT_GT(log.arrivedAt, 0) << m.name << ": not 200 m down the street in 60 s";
    EXPECT_LT(log.arrivedAt, m.slow ? 40 : 32) << m.name;
    // Pulling away: about 1.3 m/s² for a city trolleybus, less for the old one.
    if (m.slow) {
        EXPECT_GT(log.accel, 0.6f) << m.name;
        EXPECT_LT(log.accel, 1.1f) << m.name;
        EXPECT_LT(log.topSpeed, 9.0f) << m.name;
    } else {
        EXPECT_GT(log.accel, 1.0f) << m.name;
        EXPECT_LT(log.accel, 1.6f) << m.name;
        EXPECT_GT(log.topSpeed, 9.5f) << m.name;
    }
    EXPECT_LT(log.topSpeed, 12.0f) << m.name;
    // Straight down the lane, upright, riding at its height.
    EXPECT_LT(log.worstDrift, 0.3f) << m.name;
    EXPECT_GT(log.lowestUp, 0.99f) << m.name;
    EXPECT_NEAR(root_->transform().position().y, 1.0f, 0.15f) << m.name;
    if (m.articulated) {
        EXPECT_LT(log.worstJointError, 0.1f) << m.name << ": the rear section came loose";
        EXPECT_GT(log.worstTrailerZ, 5.0f) << m.name << ": the rear section left its place behind";
    }
}

// On a curve the rear section must bend at the joint (it is a body of its own, free about the
// vertical) while staying coupled at the pivot.
class ArticulatedOnTheStreet : public ModelOnTheStreet {};

std::vector<ModelFacts> Articulated() {
    std::vector<ModelFacts> out;
    for (const ModelFacts& m : AllModels())
        if (m.articulated) out.push_back(m);
    return out;
}

TEST_P(ArticulatedOnTheStreet, ARearSectionBendsAtItsJointOnACurve) {
    const ModelFacts& m = GetParam();
    eng::Transform* trailer = root_->transform().Find("Trailer");
    ASSERT_NE(trailer, nullptr);
    const float jointLength = trailer->localPosition().magnitude();
    ASSERT_TRUE(trolleysim_test::Succeeded(
        world_.run().input().Parse("0.5 key T down\n0.6 key T up\n1.0 axis Vertical 1\n"
                                   "6.0 axis Vertical 0.3\n6.0 axis Horizontal 1\n")));
    float bend = 0, worstJoint = 0;
    while (world_.run().time() < 12) {
        world_.run().RunFrames(1);
        const eng::Vector3 f = root_->transform().forward(), r = trailer->forward();
        bend = std::max(bend, eng::Vector3::Angle({f.x, 0, f.z}, {r.x, 0, r.z}));
        worstJoint = std::max(
            worstJoint, std::fabs(eng::Vector3::Distance(root_->transform().position(), trailer->position()) -
                                  jointLength));
    }
    RecordProperty("bend_deg", std::to_string(bend));
    // The bus turns to its left: the front section swings away from the straight rear section.
    EXPECT_GT(bend, 5.0f) << m.name;
    EXPECT_LT(bend, 46.0f) << m.name;
    EXPECT_LT(worstJoint, 0.1f) << m.name;
    EXPECT_GT(root_->transform().InverseTransformPoint(trailer->position()).z, 5.0f) << m.name;
}

INSTANTIATE_TEST_SUITE_P(ContentVehicles, ModelOnTheStreet, ::testing::ValuesIn(AllModels()), TestName);
INSTANTIATE_TEST_SUITE_P(ContentVehicles, ArticulatedOnTheStreet, ::testing::ValuesIn(Articulated()),
                         TestName);

}  // namespace
}  // namespace vehicles
