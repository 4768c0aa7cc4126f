/*
 * Collects input events as they arrive and turns them into one steady state per frame. The
 * queueing methods append to lists, and BeginFrame replays those lists in arrival order, works out
 * what changed and leaves the result for the query methods. Axis values given to SetAxis skip the
 * lists and are visible at once. Keyboard axes are computed last, from the key state just built
 * and the player's key bindings.
 */
#include "engine/input/input.h"

#include <cctype>
#include <cmath>

#include "engine/input/key_bindings.h"

namespace eng {
namespace {

// Indexed by the numeric value of Key, so the order must follow the enum exactly. The assertion
// below checks only the number of names; two swapped entries would still compile.
constexpr const char* kKeyNames[] = {"None",      "A",          "B",           "C",
                                     "D",         "E",          "F",           "G",
                                     "H",         "I",          "J",           "K",
                                     "L",         "M",          "N",           "O",
                                     "P",         "Q",          "R",           "S",
                                     "T",         "U",          "V",           "W",
                                     "X",         "Y",          "Z",           "Alpha0",
                                     "Alpha1",    "Alpha2",     "Alpha3",      "Alpha4",
                                     "Alpha5",    "Alpha6",     "Alpha7",      "Alpha8",
                                     "Alpha9",    "Space",      "Escape",      "Tab",
                                     "Return",    "Backspace",  "Insert",      "Delete",
                                     "Home",      "End",        "PageUp",      "PageDown",
                                     "LeftShift", "RightShift", "LeftControl", "RightControl",
                                     "LeftAlt",   "RightAlt",   "UpArrow",     "DownArrow",
                                     "LeftArrow", "RightArrow", "F1",          "F2",
                                     "F3",        "F4",         "F5",          "F6",
                                     "F7",        "F8",         "F9",          "F10",
                                     "F11",       "F12"};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == static_cast<int>(Key::Count));

// How fast a keyboard axis moves towards its target and back to rest, per second.
constexpr float kAxisSensitivity = 3.0f;
constexpr float kAxisGravity = 3.0f;

}  // namespace

// Matching is case sensitive. A single digit counts on from Alpha0, so "7" gives Alpha7, which
// needs the ten Alpha keys to stay consecutive in the enum. The search starts at 1, so "None"
// yields nullopt rather than a key.
std::optional<Key> KeyFromName(std::string_view name) {
    if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0])))
        return static_cast<Key>(static_cast<int>(Key::Alpha0) + (name[0] - '0'));
    for (int i = 1; i < static_cast<int>(Key::Count); ++i)
        if (name == kKeyNames[i]) return static_cast<Key>(i);
    return std::nullopt;
}

const char* KeyName(Key k) {
    int i = static_cast<int>(k);
    return (i >= 0 && i < static_cast<int>(Key::Count)) ? kKeyNames[i] : "None";
}

void InputState::QueueKey(Key k, bool down) {
    keyEvents_.push_back({k, down});
}
void InputState::QueueMouseButton(int b, bool down) {
    // Checked here because BeginFrame uses the number as an array index without another test. Keys
    // are checked in BeginFrame instead.
    if (b < 0 || b >= 3) return;
    mouseEvents_.push_back({b, down});
    mouseSeen_ = true;
}
void InputState::QueueTouch(int id, Vector2 pos, TouchPhase phase) {
    touchEvents_.push_back({id, pos, phase});
}
// The value stays until the next call for the same name; BeginFrame does not reset it. The map
// compares string views directly, so a std::string is built only for a name not seen before.
void InputState::SetAxis(std::string_view name, float v) {
    auto it = axes_.find(name);
    if (it == axes_.end())
        axes_.emplace(std::string(name), v);
    else
        it->second = v;
}
void InputState::QueueButton(std::string_view name, bool down) {
    buttonEvents_.push_back({std::string(name), down});
}

void InputState::BeginFrame(float dt) {
    // Edges last one frame, so they are wiped before the new events are replayed. The held states
    // stay, as the edges are worked out against them.
    for (auto& d : keysDown_) d = false;
    for (auto& u : keysUp_) u = false;
    for (int i = 0; i < 3; ++i) mouseDown_[i] = mouseUp_[i] = false;
    for (auto& [n, b] : buttons_) b.down = b.up = false;

    for (auto& e : keyEvents_) {
        if (!ValidKey(e.key)) continue;
        int i = static_cast<int>(e.key);
        // An edge needs a real change, so a repeated down event for a held key sets nothing. Down
        // then up on a released key sets both edges and leaves the key not held.
        if (e.down && !keys_[i]) keysDown_[i] = true;
        if (!e.down && keys_[i]) keysUp_[i] = true;
        keys_[i] = e.down;
    }
    keyEvents_.clear();
    for (auto& [b, down] : mouseEvents_) {
        if (down && !mouse_[b]) mouseDown_[b] = true;
        if (!down && mouse_[b]) mouseUp_[b] = true;
        mouse_[b] = down;
    }
    mouseEvents_.clear();
    for (auto& e : buttonEvents_) {
        // Creates the button, not held, the first time its name turns up.
        auto& b = buttons_[e.name];
        if (e.down && !b.held) b.down = true;
        if (!e.down && b.held) b.up = true;
        b.held = e.down;
    }
    buttonEvents_.clear();
    text_ = std::move(pendingText_);
    // A moved-from string has unspecified contents, so it is emptied explicitly before new text is
    // appended.
    pendingText_.clear();

    // Touches that ended last frame are gone; the others stay until they move or end.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    // The remaining touches start the frame at rest; the events below then overwrite the phase and
    // add to the delta.
    for (auto& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    // A tap shorter than a frame must still be seen beginning: the end of a touch that began in
    // this frame waits for the next one (with whatever follows it for that finger).
    std::vector<TouchEvent> later;
    for (auto& e : touchEvents_) {
        bool deferred = false;
        // Once one event of a finger is held back, its later ones must wait too, or they would be
        // applied out of order.
        for (auto& l : later) deferred = deferred || l.id == e.id;
        if (deferred) {
            later.push_back(e);
            continue;
        }
        Touch* found = nullptr;
        for (auto& t : touches_)
            if (t.fingerId == e.id) found = &t;
        // An unknown finger becomes a touch with whatever phase the event carries and no movement,
        // since there is no earlier position to compare with.
        if (!found) {
            touches_.push_back({e.id, e.pos, {}, e.phase});
            continue;
        }
        bool ends = e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled;
        if (found->phase == TouchPhase::Began && ends) {
            later.push_back(e);
            continue;
        }
        // Adds up over several moves in one frame: x going from 10 to 14 to 19 gives 4 + 5 = 9.
        found->deltaPosition = found->deltaPosition + (e.pos - found->position);
        found->position = e.pos;
        // Moving in the frame it began still reads as began.
        if (!(found->phase == TouchPhase::Began && e.phase == TouchPhase::Moved)) found->phase = e.phase;
    }
    // The held-back events become the head of the new queue, ahead of anything that arrives before
    // the next frame.
    touchEvents_ = std::move(later);

    wheel_ = pendingWheel_;
    pendingWheel_ = 0;

    // Has to follow the key events, because the target is read from the held keys. With dt 0.1 an
    // axis may change by at most 0.3 in a frame.
    for (const char* axis : {"Horizontal", "Vertical"}) {
        float target = KeyboardAxisTarget(axis);
        float& v = keyboardAxes_[axis];
        if (target == 0.0f) {
            v = mathf::MoveTowards(v, 0.0f, kAxisGravity * dt);
        } else {
            // Opposite signs make the product negative. At 0.6 with target -1 the value drops to 0
            // and then goes on to -0.3 in the same frame.
            if (v * target < 0.0f) v = 0.0f;  // snap through zero when reversing
            v = mathf::MoveTowards(v, target, kAxisSensitivity * dt);
        }
    }
}

// Also discards events still queued and returns the acceleration to its initial (0, -1, 0).
void InputState::Clear() {
    *this = InputState();
}

// Counts mouse buttons, named buttons and new touches as well as keys; axes and the wheel do not
// count.
bool InputState::anyKeyDown() const {
    for (bool d : keysDown_)
        if (d) return true;
    for (bool d : mouseDown_)
        if (d) return true;
    for (auto& [n, b] : buttons_)
        if (b.down) return true;
    for (auto& t : touches_)
        if (t.phase == TouchPhase::Began) return true;
    return false;
}

// An arrow and its bound key held together count once, so the result is -1, 0 or 1. Opposite
// directions cancel to 0, which lets the smoothed axis return to rest.
float InputState::KeyboardAxisTarget(std::string_view name) const {
    float v = 0;
    if (name == "Horizontal") {
        if (GetKey(Key::RightArrow) || GetKey(KeyBindings::Get("SteerRight"))) v += 1;
        if (GetKey(Key::LeftArrow) || GetKey(KeyBindings::Get("SteerLeft"))) v -= 1;
    } else if (name == "Vertical") {
        if (GetKey(Key::UpArrow) || GetKey(KeyBindings::Get("Throttle"))) v += 1;
        if (GetKey(Key::DownArrow) || GetKey(KeyBindings::Get("Reverse"))) v -= 1;
    }
    return v;
}

// An on-screen value of 0 is treated as absent, so releasing the control hands the axis back to
// the smoothed keyboard value.
float InputState::GetAxis(std::string_view name) const {
    auto it = axes_.find(name);
    if (it != axes_.end() && it->second != 0.0f) return it->second;
    auto k = keyboardAxes_.find(name);
    return k != keyboardAxes_.end() ? k->second : 0.0f;
}

float InputState::GetAxisRaw(std::string_view name) const {
    auto it = axes_.find(name);
    if (it != axes_.end() && it->second != 0.0f) return it->second;
    // Works from the keys held now instead of the stored smoothed value, so it jumps straight to
    // the target.
    return KeyboardAxisTarget(name);
}

// Uses find, so asking for an unknown name returns false without creating an entry.
bool InputState::GetButton(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.held;
}
bool InputState::GetButtonDown(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.down;
}
bool InputState::GetButtonUp(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.up;
}

}  // namespace eng
