#pragma once
// Player input as the game reads it: keyboard, mouse, touches, the acceleration sensor, and the
// on-screen input (named axes and buttons fed by on-screen controls, gamepads and input scripts).
//
// Edges ("went down this frame") hold for the whole frame, so every physics step of a frame sees
// the same state. Events arrive at any time and take effect at the start of the next frame.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/math.h"

namespace eng {

enum class Key {
    None,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    Space,
    Escape,
    Tab,
    Return,
    Backspace,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};

// "C", "Space", "LeftShift", "UpArrow", "F2", "Alpha1" (also "1").
std::optional<Key> KeyFromName(std::string_view name);
const char* KeyName(Key k);

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;  // pixels, origin bottom left
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
};

// One virtual axis or button of the on-screen input.
struct VirtualButtonState {
    bool held = false, down = false, up = false;
};

class InputState {
public:
    // Event side (window, input script, on-screen controls). Applied at the next BeginFrame.
    void QueueKey(Key k, bool down);
    void QueueMouseButton(int button, bool down);
    void SetMousePosition(Vector2 p) {
        mousePosition_ = p;
        mouseSeen_ = true;
    }
    void AddMouseWheel(float dy) {
        pendingWheel_ += dy;
        mouseSeen_ = true;
    }
    void QueueTouch(int id, Vector2 pos, TouchPhase phase);
    void SetAcceleration(Vector3 g) { acceleration_ = g; }
    void SetAxis(std::string_view name, float value);
    void QueueButton(std::string_view name, bool down);
    // Text the player typed (UTF-8, as the window's text input gives it, keyboard layout applied).
    void QueueText(std::string_view utf8) { pendingText_ += utf8; }

    // Called by the frame loop first thing in a frame; dt is the real frame time for axis smoothing.
    void BeginFrame(float dt);
    void Clear();

    // Query side. A key that goes down and up within one frame reads as down and up in that frame.
    bool GetKey(Key k) const { return ValidKey(k) && keys_[static_cast<int>(k)]; }
    bool GetKeyDown(Key k) const { return ValidKey(k) && keysDown_[static_cast<int>(k)]; }
    bool GetKeyUp(Key k) const { return ValidKey(k) && keysUp_[static_cast<int>(k)]; }
    bool anyKeyDown() const;
    bool GetMouseButton(int b) const { return b >= 0 && b < 3 && mouse_[b]; }
    bool GetMouseButtonDown(int b) const { return b >= 0 && b < 3 && mouseDown_[b]; }
    bool GetMouseButtonUp(int b) const { return b >= 0 && b < 3 && mouseUp_[b]; }
    Vector2 mousePosition() const { return mousePosition_; }
    float mouseScrollDelta() const { return wheel_; }
    // Whether the mouse ever gave a position, a button or the wheel: until then it points nowhere (a
    // run without a window, a mouse that never came into the window), and nothing hovers under it.
    bool mouseSeen() const { return mouseSeen_; }
    // A touch is Began in the frame it appears (even when it also ended in that frame: the end then
    // shows in the next frame), Stationary or Moved while held, Ended or Canceled in its last frame.
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& GetTouch(int i) const { return touches_.at(i); }
    const std::vector<Touch>& touches() const { return touches_; }
    Vector3 acceleration() const { return acceleration_; }
    // The text typed since the last frame (the interface hands it to the focused text field).
    const std::string& inputString() const { return text_; }

    // On-screen input. "Horizontal" and "Vertical" also follow the keyboard (arrows and the keys bound
    // to "SteerLeft"/"SteerRight", "Throttle"/"Reverse": A/D, W/S unless the player rebinds them),
    // smoothed as a pedal would be; an on-screen value other than 0 wins over the keyboard.
    float GetAxis(std::string_view name) const;
    float GetAxisRaw(std::string_view name) const;
    bool GetButton(std::string_view name) const;
    bool GetButtonDown(std::string_view name) const;
    bool GetButtonUp(std::string_view name) const;

private:
    struct KeyEvent {
        Key key;
        bool down;
    };
    struct ButtonEvent {
        std::string name;
        bool down;
    };
    struct TouchEvent {
        int id;
        Vector2 pos;
        TouchPhase phase;
    };
    float KeyboardAxisTarget(std::string_view name) const;
    static bool ValidKey(Key k) {
        return static_cast<int>(k) > 0 && static_cast<int>(k) < static_cast<int>(Key::Count);
    }

    bool keys_[static_cast<int>(Key::Count)] = {};
    bool keysDown_[static_cast<int>(Key::Count)] = {};
    bool keysUp_[static_cast<int>(Key::Count)] = {};
    bool mouse_[3] = {}, mouseDown_[3] = {}, mouseUp_[3] = {};
    Vector2 mousePosition_{};
    bool mouseSeen_ = false;
    float wheel_ = 0, pendingWheel_ = 0;
    Vector3 acceleration_{0, -1, 0};
    std::vector<Touch> touches_;
    std::vector<KeyEvent> keyEvents_;
    std::vector<std::pair<int, bool>> mouseEvents_;
    std::vector<TouchEvent> touchEvents_;
    std::vector<ButtonEvent> buttonEvents_;
    std::string pendingText_, text_;
    std::map<std::string, float, std::less<>> axes_;          // on-screen values
    std::map<std::string, float, std::less<>> keyboardAxes_;  // smoothed keyboard values
    std::map<std::string, VirtualButtonState, std::less<>> buttons_;
};

// The current world's input, for game code: Input::GetKeyDown(Key::C), Input::GetAxis("Vertical").
class Input {
public:
    static InputState& state();
    static bool GetKey(Key k) { return state().GetKey(k); }
    static bool GetKeyDown(Key k) { return state().GetKeyDown(k); }
    static bool GetKeyUp(Key k) { return state().GetKeyUp(k); }
    static bool anyKeyDown() { return state().anyKeyDown(); }
    static bool GetMouseButton(int b) { return state().GetMouseButton(b); }
    static bool GetMouseButtonDown(int b) { return state().GetMouseButtonDown(b); }
    static Vector2 mousePosition() { return state().mousePosition(); }
    static float mouseScrollDelta() { return state().mouseScrollDelta(); }
    static int touchCount() { return state().touchCount(); }
    static const Touch& GetTouch(int i) { return state().GetTouch(i); }
    static Vector3 acceleration() { return state().acceleration(); }
    static float GetAxis(std::string_view n) { return state().GetAxis(n); }
    static float GetAxisRaw(std::string_view n) { return state().GetAxisRaw(n); }
    static bool GetButton(std::string_view n) { return state().GetButton(n); }
    static bool GetButtonDown(std::string_view n) { return state().GetButtonDown(n); }
    static bool GetButtonUp(std::string_view n) { return state().GetButtonUp(n); }
};

}  // namespace eng
