#pragma once
// Timed input for headless runs and scene tests. Plain text, one event a line, '#' starts a comment:
//
//   <seconds> key <KeyName> down|up
//   <seconds> axis <AxisName> <value>
//   <seconds> button <ButtonName> down|up
//   <seconds> touch <id> <x> <y> began|moved|ended
//   <seconds> accel <x> <y> <z>
//   <seconds> click <ObjectPath>
//   <seconds> text <words...>
//
// Touch positions are pixels from the bottom left of the screen, as the window reports them. A click
// presses the mouse at the centre of the named interface object ("Menu/Buttons/Play", names from a
// root down) and lets go in the next frame: it reaches whatever a player's click there would reach
// (a covering panel, say); a path that names no shown interface object is logged and skipped. Text is
// typed, as the keyboard types it, into the field that has the focus (a click on it gives it that):
// the rest of the line, its words one space apart.
//
// Seconds are counted on the run's clock from its start (`TimeState::runTime`): game time while the
// game runs, and while it is paused every frame still counts its frame time, so the events after a
// pause (the clicks of a pause menu, the key that resumes) come as timed. Touch ids are whole numbers from 0
// to kMaxTouchId. A script file is at most kMaxInputScriptBytes long. Events are applied at the start of the
// first frame whose game time has reached them, in file order.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/input/input.h"

namespace eng {
class World;
}

namespace eng {

constexpr int kMaxTouchId = 255;
constexpr std::size_t kMaxInputScriptBytes = 16u << 20;

struct InputEvent {
    enum class Kind { Key, Axis, Button, Touch, Accel, Click, Text };
    double time = 0;
    Kind kind = Kind::Key;
    Key key = Key::None;
    std::string name;  // axis, button, the clicked object's path, or the typed text
    bool down = false;
    float value = 0;
    int touchId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vector3 vec;  // touch position (x, y) or acceleration
    int line = 0;
};

class InputScript {
public:
    // Parses the whole text; nothing is added when a line is bad, and the failure names the first
    // bad line: "line <n>: <why>" (lines counted from 1, comments and blank lines included).
    Result<> Parse(std::string_view text);
    // The same for a file: "<path>: line <n>: <why>", or why the file cannot be read.
    Result<> LoadFile(const std::string& path);

    // Feeds every event due at `now` on the run's clock (and not fed before) into the world's input.
    void Feed(double now, World& world);
    // The same without a world to find clicked objects in: clicks are logged and skipped.
    void Feed(double now, InputState& input);
    bool finished() const { return next_ >= events_.size(); }
    const std::vector<InputEvent>& events() const { return events_; }

    void Add(InputEvent e);

private:
    void Apply(const InputEvent& e, InputState& input, World* world);
    std::vector<InputEvent> events_;
    size_t next_ = 0;
    bool releaseMouse_ = false;  // a click's button goes up in the frame after it went down
};

}  // namespace eng
