// The touch layer of the street's driving interface: the manual controls follow the driver, O hides
// the layer, a finger on the steering wheel steers without turning the view, and a drag anywhere
// else circles the chase view round the bus.
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "game/cameras/FollowCamera.h"
#include "game/cameras/MobileCameraControl.h"
#include "game/ui/DragHandler.h"
#include "tests/scene_teststreet/teststreet_fixture.h"

namespace street {
namespace {

eng::SceneObject* Find(eng::World& w, const char* name) {
    return w.FindByName(name, true);
}

TEST_F(TestStreet, ManualControlsFollowTheDriverAndOHidesTheLayer) {
    RunUntil(0.5);
    eng::SceneObject* manual = Find(world(), "ManualControls");
    eng::SceneObject* layer = world().FindWithTag("MobileControls", true);
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(manual->activeSelf());
    EXPECT_TRUE(layer->activeSelf());
    Script(
        "0.6 key M down\n0.62 key M up\n1.0 key M down\n1.02 key M up\n"
        "1.5 key O down\n1.52 key O up\n2.0 key O down\n2.02 key O up\n");
    RunUntil(0.65);  // the key's frame and one physics step
    EXPECT_TRUE(bus().AI);
    EXPECT_FALSE(manual->activeSelf()) << "driven by the AI: no pedals";
    EXPECT_TRUE(Find(world(), "AIButton")->activeInHierarchy()) << "the button to take it back stays";
    RunUntil(1.05);
    EXPECT_FALSE(bus().AI);
    EXPECT_TRUE(manual->activeSelf());
    RunUntil(1.55);
    EXPECT_FALSE(layer->activeSelf());
    RunUntil(2.05);
    EXPECT_TRUE(layer->activeSelf());
}

TEST_F(TestStreet, AFingerOnTheWheelSteersAndLeavesTheViewAlone) {
    game::FilePrefs::SetInt("SteerType", 1);  // steering by the wheel
    RunUntil(1.0);
    auto* drag = world().FindObjectOfType<game::DragHandler>();
    auto* orbit = world().FindObjectOfType<game::FollowCamera>();
    ASSERT_NE(drag, nullptr);
    ASSERT_NE(orbit, nullptr);
    ASSERT_TRUE(Find(world(), "SteeringWheel")->activeInHierarchy());
    eng::InputState& in = world().input();
    const eng::Vector3 before = orbit->transform().localPosition();
    // The wheel is 170 wide at the bottom centre of the 1280 x 720 screen.
    in.SetMousePosition({700, 150});
    in.QueueMouseButton(0, true);
    RunUntil(1.1);
    for (int i = 1; i <= 10; ++i) {
        in.SetMousePosition({700.0f + 8.0f * static_cast<float>(i), 150.0f - 5.0f * static_cast<float>(i)});
        RunUntil(1.1 + 0.02 * i);
    }
    EXPECT_TRUE(drag->isDragging);
    EXPECT_NE(in.GetAxis("Horizontal"), 0.0f) << "the wheel turned";
    EXPECT_EQ(game::MobileCameraControl::GetTouchInput("Horizontal"), 0.0f);
    EXPECT_LT((orbit->transform().localPosition() - before).magnitude(), 0.01f) << "the view did not move";
    in.QueueMouseButton(0, false);
    RunUntil(1.5);
    EXPECT_FALSE(drag->isDragging);

    // The same drag over the open street circles the view.
    in.SetMousePosition({300, 400});
    in.QueueMouseButton(0, true);
    RunUntil(1.6);
    for (int i = 1; i <= 10; ++i) {
        in.SetMousePosition({300.0f + 8.0f * static_cast<float>(i), 400});
        RunUntil(1.6 + 0.02 * i);
    }
    EXPECT_GT(game::MobileCameraControl::GetTouchInput("Horizontal"), 0.5f);
    EXPECT_GT((orbit->transform().localPosition() - before).magnitude(), 0.5f) << "the view circled the bus";
    in.QueueMouseButton(0, false);
    RunUntil(2.0);
    EXPECT_EQ(game::MobileCameraControl::GetTouchInput("Horizontal"), 0.0f);
}

}  // namespace
}  // namespace street
