// Device events from SDL arrive in the current world's input the way game code reads them.
#include <SDL.h>

#include "render_fixture.h"

using namespace eng;

namespace {

class RenderWindowInput : public rt::GlSuite {
protected:
    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // Events reach the input at the start of the next frame.
    void Poll() {
        window_->PollEvents();
        world().Frame(1.0f / 60);
    }
    InputState& in() { return world().input(); }
};

TEST_F(RenderWindowInput, KeysByScancodeWithoutRepeats) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_T;
    Push(e);
    Poll();
    EXPECT_TRUE(in().GetKeyDown(Key::T));
    EXPECT_TRUE(in().GetKey(Key::T));
    // A key held long enough repeats; that is not a new press.
    e.key.repeat = 1;
    Push(e);
    Poll();
    EXPECT_FALSE(in().GetKeyDown(Key::T));
    EXPECT_TRUE(in().GetKey(Key::T));
    e.type = SDL_KEYUP;
    e.key.repeat = 0;
    Push(e);
    Poll();
    EXPECT_TRUE(in().GetKeyUp(Key::T));
    EXPECT_FALSE(in().GetKey(Key::T));

    struct Case {
        SDL_Scancode sc;
        Key key;
    };
    for (Case c : {Case{SDL_SCANCODE_1, Key::Alpha1}, Case{SDL_SCANCODE_0, Key::Alpha0},
                   Case{SDL_SCANCODE_LSHIFT, Key::LeftShift}, Case{SDL_SCANCODE_F2, Key::F2},
                   Case{SDL_SCANCODE_INSERT, Key::Insert}, Case{SDL_SCANCODE_ESCAPE, Key::Escape},
                   Case{SDL_SCANCODE_UP, Key::UpArrow}, Case{SDL_SCANCODE_Z, Key::Z},
                   Case{SDL_SCANCODE_CAPSLOCK, Key::None}})
        EXPECT_EQ(KeyFromScancode(c.sc), c.key) << SDL_GetScancodeName(c.sc);
}

TEST_F(RenderWindowInput, MouseAndTouchUseTheBottomLeftOrigin) {
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = 10;
    m.motion.y = 20;
    Push(m);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_RIGHT;
    Push(b);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.preciseY = 2;
    w.wheel.y = 2;
    Push(w);
    Poll();
    EXPECT_EQ(in().mousePosition(), (Vector2{10, kHeight - 20.0f}));
    EXPECT_TRUE(in().GetMouseButtonDown(1));
    EXPECT_FLOAT_EQ(in().mouseScrollDelta(), 2);

    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.fingerId = 777;
    f.tfinger.x = 0.25f;
    f.tfinger.y = 0.25f;
    Push(f);
    SDL_Event f2 = f;
    f2.tfinger.fingerId = 778;
    f2.tfinger.x = 0.5f;
    Push(f2);
    Poll();
    ASSERT_EQ(in().touchCount(), 2);
    EXPECT_EQ(in().GetTouch(0).fingerId, 0) << "fingers get small numbers";
    EXPECT_EQ(in().GetTouch(1).fingerId, 1);
    EXPECT_EQ(in().GetTouch(0).position, (Vector2{kWidth * 0.25f, kHeight * 0.75f}));
    EXPECT_EQ(in().GetTouch(0).phase, TouchPhase::Began);
    f.type = SDL_FINGERUP;
    Push(f);
    Poll();
    EXPECT_EQ(in().GetTouch(0).phase, TouchPhase::Ended);
    // A new finger takes the lowest free number again.
    SDL_Event f3 = f2;
    f3.tfinger.fingerId = 900;
    Push(f3);
    Poll();
    Poll();
    bool found = false;
    for (const Touch& t : in().touches()) found = found || t.fingerId == 0;
    EXPECT_TRUE(found);
}

TEST_F(RenderWindowInput, LosingFocusReleasesHeldKeys) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_SPACE;
    Push(e);
    Poll();
    ASSERT_TRUE(in().GetKey(Key::Space));
    SDL_Event f{};
    f.type = SDL_WINDOWEVENT;
    f.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    window_->HandleEvent(f);
    world().Frame(1.0f / 60);
    EXPECT_FALSE(in().GetKey(Key::Space));
}

TEST_F(RenderWindowInput, QuitAndCloseAreReported) {
    EXPECT_FALSE(window_->quitRequested());
    SDL_Event q{};
    q.type = SDL_QUIT;
    Push(q);
    EXPECT_FALSE(window_->PollEvents());
    EXPECT_TRUE(window_->quitRequested());
    window_->CancelQuit();
    EXPECT_TRUE(window_->PollEvents());
}

// A virtual pad stands in for a real one: plugged in, used, pulled out mid-press.
TEST_F(RenderWindowInput, GamepadDrivesTheOnScreenInputAndLetsGoWhenUnplugged) {
    // The hidden test window never has the focus; SDL drops pad events without it otherwise.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    Poll();
    ASSERT_EQ(window_->connectedControllers(), 1);
    SDL_Joystick* joy = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(joy, nullptr);
    // Triggers at rest sit at the bottom of the raw range, as on a real pad.
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    SDL_JoystickUpdate();
    Poll();
    EXPECT_FLOAT_EQ(in().GetAxisRaw("Vertical"), 0.0f);

    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickUpdate();
    Poll();
    EXPECT_TRUE(in().GetButtonDown("Doors"));
    EXPECT_TRUE(in().GetButtonDown("Pause"));
    EXPECT_NEAR(in().GetAxis("Horizontal"), 1.0f, 1e-3);
    EXPECT_NEAR(in().GetAxis("Vertical"), 1.0f, 1e-3);
    EXPECT_FALSE(in().GetButton("Brake"));

    // Left trigger fully in: reverse on "Vertical" and the brake held.
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 1000);  // inside the dead zone
    SDL_JoystickUpdate();
    Poll();
    EXPECT_NEAR(in().GetAxis("Vertical"), -1.0f, 1e-3);
    EXPECT_TRUE(in().GetButton("Brake"));
    EXPECT_FLOAT_EQ(in().GetAxisRaw("Horizontal"), 0.0f);

    // Pulled out with A and the brake still held: the game sees them let go, nothing stays on.
    SDL_JoystickDetachVirtual(index);
    Poll();
    EXPECT_EQ(window_->connectedControllers(), 0);
    EXPECT_TRUE(in().GetButtonUp("Doors"));
    EXPECT_FALSE(in().GetButton("Brake"));
    EXPECT_FALSE(in().GetButton("Pause"));
    EXPECT_FLOAT_EQ(in().GetAxisRaw("Vertical"), 0.0f);
    // The keyboard still steers afterwards.
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.scancode = SDL_SCANCODE_RIGHT;
    Push(k);
    Poll();
    EXPECT_FLOAT_EQ(in().GetAxisRaw("Horizontal"), 1.0f);
}

}  // namespace
