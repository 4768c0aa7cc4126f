#pragma once
// Timed input for headless runs and scene tests. Plain text, one event a line, '#' starts a comment:
//
//   <seconds> key <KeyName> down|up
//   <seconds> axis <AxisName> <value>
//   <seconds> button <ButtonName> down|up
//   <seconds> touch <id> <x> <y> began|moved|ended
//   <seconds> accel <x> <y> <z>
//
// Seconds are game time from the start of the run. Touch ids are whole numbers from 0 to
// kMaxTouchId. A script file is at most kMaxInputScriptBytes long. Events are applied at the start of the
// first frame whose game time has reached them, in file order.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input.h"

namespace eng {

constexpr int kMaxTouchId = 255;
constexpr std::size_t kMaxInputScriptBytes = 16u << 20;

struct InputEvent {
    enum class Kind { Key, Axis, Button, Touch, Accel };
    double time = 0;
    Kind kind = Kind::Key;
    Key key = Key::None;
    std::string name;  // axis or button
    bool down = false;
    float value = 0;
    int touchId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vector3 vec;  // touch position (x, y) or acceleration
    int line = 0;
};

struct InputScriptError {
    int line = 0;
    std::string message;
};

class InputScript {
public:
    // Parses the whole text; on the first bad line returns false and fills `error` with its number.
    bool Parse(std::string_view text, InputScriptError* error = nullptr);
    bool LoadFile(const std::string& path, InputScriptError* error = nullptr);

    // Feeds every event due at game time `now` (and not fed before) into the input state.
    void Feed(double now, InputState& input);
    bool finished() const { return next_ >= events_.size(); }
    const std::vector<InputEvent>& events() const { return events_; }

    void Add(InputEvent e);

private:
    std::vector<InputEvent> events_;
    size_t next_ = 0;
};

}  // namespace eng
