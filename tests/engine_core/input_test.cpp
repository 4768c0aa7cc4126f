// Player input as the game reads it through a running world: edges per frame, held state, the
// smoothed keyboard axes, on-screen axes and buttons, touches.
#include <gtest/gtest.h>

#include "core_test_util.h"
#include "engine/input/input.h"

using namespace eng;
using coretest::WorldTest;

namespace {

using InputTest = WorldTest;

}  // namespace

// Queued events are applied when a frame starts, so each check has to follow the Frame call that
// consumes its event. The down and up edges last for that one frame, while the held state stays
// until the release is processed.
TEST_F(InputTest, KeyEdgesHoldForOneFrameHeldStateAcrossFrames) {
    InputState& in = world.input();
    in.QueueKey(Key::C, true);
    EXPECT_FALSE(Input::GetKey(Key::C));  // events take effect at the next frame
    world.Frame(0.02f);
    EXPECT_TRUE(Input::GetKeyDown(Key::C));
    EXPECT_TRUE(Input::GetKey(Key::C));
    EXPECT_TRUE(Input::anyKeyDown());
    world.Frame(0.02f);
    EXPECT_FALSE(Input::GetKeyDown(Key::C));
    EXPECT_TRUE(Input::GetKey(Key::C));
    EXPECT_FALSE(Input::anyKeyDown());
    in.QueueKey(Key::C, true);  // repeat of a held key: no new edge
    world.Frame(0.02f);
    EXPECT_FALSE(Input::GetKeyDown(Key::C));
    in.QueueKey(Key::C, false);
    world.Frame(0.02f);
    EXPECT_TRUE(Input::GetKeyUp(Key::C));
    EXPECT_FALSE(Input::GetKey(Key::C));
    world.Frame(0.02f);
    EXPECT_FALSE(Input::GetKeyUp(Key::C));
}

// Both events are consumed by the same Frame call. The final state is up, so code that polls
// GetKey alone would miss the press; the two edges still record it.
TEST_F(InputTest, APressShorterThanAFrameStillCounts) {
    world.input().QueueKey(Key::Q, true);
    world.input().QueueKey(Key::Q, false);
    world.Frame(0.02f);
    EXPECT_TRUE(Input::GetKeyDown(Key::Q));
    EXPECT_TRUE(Input::GetKeyUp(Key::Q));
    EXPECT_FALSE(Input::GetKey(Key::Q));
}

// Edges belong to the frame, not to the physics step. A reader in FixedUpdate therefore counts one
// press once per step: 0.06 s makes three steps, hence three downs from a single key event.
TEST_F(InputTest, EveryPhysicsStepOfAFrameSeesTheSameEdges) {
    struct Seen {
        int downs = 0, helds = 0;
    } seen;
    class Reader : public Component {
    public:
        explicit Reader(Seen* s_) : s(s_) {}
        // Points at a local of the test body, so no frame may run once that body has returned.
        Seen* s;
        void FixedUpdate() override {
            // The bool adds 0 or 1, which makes the sum the number of steps that saw the edge.
            s->downs += Input::GetKeyDown(Key::Space);
            s->helds += Input::GetKey(Key::Space);
        }
    };
    world.CreateObject("R")->AddComponent<Reader>(&seen);
    world.input().QueueKey(Key::Space, true);
    world.Frame(0.06f);  // three steps
    EXPECT_EQ(seen.downs, 3);
    EXPECT_EQ(seen.helds, 3);
}

TEST_F(InputTest, KeyboardAxesAreSmoothedLikeAPedal) {
    InputState& in = world.input();
    in.QueueKey(Key::RightArrow, true);
    const float dt = 1.0f / 60;
    // A held key moves the axis by 3 per second, which is 3/60 = 0.05 a frame. After 19 frames it
    // stands near 0.95, inside the bounds below, while the raw axis is already at 1.
    for (int i = 0; i < 19; ++i) world.Frame(dt);
    EXPECT_LT(Input::GetAxis("Horizontal"), 1.0f);
    EXPECT_GT(Input::GetAxis("Horizontal"), 0.9f);
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f);
    world.Frame(dt);  // 20 frames: a third of a second
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 1.0f, 1e-5f);

    // Reversing snaps through zero, then climbs the other way.
    in.QueueKey(Key::RightArrow, false);
    // Release and opposite press land in the same frame. The value drops from 1 to 0 and then
    // takes one step of 0.05, giving -0.05; without the snap it would read about 0.95.
    in.QueueKey(Key::A, true);
    world.Frame(dt);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), -0.05f, 1e-4f);
    in.QueueKey(Key::A, false);
    // One step nearly covers the way back from -0.05. The exact comparison with zero after 30
    // frames also demands that the axis settles there and does not swing around it.
    for (int i = 0; i < 30; ++i) world.Frame(dt);  // back to rest
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);

    // Both directions held cancel out.
    in.QueueKey(Key::UpArrow, true);
    // UpArrow and S pull the same axis in opposite directions, so the raw value is 1 - 1 = 0.
    in.QueueKey(Key::S, true);
    world.Frame(dt);
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 0.0f);
    // An axis name that nobody has set reads as zero and does not throw.
    EXPECT_EQ(Input::GetAxis("Unknown"), 0.0f);
}

TEST_F(InputTest, AnOnScreenAxisWinsOverTheKeyboard) {
    InputState& in = world.input();
    in.QueueKey(Key::W, true);
    // 30 frames of 0.02 s are 0.6 s, well past the third of a second that the axis needs to reach
    // 1.
    for (int i = 0; i < 30; ++i) world.Frame(0.02f);
    EXPECT_NEAR(Input::GetAxis("Vertical"), 1, 1e-5f);
    // Unlike queued events, SetAxis shows up without a frame in between. It also bypasses the
    // smoothing, so the smoothed and the raw reading are both -0.4.
    in.SetAxis("Vertical", -0.4f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), -0.4f);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), -0.4f);
    in.SetAxis("Vertical", 0);  // zero hands it back to the keyboard
    // No frame has run since the override, so the full value means the keyboard's smoothed state
    // was kept underneath and not reset.
    EXPECT_NEAR(Input::GetAxis("Vertical"), 1, 1e-5f);
    in.SetAxis("FreeCamZ", 0.5f);  // a purely on-screen axis
    EXPECT_FLOAT_EQ(Input::GetAxis("FreeCamZ"), 0.5f);
}

// Named buttons follow the same rules as keys: edges for one frame, held state until release, and
// a press counts for anyKeyDown.
TEST_F(InputTest, OnScreenButtons) {
    InputState& in = world.input();
    in.QueueButton("Brake", true);
    world.Frame(0.02f);
    EXPECT_TRUE(Input::GetButtonDown("Brake"));
    EXPECT_TRUE(Input::GetButton("Brake"));
    EXPECT_TRUE(Input::anyKeyDown());
    world.Frame(0.02f);
    EXPECT_FALSE(Input::GetButtonDown("Brake"));
    EXPECT_TRUE(Input::GetButton("Brake"));
    in.QueueButton("Brake", false);
    world.Frame(0.02f);
    EXPECT_TRUE(Input::GetButtonUp("Brake"));
    EXPECT_FALSE(Input::GetButton("Brake"));
    // "Vertical" is an axis and a button at once.
    in.QueueButton("Vertical", true);
    world.Frame(0.02f);
    // Buttons and axes are looked up separately, so pressing the button leaves the axis of the
    // same name at rest.
    EXPECT_TRUE(Input::GetButtonDown("Vertical"));
    EXPECT_EQ(Input::GetAxis("Vertical"), 0.0f);
    EXPECT_FALSE(Input::GetButton("Nothing"));
}

TEST_F(InputTest, TouchesBeginStayMoveEndAndGo) {
    InputState& in = world.input();
    in.QueueTouch(3, {10, 20}, TouchPhase::Began);
    world.Frame(0.02f);
    ASSERT_EQ(Input::touchCount(), 1);
    // GetTouch takes a position in the current list, not a finger id: finger 3 is found at index
    // 0.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_TRUE(Input::anyKeyDown());
    world.Frame(0.02f);
    // A frame without events for a finger turns its phase from Began to Stationary; the touch
    // itself stays listed.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    in.QueueTouch(3, {15, 20}, TouchPhase::Moved);
    // Both moves merge into one. The delta is measured from the position at the last frame,
    // (18,24) - (10,20) = (8,4), not from the previous event, which would give (3,4).
    in.QueueTouch(3, {18, 24}, TouchPhase::Moved);
    world.Frame(0.02f);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(8, 4));
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(18, 24));
    in.QueueTouch(3, {18, 24}, TouchPhase::Ended);
    // The ended touch stays listed for one frame so that readers can see the Ended phase, and is
    // gone in the next.
    world.Frame(0.02f);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    world.Frame(0.02f);
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
}

// A touch has one phase per frame, so the end of a tap is held back to the following frame;
// otherwise the reader would miss the beginning. The position is not held back: the first frame
// already shows (6,5).
TEST_F(InputTest, ATapWithinOneFrameIsSeenBeginningThenEnding) {
    InputState& in = world.input();
    in.QueueTouch(1, {5, 5}, TouchPhase::Began);
    in.QueueTouch(1, {6, 5}, TouchPhase::Moved);
    in.QueueTouch(1, {6, 5}, TouchPhase::Ended);
    in.QueueTouch(2, {50, 50}, TouchPhase::Began);
    world.Frame(0.02f);
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(6, 5));
    world.Frame(0.02f);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Stationary);
    world.Frame(0.02f);
    ASSERT_EQ(Input::touchCount(), 1);
    // With finger 1 gone, finger 2 moves down from index 1 to index 0. Code that tracks a finger
    // over several frames must match fingerId, not the index.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 2);
}

TEST_F(InputTest, MouseWheelSensorAndOddKeys) {
    InputState& in = world.input();
    in.QueueMouseButton(1, true);
    in.QueueMouseButton(7, true);  // no such button: ignored
    in.AddMouseWheel(1.5f);
    // Wheel amounts add up until the next frame, 1.5 + 0.5 = 2, and the sum falls back to zero in
    // the frame after.
    in.AddMouseWheel(0.5f);
    in.SetMousePosition({100, 200});
    in.SetAcceleration({0.3f, -0.9f, 0});
    world.Frame(0.02f);
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_FALSE(Input::GetMouseButton(7));
    EXPECT_FLOAT_EQ(Input::mouseScrollDelta(), 2.0f);
    EXPECT_EQ(Input::mousePosition(), Vector2(100, 200));
    EXPECT_FLOAT_EQ(Input::acceleration().x, 0.3f);
    world.Frame(0.02f);
    EXPECT_EQ(Input::mouseScrollDelta(), 0.0f);
    // Keys outside the table read as up instead of reading past the end.
    EXPECT_FALSE(Input::GetKey(Key::Count));
    EXPECT_FALSE(Input::GetKeyDown(static_cast<Key>(-3)));
    // Queuing a key one past the last valid one has no result to read; the frame just has to
    // complete.
    in.QueueKey(Key::Count, true);
    world.Frame(0.02f);
    // Button 1 has been held since the first frame. Clear releases it at once, without a frame in
    // between.
    in.Clear();
    EXPECT_FALSE(Input::GetMouseButton(1));
}

// Names and keys must convert both ways. A digit has two accepted names, "1" and "Alpha1", for the
// same key.
TEST(KeyNames, FromAndToText) {
    struct Case {
        const char* name;
        Key key;
    } cases[] = {{"C", Key::C},
                 {"Space", Key::Space},
                 {"LeftShift", Key::LeftShift},
                 {"UpArrow", Key::UpArrow},
                 {"F2", Key::F2},
                 {"Alpha1", Key::Alpha1},
                 {"1", Key::Alpha1},
                 {"0", Key::Alpha0},
                 {"Escape", Key::Escape},
                 {"Tab", Key::Tab}};
    for (auto& c : cases) {
        auto k = KeyFromName(c.name);
        ASSERT_TRUE(k.has_value()) << c.name;
        EXPECT_EQ(*k, c.key) << c.name;
    }
    // Names are case-sensitive. "None" is the text given for an unknown key value, and it does not
    // convert back to a key.
    EXPECT_FALSE(KeyFromName("space").has_value());
    EXPECT_FALSE(KeyFromName("").has_value());
    EXPECT_FALSE(KeyFromName("None").has_value());
    EXPECT_STREQ(KeyName(Key::F12), "F12");
    EXPECT_STREQ(KeyName(static_cast<Key>(999)), "None");
    // Fails for a key without a name of its own, because "None" does not parse, and for two keys
    // sharing one name, because one of them would come back as the other.
    for (int i = 1; i < static_cast<int>(Key::Count); ++i)
        EXPECT_EQ(KeyFromName(KeyName(static_cast<Key>(i))), static_cast<Key>(i));
}
