// The touch camera input (a finger as a joystick from where it first touched, two fingers
// pinching to zoom, the mouse held down as one more finger) and the orbit view that reads it.
#include <cmath>
#include <ostream>

#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/cameras/FollowCamera.h"
#include "game/ui/DragHandler.h"
#include "tests/game_cameras/cameras_fixture.h"

namespace ct {
namespace {

using eng::TouchPhase;
using game::MobileCameraControl;

// A 1280 x 720 screen whose camera area is its left half; a button sits top left of the area.
class TouchTest : public CameraTest {
protected:
    // With anchors from (0, 0) to (0.5, 1) and no extra size, the camera area covers x 0 to 640
    // over the full height. The button hangs from the top left corner and covers x 0 to 100 and y
    // 620 to 720, as y grows upwards. Touch positions in the tests are chosen against these
    // bounds.
    void SetUp() override {
        CameraTest::SetUp();
        eng::SceneObject* canvas = world().CreateObject("Canvas");
        canvas->AddComponent<eng::RectTransform>();
        canvas->AddComponent<eng::Canvas>();
        drag = canvas->AddComponent<game::DragHandler>();
        eng::SceneObject* a = world().CreateObject("CameraArea", &canvas->transform());
        auto* r = a->AddComponent<eng::RectTransform>();
        r->SetAnchors({0, 0}, {0.5f, 1});
        r->sizeDelta = {};
        ui = a->AddComponent<game::MobileCameraControlUI>();
        eng::SceneObject* b = world().CreateObject("Button", &canvas->transform());
        auto* br = b->AddComponent<eng::RectTransform>();
        br->SetAnchors({0, 1}, {0, 1});
        br->pivot = {0, 1};
        br->sizeDelta = {100, 100};
        b->AddComponent<eng::Image>();
        Frames(1);
    }
    // Only queues the event; it takes effect in the next Frames() call.
    void Touch(int id, float x, float y, TouchPhase phase) { world().input().QueueTouch(id, {x, y}, phase); }
    // This and the two readers below use static state of MobileCameraControl. The touch area
    // writes it and the orbit view reads it, so the orbit tests can set it directly without a
    // finger.
    float H() const { return MobileCameraControl::GetTouchInput("Horizontal"); }
    float V() const { return MobileCameraControl::GetTouchInput("Vertical"); }
    float Zoom() const { return MobileCameraControl::GetZoom(); }

    game::MobileCameraControlUI* ui = nullptr;
    game::DragHandler* drag = nullptr;
};

struct DragCase {
    const char* name;
    eng::Vector2 from, to;
    float h, v;
};
void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.name;
}
class TouchDrag : public TouchTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(TouchDrag, DeflectsFromWhereTheFingerFirstTouched) {
    const DragCase& c = GetParam();
    Touch(3, c.from.x, c.from.y, TouchPhase::Began);
    Frames(1);
    // The touch has already had a frame of its own, so its starting point is known before it
    // moves.
    Touch(3, c.to.x, c.to.y, TouchPhase::Moved);
    Frames(1);
    EXPECT_FLOAT_EQ(H(), c.h);
    EXPECT_FLOAT_EQ(V(), c.v);
    Touch(3, c.to.x, c.to.y, TouchPhase::Ended);
    Frames(2);
    EXPECT_EQ(H(), 0.0f) << "lifting the finger lets go";
    // -1 means that no finger is steering the camera.
    EXPECT_EQ(ui->activeFingerId, -1);
}

// Full deflection takes 100 pixels, and more is cut to 1: 50 pixels give 0.5 and 150 give 1. From
// (300, 300) to (240, 220) is -60 and -80, hence -0.6 and -0.8. The finger that starts at x 600 is
// inside the area, so its later position at 800 still counts. The last two rows would give a full
// deflection if their starts were accepted.
INSTANTIATE_TEST_SUITE_P(
    MobileCameraControlUI, TouchDrag,
    ::testing::Values(DragCase{"FiftyPixelsRightIsHalf", {200, 300}, {250, 300}, 0.5f, 0},
                      DragCase{"HundredFiftyPixelsRightIsFull", {200, 300}, {350, 300}, 1, 0},
                      DragCase{"DownAndLeft", {300, 300}, {240, 220}, -0.6f, -0.8f},
                      DragCase{"LeavingTheAreaStillCounts", {600, 300}, {800, 300}, 1, 0},
                      DragCase{"StartingOutsideTheAreaIsIgnored", {900, 300}, {600, 300}, 0, 0},
                      DragCase{"StartingOnAButtonIsIgnored", {50, 680}, {150, 680}, 0, 0}),
    [](const ::testing::TestParamInfo<DragCase>& i) { return std::string(i.param.name); });

// Whether a finger belongs to the camera is settled where it begins. Both later positions lie
// inside the area, and the 50 pixels between them would show up as -0.5 if the finger were picked
// up on entry.
TEST_F(TouchTest, AFingerThatEntersTheAreaLaterIsStillIgnored) {
    Touch(1, 900, 300, TouchPhase::Began);
    Frames(1);
    Touch(1, 500, 300, TouchPhase::Moved);
    Frames(1);
    Touch(1, 450, 300, TouchPhase::Moved);
    Frames(1);
    EXPECT_EQ(ui->activeFingerId, -1);
    EXPECT_EQ(H(), 0.0f);
}

TEST_F(TouchTest, TheMouseHeldDownIsOneFinger) {
    // The pointer is placed before the button goes down, so the press begins at (200, 300) and the
    // later move is 50 and 40 pixels from there.
    world().input().SetMousePosition({200, 300});
    world().input().QueueMouseButton(0, true);
    Frames(1);
    world().input().SetMousePosition({250, 340});
    Frames(1);
    EXPECT_FLOAT_EQ(H(), 0.5f);
    EXPECT_FLOAT_EQ(V(), 0.4f);
    world().input().QueueMouseButton(0, false);
    Frames(2);
    EXPECT_EQ(H(), 0.0f);
    EXPECT_EQ(V(), 0.0f);
}

TEST_F(TouchTest, PinchingZoomsOnlyWhileTheFingersMove) {
    Touch(1, 200, 300, TouchPhase::Began);
    Touch(2, 300, 300, TouchPhase::Began);
    Frames(1);
    EXPECT_EQ(Zoom(), 0.0f) << "the first frame of a pinch has nothing to compare with";
    // The gap between the fingers grows from 100 to 120 pixels. Zoom takes only the direction of
    // the change: these 20 pixels give 0.05, and the 30 pixels by which the gap shrinks further
    // down, from 120 to 90, give -0.05.
    Touch(1, 190, 300, TouchPhase::Moved);
    Touch(2, 310, 300, TouchPhase::Moved);
    Frames(1);
    EXPECT_FLOAT_EQ(Zoom(), 0.05f) << "spreading";
    Frames(1);
    EXPECT_EQ(Zoom(), 0.0f) << "held still";
    Touch(1, 220, 300, TouchPhase::Moved);
    Frames(1);
    EXPECT_FLOAT_EQ(Zoom(), -0.05f) << "pinching";
    // The area ends at x 640. With one finger beyond it the last zoom value stays; it is neither
    // worked out anew nor set to zero until the fingers lift.
    Touch(2, 700, 300, TouchPhase::Moved);  // out of the area: nothing changes
    Frames(1);
    EXPECT_FLOAT_EQ(Zoom(), -0.05f);
    Touch(1, 220, 300, TouchPhase::Ended);
    Touch(2, 700, 300, TouchPhase::Ended);
    Frames(3);
    EXPECT_EQ(Zoom(), 0.0f);
}

TEST_F(TouchTest, TheWheelZoomsForTheFrameItTurns) {
    world().input().SetMousePosition({200, 300});
    world().input().AddMouseWheel(1);
    Frames(1);
    EXPECT_FLOAT_EQ(Zoom(), 0.05f);
    Frames(1);
    EXPECT_EQ(Zoom(), 0.0f);
    // Two notches back give the same -0.05 as one would, since the wheel too counts only by its
    // direction.
    world().input().AddMouseWheel(-2);
    Frames(1);
    EXPECT_FLOAT_EQ(Zoom(), -0.05f);
}

TEST_F(TouchTest, AHeldWidgetKeepsTheFingerFromTheCamera) {
    drag->isDragging = true;
    Touch(4, 200, 300, TouchPhase::Began);
    Frames(1);
    Touch(4, 300, 300, TouchPhase::Moved);
    Frames(1);
    EXPECT_EQ(ui->activeFingerId, -1);
    EXPECT_EQ(H(), 0.0f);
    // Finger 4 lifts while the widget is still held, so the check that follows rests on a new
    // touch and not on one left over.
    Touch(4, 300, 300, TouchPhase::Ended);
    Frames(1);
    drag->isDragging = false;
    Frames(1);
    Touch(5, 200, 300, TouchPhase::Began);
    Frames(1);
    Touch(5, 250, 300, TouchPhase::Moved);
    Frames(1);
    EXPECT_FLOAT_EQ(H(), 0.5f) << "released, touches belong to the camera again";
}

// ---- the orbit view

class OrbitTest : public CameraTest {
protected:
    // The camera object stays inactive until its position, aim and target are set, so the orbit
    // view starts from them. The camera is 3 above the target and 8 away, which makes a distance
    // of about 8.5 and a pitch of about 20.6 degrees, both inside the limits tested below.
    void SetUp() override {
        CameraTest::SetUp();
        target = world().CreateObject("Target");
        target->transform().SetPosition({0, 1, 0});
        eng::SceneObject* c = world().CreateObject("Orbit");
        c->SetActive(false);
        c->transform().SetPosition({0, 4, 8});
        c->transform().LookAt(target->transform());
        camera = c->AddComponent<eng::Camera>();
        orbit = c->AddComponent<game::FollowCamera>();
        orbit->target = target;
        orbit->rotIntensity = 2;
        c->SetActive(true);
        Frames(1);
    }
    float Distance() const {
        return (orbit->transform().position() - target->transform().position()).magnitude();
    }
    float Heading() const { return orbit->transform().eulerAngles().y; }
    // Signed pitch, positive when looking down. Euler angles read back as 0 to 360, so 350 becomes
    // -10; without this the lower limit could not be compared.
    float Pitch() const { return eng::mathf::DeltaAngle(0, orbit->transform().eulerAngles().x); }

    eng::SceneObject* target = nullptr;
    eng::Camera* camera = nullptr;
    game::FollowCamera* orbit = nullptr;
};

struct OrbitCase {
    const char* name;
    float h, v;
    bool turns, tilts;
};
void PrintTo(const OrbitCase& c, std::ostream* os) {
    *os << c.name;
}
class OrbitInput : public OrbitTest, public ::testing::WithParamInterface<OrbitCase> {};

TEST_P(OrbitInput, EitherAxisTurnsTheView) {
    const OrbitCase& c = GetParam();
    const float heading = Heading(), pitch = Pitch(), distance = Distance();
    MobileCameraControl::SetTouchInput(c.h, c.v);
    Frames(5);
    // One degree separates a real turn from rounding noise. The heading goes through DeltaAngle so
    // that a turn across 0 is not taken for a large one.
    EXPECT_EQ(std::fabs(eng::mathf::DeltaAngle(heading, Heading())) > 1, c.turns);
    EXPECT_EQ(std::fabs(Pitch() - pitch) > 1, c.tilts);
    EXPECT_NEAR(Distance(), distance, 0.01f) << "orbiting keeps the distance";
    eng::Vector3 toTarget = (target->transform().position() - orbit->transform().position()).normalized();
    // A dot product of 0.999 allows about 2.6 degrees between the view direction and the target.
    EXPECT_GT(eng::Vector3::Dot(toTarget, orbit->transform().forward()), 0.999f) << "it looks at the target";
}

// Each axis is also tried alone, because a view that turned only when both were deflected would
// pass the last row.
INSTANTIATE_TEST_SUITE_P(
    FollowCamera, OrbitInput,
    ::testing::Values(OrbitCase{"Still", 0, 0, false, false}, OrbitCase{"SidewaysOnly", 1, 0, true, false},
                      OrbitCase{"UpOnly", 0, -0.5f, false, true}, OrbitCase{"Both", 0.5f, -0.5f, true, true}),
    [](const ::testing::TestParamInfo<OrbitCase>& i) { return std::string(i.param.name); });

TEST_F(OrbitTest, NoOrbitWhilePausedOrWhileAWidgetIsHeld) {
    auto* drag = world().CreateObject("Drag")->AddComponent<game::DragHandler>();
    orbit->dragHandler = drag;
    const float heading = Heading();
    MobileCameraControl::SetTouchInput(1, 0);
    drag->isDragging = true;
    Frames(5);
    EXPECT_NEAR(eng::mathf::DeltaAngle(heading, Heading()), 0.0f, 0.01f);
    // No frame runs between letting go of the widget and pausing, so the sideways input, which is
    // still set, has no chance to turn the view.
    drag->isDragging = false;
    world().time().timeScale = 0;
    Frames(5);
    EXPECT_NEAR(eng::mathf::DeltaAngle(heading, Heading()), 0.0f, 0.01f);
}

TEST_F(OrbitTest, PitchStaysBetweenItsLimits) {
    MobileCameraControl::SetTouchInput(0, -1);  // tilt down as far as it goes
    Frames(120);
    EXPECT_NEAR(Pitch(), 35, 0.5f);
    MobileCameraControl::SetTouchInput(0, 1);  // and up
    // The way up is longer, from 35 degrees to -10, so it gets twice the frames of the way down.
    Frames(240);
    EXPECT_GE(Pitch(), -10.5f);
    EXPECT_LE(Pitch(), -9.5f);
}

TEST_F(OrbitTest, ZoomStaysWithinItsDistances) {
    MobileCameraControl::SetZoom(0.05f);  // pinching out: nearer
    Frames(200);
    EXPECT_NEAR(Distance(), 2, 0.01f);
    MobileCameraControl::SetZoom(-0.05f);
    Frames(400);
    EXPECT_NEAR(Distance(), 10, 0.01f);
    // The zoom of -0.05 is still set, so the distance must hold at its upper limit of 10 with both
    // inputs working at once.
    MobileCameraControl::SetTouchInput(1, 0);  // zoom still applies while orbiting
    Frames(3);
    EXPECT_NEAR(Distance(), 10, 0.01f);
}

TEST_F(OrbitTest, ADisabledViewDoesNotMove) {
    // Only the camera component is switched off; its object stays active, so the orbit view itself
    // has to notice and leave the transform alone.
    camera->SetEnabled(false);
    const eng::Vector3 before = orbit->transform().position();
    MobileCameraControl::SetTouchInput(1, 1);
    MobileCameraControl::SetZoom(0.05f);
    Frames(10);
    EXPECT_LT((orbit->transform().position() - before).magnitude(), 1e-4f);
}

}  // namespace
}  // namespace ct
