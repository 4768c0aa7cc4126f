// What the driver and the people at the stop see of every model on the test street: its route
// boards say where it goes ("В парк" without a route) and glow with the head lamps; the cab's
// steering wheel turns with the steering.
#include <cmath>
#include <string>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/scene_file.h"
#include "game/traffic/Path.h"
#include "game/vehicle/CabWheel.h"
#include "game/vehicle/RouteBoard.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/content_vehicles/vehicles_fixture.h"
#include "tests/support/succeeded.h"

namespace vehicles {
namespace {

// Each test gets its own world holding the test street and one copy of the model given by
// GetParam(). A fatal assertion in SetUp keeps gtest from running the test body, so the tests use
// root_ and bus_ without checking them for null.
class ModelCabAndBoards : public ::testing::TestWithParam<ModelFacts> {
protected:
    void SetUp() override {
        ASSERT_TRUE(trolleysim_test::Succeeded(world_.run().LoadScene("TestStreet")));
        // Destroying thisTrollRoot removes the whole vehicle; a trolleybus with no root set loses
        // just its own object.
        for (auto* t : world_.world().FindObjectsOfType<game::Trolleybus>())
            world_.world().DestroyImmediate(t->thisTrollRoot ? t->thisTrollRoot.get() : &t->gameObject());
        // The root goes 1 m above the road, in the street's wired lane at x = -1.75.
        root_ = eng::Instantiate(GetParam().name, nullptr, {-1.75f, 1.0f, 0}, eng::Quaternion::identity());
        ASSERT_NE(root_, nullptr);
        root_->SetName(GetParam().name);
        bus_ = root_->GetComponent<game::Trolleybus>();
        ASSERT_NE(bus_, nullptr);
        bus_->AI = false;
        bus_->activeControl = true;
        // The boards test inspects text and textures before running a frame of its own, so the
        // boards must have updated by the end of these two.
        world_.run().RunFrames(2);
    }
    std::vector<game::RouteBoard*> Boards() { return root_->GetComponentsInChildren<game::RouteBoard>(true); }
    static std::string BoardName(game::RouteBoard* b) { return b->gameObject().name(); }

    HeadlessWorld world_;
    eng::SceneObject* root_ = nullptr;
    game::Trolleybus* bus_ = nullptr;
};

TEST_P(ModelCabAndBoards, BoardsShowTheRouteOrTheDepotAndGlowWithTheHeadLamps) {
    const ModelFacts& m = GetParam();
    std::vector<game::RouteBoard*> boards = Boards();
    std::vector<std::string> names;
    for (auto* b : boards) names.push_back(BoardName(b));
    auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    EXPECT_TRUE(has("FrontNumber")) << m.name;
    EXPECT_TRUE(has("FrontDestination")) << m.name;
    // RearNumber is not demanded here, but where a model has one it must show the same as
    // FrontNumber.
    EXPECT_TRUE(has("SideBoard")) << m.name;

    // No route: the destination says the vehicle goes to the depot, the number board is blank.
    for (auto* b : boards) {
        const std::string n = BoardName(b);
        if (n == "FrontDestination" || n == "SideBoard") {
            EXPECT_EQ(b->Shown(), game::kDepotBoard) << m.name << " " << n;
        }
        if (n == "FrontNumber" || n == "RearNumber") {
            EXPECT_EQ(b->Shown(), "") << m.name << " " << n;
        }
        auto* r = b->GetComponent<eng::MeshRenderer>();
        ASSERT_NE(r, nullptr);
        // Holds for blank number boards too: empty text must still leave a texture on the
        // material.
        ASSERT_NE(r->material()->mainTexture(), nullptr) << m.name << " " << n << ": nothing drawn";
        EXPECT_FALSE(b->lit()) << m.name << " " << n;
    }

    // Given a route, every board follows it on the next frame.
    game::Path* route = nullptr;
    for (auto* p : world_.world().FindObjectsOfType<game::Path>())
        if (p->gameObject().name() == "RouteLeft") route = p;
    ASSERT_NE(route, nullptr);
    bus_->path = route;
    // The head lamps on: the boards light up with them.
    eng::Transform* lamps = root_->transform().Find("HeadLights");
    ASSERT_NE(lamps, nullptr);
    lamps->gameObject().SetActive(true);
    // The route and the lamps were both changed since the last frame, so this single frame has to
    // carry both to the boards.
    world_.run().RunFrames(1);
    for (auto* b : boards) {
        const std::string n = BoardName(b);
        if (n == "FrontDestination") {
            EXPECT_EQ(b->Shown(), game::kRingBoard) << m.name;
        }
        if (n == "SideBoard") {
            EXPECT_EQ(b->Shown(), std::string("RouteLeft / ") + game::kRingBoard) << m.name;
        }
        if (n == "FrontNumber" || n == "RearNumber") {
            EXPECT_EQ(b->Shown(), "RouteLeft") << m.name << " " << n;
        }
        EXPECT_TRUE(b->lit()) << m.name << " " << n;
        // An unlit shader ignores scene lighting, so the board stays bright in the dark.
        EXPECT_EQ(b->GetComponent<eng::MeshRenderer>()->material()->shader()->name(), "Unlit/Texture");
    }
    // The route stays set; only the lamp group goes off, which shows that the glow follows the
    // lamps and does not latch.
    lamps->gameObject().SetActive(false);
    world_.run().RunFrames(1);
    for (auto* b : boards) EXPECT_FALSE(b->lit()) << m.name << " " << BoardName(b);
}

TEST_P(ModelCabAndBoards, TheCabWheelTurnsWithTheSteering) {
    const ModelFacts& m = GetParam();
    auto wheels = root_->GetComponentsInChildren<game::CabWheel>(true);
    ASSERT_EQ(wheels.size(), 1u) << m.name;
    game::CabWheel* w = wheels[0];
    // Taken before any steering, so later checks are relative to the wheel's own mounting angle in
    // this model.
    const eng::Quaternion rest = w->transform().localRotation();
    // The axis is text because it is pasted into the input script and also read back with stof.
    // The sign is opposite to the axis: steering 1 gives a negative wheel angle.
    struct Case {
        const char* axis;
        float sign;  // of the wheel's angle
    } cases[] = {{"0", 0}, {"1", -1}, {"-1", 1}, {"0.5", -1}};
    double t = world_.run().time();
    for (const Case& c : cases) {
        // Script times are absolute game time. With t = 2.0 the axis moves at 2.05 and the checks
        // run at about 3.0, leaving some 0.95 s for the steering to settle.
        ASSERT_TRUE(trolleysim_test::Succeeded(
            world_.run().input().Parse(std::to_string(t + 0.05) + " axis Horizontal " + c.axis + "\n")));
        t += 1.0;
        while (world_.run().time() < t) world_.run().RunFrames(1);
        const float input = bus_->steeringInput;
        EXPECT_NEAR(input, std::stof(c.axis), 0.05f) << m.name;
        // Computed from the steering actually reached, not from the scripted axis, so leftover
        // smoothing does not count as an error. If turns were 2, an input of 0.5 would give -360
        // degrees, so the angle must not wrap at a full turn.
        EXPECT_NEAR(w->angle(), -input * w->turns * 360.0f, 1.0f) << m.name;
        if (c.sign == 0) {
            EXPECT_LT(eng::Quaternion::Angle(rest, w->transform().localRotation()), 1.0f) << m.name;
        } else {
            EXPECT_EQ(w->angle() > 0, c.sign > 0) << m.name << " axis " << c.axis;
            // Turned about its own column, not tipped over.
            const eng::Vector3 column = w->transform().localRotation() * eng::Vector3{0, 1, 0};
            // Rotation about the local Y axis leaves that axis where it was, so the two directions
            // should coincide; a dot product of 0.999 allows a tilt of about 2.6 degrees.
            const eng::Vector3 restColumn = rest * eng::Vector3{0, 1, 0};
            EXPECT_GT(eng::Vector3::Dot(column, restColumn), 0.999f) << m.name;
        }
    }
}

// Runs both tests once for each entry of AllModels(), with TestName supplying the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(ContentVehicles, ModelCabAndBoards, ::testing::ValuesIn(AllModels()), TestName);

}  // namespace
}  // namespace vehicles
