// How every model drives on the test street, measured as a driver would feel it: pulling away at
// full throttle and the tightest circle at full lock.
#include <cmath>
#include <string>
#include <vector>

#include "engine/physics/rigidbody.h"
#include "engine/scene/scene_file.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/content_vehicles/vehicles_fixture.h"
#include "tests/support/succeeded.h"

namespace vehicles {
namespace {

constexpr float kLaneX = -1.75f;  // the wired lane of the street

// What a city trolleybus does (a small vehicle turns tighter).
struct Feel {
    double startMin = 1.1, startMax = 1.5;          // m/s², full throttle from rest
    double circleMin = 21, circleMax = 23;          // m, the outer front corner at full lock
    double serviceMin = 1.5, serviceMax = 2.0;      // m/s², the held service brake
    double emergencyMin = 3.0, emergencyMax = 4.0;  // m/s², the emergency brake
};

Feel FeelOf(const ModelFacts& m) {
    Feel f;
    if (m.slow) f.startMin = 0.6, f.startMax = 1.1;  // the old streamliner pulls away gently
    if (m.length < 8) f.circleMin = 14, f.circleMax = 18;
    if (m.articulated) f.circleMin = 21, f.circleMax = 24;
    return f;
}

class ModelFeel : public ::testing::TestWithParam<ModelFacts> {
protected:
    void SetUp() override {
        ASSERT_TRUE(trolleysim_test::Succeeded(world_.run().LoadScene("TestStreet")));
        for (auto* t : world_.world().FindObjectsOfType<game::Trolleybus>())
            world_.world().DestroyImmediate(t->thisTrollRoot ? t->thisTrollRoot.get() : &t->gameObject());
        root_ = eng::Instantiate(GetParam().name, nullptr, {kLaneX, 1.0f, 0}, eng::Quaternion::identity());
        ASSERT_NE(root_, nullptr);
        root_->SetName(GetParam().name);
        bus_ = root_->GetComponent<game::Trolleybus>();
        ASSERT_NE(bus_, nullptr);
        bus_->AI = false;
        bus_->activeControl = true;
        rb_ = root_->GetComponent<eng::Rigidbody>();
        ASSERT_NE(rb_, nullptr);
    }
    void Script(const std::string& s) {
        ASSERT_TRUE(trolleysim_test::Succeeded(world_.run().input().Parse(s)));
    }
    float Speed() const { return rb_->velocity().magnitude(); }
    void RunUntil(double t) {
        while (world_.run().time() < t) world_.run().RunFrames(1);
    }

    HeadlessWorld world_;
    eng::SceneObject* root_ = nullptr;
    game::Trolleybus* bus_ = nullptr;
    eng::Rigidbody* rb_ = nullptr;
};

TEST_P(ModelFeel, PullsAwayLikeACityTrolleybus) {
    const ModelFacts& m = GetParam();
    const Feel f = FeelOf(m);
    // Pulling away: the speed gained from 1 s to 3 s after the throttle went down.
    Script("0.5 key T down\n0.6 key T up\n1.0 axis Vertical 1\n");
    RunUntil(2.0);
    const float v1 = Speed();
    RunUntil(4.0);
    const double start = (Speed() - v1) / 2.0;
    RecordProperty("start_accel", std::to_string(start));
    EXPECT_GE(start, f.startMin) << m.name;
    EXPECT_LE(start, f.startMax) << m.name;
}

// From speed: the held service brake, then the emergency brake on top of it, each measured as the
// speed lost over a stretch after it has bitten. Every model's AI flag (`dual`) is set and must not
// double a driver's brakes.
TEST_P(ModelFeel, BrakesLikeACityTrolleybus) {
    const ModelFacts& m = GetParam();
    const Feel f = FeelOf(m);
    ASSERT_TRUE(bus_->trollAI.dual) << m.name;
    Script(
        "0.5 key T down\n0.6 key T up\n1.0 axis Vertical 1\n9.0 axis Vertical 0\n9.0 key Space down\n"
        "10.6 key B down\n");
    RunUntil(9.3);
    const float v0 = Speed();
    ASSERT_GT(v0, 4.0f) << m.name << ": did not get up to speed";
    RunUntil(10.3);
    const double service = v0 - Speed();
    RunUntil(10.8);
    const float v1 = Speed();
    ASSERT_GT(v1, 2.0f) << m.name << ": stopped before the emergency brake";
    RunUntil(11.3);
    const double emergency = (v1 - Speed()) / 0.5;
    RecordProperty("service_brake", std::to_string(service));
    RecordProperty("emergency_brake", std::to_string(emergency));
    EXPECT_GE(service, f.serviceMin) << m.name;
    EXPECT_LE(service, f.serviceMax) << m.name;
    EXPECT_GE(emergency, f.emergencyMin) << m.name;
    EXPECT_LE(emergency, f.emergencyMax) << m.name;
}

// Rolling at walking pace at full lock (the poles soon leave the wires: it coasts on): the circle
// the root runs on, fitted to its track, gives the circle of the outer front corner of the body.
TEST_P(ModelFeel, TurnsInACityTrolleybusCircle) {
    const ModelFacts& m = GetParam();
    const Feel f = FeelOf(m);
    Script("0.5 key T down\n0.6 key T up\n1.0 axis Vertical 0.5\n");
    while (Speed() < 3.0f && world_.run().time() < 20) world_.run().RunFrames(1);
    ASSERT_GE(Speed(), 3.0f) << m.name;
    const double t0 = world_.run().time();
    Script(std::to_string(t0) + " axis Vertical 0.05\n" + std::to_string(t0) + " axis Horizontal 1\n");
    RunUntil(t0 + 1.0);  // the wheels at full lock
    std::vector<eng::Vector3> track;
    while (world_.run().time() < t0 + 5.0 && Speed() > 0.5f) {
        world_.run().RunFrames(2);
        track.push_back(root_->transform().position());
    }
    // Least-squares circle through the track (x, z): x² + z² + D x + E z + F = 0.
    double sxx = 0, sxz = 0, szz = 0, sx = 0, sz = 0, sxr = 0, szr = 0, sr = 0;
    const double n = static_cast<double>(track.size());
    for (const eng::Vector3& p : track) {
        const double x = p.x, z = p.z, r = x * x + z * z;
        sxx += x * x, sxz += x * z, szz += z * z, sx += x, sz += z, sxr += x * r, szr += z * r, sr += r;
    }
    // Normal equations of [x z 1] [D E F]' = -r.
    const double A[3][3] = {{sxx, sxz, sx}, {sxz, szz, sz}, {sx, sz, n}};
    const double b[3] = {-sxr, -szr, -sr};
    auto det3 = [](const double M[3][3]) {
        return M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
               M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
               M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
    };
    const double det = det3(A);
    ASSERT_GT(std::fabs(det), 1e-9) << m.name << ": the track is not a curve";
    double sol[3];
    for (int k = 0; k < 3; ++k) {
        double M[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) M[i][j] = j == k ? b[i] : A[i][j];
        sol[k] = det3(M) / det;
    }
    const double cx = -sol[0] / 2, cz = -sol[1] / 2;
    const double arc = std::hypot(track.back().x - track.front().x, track.back().z - track.front().z);
    ASSERT_GT(arc, 2.0) << m.name << ": hardly moved";
    // The front corners of the body, in the root's frame: the outer one runs on the largest circle.
    const float front = -1.3f, half = static_cast<float>(m.width / 2);
    double outer = 0;
    for (float side : {-1.0f, 1.0f}) {
        const eng::Vector3 c = root_->transform().TransformPoint({side * half, 0, front});
        outer = std::max(outer, std::hypot(c.x - cx, c.z - cz));
    }
    RecordProperty("turning_circle", std::to_string(2 * outer));
    EXPECT_GE(2 * outer, f.circleMin) << m.name;
    EXPECT_LE(2 * outer, f.circleMax) << m.name;
}

INSTANTIATE_TEST_SUITE_P(ContentVehicles, ModelFeel, ::testing::ValuesIn(AllModels()), TestName);

}  // namespace
}  // namespace vehicles
