// On-screen controls reach the game through the on-screen input, as the keyboard does.
#include "ui_test_util.h"

namespace uitest {
namespace {

using eng::Vector2;

class OnScreenTest : public UiTest {};

TEST_F(OnScreenTest, AButtonsEdgesLastOneFrameEach) {
    eng::SceneObject* o = MakeImage("brake", nullptr, {0, 0}, {100, 100});
    o->AddComponent<eng::OnScreenButton>()->buttonName = "Brake";

    struct Frame {
        bool down, held, up;
    };
    std::vector<Frame> frames;
    auto record = [&] {
        const eng::InputState& in = input();
        frames.push_back({in.GetButtonDown("Brake"), in.GetButton("Brake"), in.GetButtonUp("Brake")});
    };
    PressMouse(Centre());
    record();  // the press was queued during this frame's events
    for (int i = 0; i < 3; ++i) {
        UiTest::Frame();
        record();
    }
    ReleaseMouse(Centre());
    record();
    UiTest::Frame();
    record();
    UiTest::Frame();
    record();

    ASSERT_EQ(frames.size(), 7u);
    int downs = 0, ups = 0;
    for (auto& f : frames) downs += f.down, ups += f.up;
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_TRUE(frames[1].down && frames[1].held);  // the frame after the press
    EXPECT_TRUE(frames[3].held && !frames[3].down);
    EXPECT_TRUE(frames[5].up && !frames[5].held);
    EXPECT_FALSE(frames[6].held || frames[6].up);
}

TEST_F(OnScreenTest, AHiddenButtonLetsGo) {
    eng::SceneObject* o = MakeImage("horn", nullptr, {0, 0}, {100, 100});
    o->AddComponent<eng::OnScreenButton>()->buttonName = "Horn";
    PressMouse(Centre());
    UiTest::Frame();
    EXPECT_TRUE(input().GetButton("Horn"));
    o->SetActive(false);  // the touch layer hidden with a finger still on the horn
    UiTest::Frame();
    EXPECT_FALSE(input().GetButton("Horn"));
    EXPECT_TRUE(input().GetButtonUp("Horn"));
}

TEST_F(OnScreenTest, ArrowsSetTheAxisWhileHeld) {
    eng::SceneObject* left = MakeImage("left", nullptr, {-200, 0}, {100, 100});
    eng::SceneObject* right = MakeImage("right", nullptr, {200, 0}, {100, 100});
    auto* l = left->AddComponent<eng::OnScreenAxisButton>();
    l->axisName = "Horizontal";
    l->axisValue = -1;
    auto* r = right->AddComponent<eng::OnScreenAxisButton>();
    r->axisName = "Horizontal";
    r->axisValue = 1;

    Touch(0, Centre({-200, 0}), eng::TouchPhase::Began);
    UiTest::Frame();
    EXPECT_FLOAT_EQ(input().GetAxisRaw("Horizontal"), -1);
    Touch(1, Centre({200, 0}), eng::TouchPhase::Began);  // both held: the later press wins
    UiTest::Frame();
    EXPECT_FLOAT_EQ(input().GetAxisRaw("Horizontal"), 1);
    Touch(1, Centre({200, 0}), eng::TouchPhase::Ended);  // back to the arrow still held
    UiTest::Frame();
    EXPECT_FLOAT_EQ(input().GetAxisRaw("Horizontal"), -1);
    Touch(0, Centre({-200, 0}), eng::TouchPhase::Ended);
    UiTest::Frame();
    EXPECT_FLOAT_EQ(input().GetAxisRaw("Horizontal"), 0);

    // The keyboard still steers when no arrow is held.
    input().QueueKey(eng::Key::RightArrow, true);
    UiTest::Frame();
    EXPECT_FLOAT_EQ(input().GetAxisRaw("Horizontal"), 1);
}

TEST_F(OnScreenTest, AThrottlePedalAlsoReportsItsButton) {
    eng::SceneObject* o = MakeImage("gas", nullptr, {0, 0}, {100, 100});
    auto* pedal = o->AddComponent<eng::OnScreenAxisButton>();
    pedal->axisName = "Vertical";
    pedal->axisValue = 1;
    pedal->alsoButton = true;
    PressMouse(Centre());
    EXPECT_FLOAT_EQ(input().GetAxisRaw("Vertical"), 1);  // axes are set at once
    UiTest::Frame();
    EXPECT_TRUE(input().GetButtonDown("Vertical"));
    ReleaseMouse(Centre());
    UiTest::Frame();
    EXPECT_TRUE(input().GetButtonUp("Vertical"));
    EXPECT_FLOAT_EQ(input().GetAxisRaw("Vertical"), 0);
}

TEST_F(OnScreenTest, TheSteeringWheelTurnsAndReturnsAtItsSpeed) {
    eng::SceneObject* o = MakeImage("wheel", nullptr, {0, 0}, {200, 200});
    auto* wheel = o->AddComponent<eng::SteeringWheel>();
    wheel->maxAngle = 180;
    wheel->returnSpeed = 360;

    // Grab the top of the wheel and move a quarter turn clockwise, to its right side.
    PressMouse(Centre({0, 80}));
    EXPECT_TRUE(wheel->isDragging());
    for (int deg = 10; deg <= 90; deg += 10) {
        float a = (90.0f - static_cast<float>(deg)) * eng::mathf::Deg2Rad;
        MoveMouse(Centre({80 * std::cos(a), 80 * std::sin(a)}));
    }
    EXPECT_NEAR(wheel->angle(), 90, 1e-2f);
    EXPECT_NEAR(input().GetAxisRaw("Horizontal"), 0.5f, 1e-4f);
    EXPECT_NEAR(o->transform().localEulerAngles().z, 270, 1e-2f);  // turned clockwise on screen

    // Another half turn clockwise stops at the largest angle.
    for (int deg = 100; deg <= 270; deg += 10) {
        float a = (90.0f - static_cast<float>(deg)) * eng::mathf::Deg2Rad;
        MoveMouse(Centre({80 * std::cos(a), 80 * std::sin(a)}));
    }
    EXPECT_NEAR(wheel->angle(), 180, 1e-3f);
    EXPECT_NEAR(input().GetAxisRaw("Horizontal"), 1, 1e-5f);

    // Let go: 360 degrees per second brings 180 back in half a second, 25 frames of 20 ms.
    ReleaseMouse(Centre({-80, 0}));
    EXPECT_FALSE(wheel->isDragging());
    float before = wheel->angle();
    UiTest::Frame();
    EXPECT_NEAR(before - wheel->angle(), 360 * kDt, 1e-3f);
    for (int i = 0; i < 22; ++i) UiTest::Frame();
    EXPECT_GT(wheel->angle(), 0);
    UiTest::Frame();
    UiTest::Frame();
    EXPECT_FLOAT_EQ(wheel->angle(), 0);
    EXPECT_FLOAT_EQ(input().GetAxisRaw("Horizontal"), 0);

    // A smaller largest angle ("SteerAngle") scales the axis: 45 degrees of 90 is half.
    wheel->maxAngle = 90;
    PressMouse(Centre({0, 80}));
    for (int deg = 15; deg <= 45; deg += 15) {
        float a = (90.0f + static_cast<float>(deg)) * eng::mathf::Deg2Rad;  // counter-clockwise: left
        MoveMouse(Centre({80 * std::cos(a), 80 * std::sin(a)}));
    }
    EXPECT_NEAR(input().GetAxisRaw("Horizontal"), -0.5f, 1e-4f);
}

TEST_F(OnScreenTest, TheJoystickWritesTwoAxesWithinItsRadius) {
    eng::SceneObject* o = MakeImage("stick", nullptr, {0, 0}, {200, 200});
    auto* stick = o->AddComponent<eng::Joystick>();
    stick->radius = 50;
    stick->horizontalAxis = "FreeCamHorizontal";
    stick->verticalAxis = "FreeCamVertical";
    eng::SceneObject* knob = MakeImage("knob", o, {0, 0}, {30, 30});
    stick->handle = knob->GetComponent<eng::RectTransform>();

    PressMouse(Centre({25, 0}));
    EXPECT_FLOAT_EQ(input().GetAxisRaw("FreeCamHorizontal"), 0.5f);
    MoveMouse(Centre({0, 90}));  // beyond the radius: full deflection
    EXPECT_FLOAT_EQ(input().GetAxisRaw("FreeCamVertical"), 1);
    EXPECT_NEAR(input().GetAxisRaw("FreeCamHorizontal"), 0, 1e-6f);
    EXPECT_FLOAT_EQ(knob->GetComponent<eng::RectTransform>()->anchoredPosition.y, 50);
    ReleaseMouse(Centre({0, 90}));
    EXPECT_FLOAT_EQ(input().GetAxisRaw("FreeCamVertical"), 0);
    EXPECT_FLOAT_EQ(knob->GetComponent<eng::RectTransform>()->anchoredPosition.y, 0);
}

TEST_F(OnScreenTest, CamerasCanAskWhetherThePointerIsOnTheInterface) {
    MakeImage("panel", nullptr, {0, 0}, {100, 100});
    MoveMouse(Centre());
    EXPECT_TRUE(events().IsPointerOverUI());
    MoveMouse({10, 10});
    EXPECT_FALSE(events().IsPointerOverUI());
}

}  // namespace
}  // namespace uitest
