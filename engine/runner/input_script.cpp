/*
 * Turns the text of an input script into timed events and hands them to the input state once the
 * run's clock has reached them. Parse reads into a list of its own and passes the events to Add
 * only when all lines were good; Add keeps the shared list ordered by time. Both Feed overloads
 * walk that list from next_, and Apply turns one event into the matching input call. Feed belongs
 * before each frame, once, because the mouse button a click presses is let go by the following
 * Feed.
 */
#include "engine/runner/input_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"

namespace eng {
namespace {

// An empty string has to be refused first: strtod would read nothing, leave end on the terminator
// and pass as 0. The end test refuses trailing text such as "1.5s", and isfinite refuses "nan",
// "inf" and an overflow such as "1e999". On failure out may still have been written.
bool ParseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// Values that become floats must fit one: a cast of a larger double is undefined.
bool ParseFloatValue(const std::string& s, double& out) {
    // ParseNumber goes first because it fills out. "1e39" is a finite double but above the float
    // limit of about 3.4e38, so it is refused here.
    return ParseNumber(s, out) && std::fabs(out) <= static_cast<double>(std::numeric_limits<float>::max());
}

// from_chars skips no spaces and takes no plus sign. "1.5" stops at the dot and fails the end
// test; "-1" and "300" do parse and fail the range test, so out may hold a refused id.
bool ParseTouchId(const std::string& s, int& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && out >= 0 && out <= kMaxTouchId;
}

// The match is exact, so "Down" is refused; down keeps its value then.
bool ParseUpDown(const std::string& s, bool& down) {
    if (s == "down") {
        down = true;
        return true;
    }
    if (s == "up") {
        down = false;
        return true;
    }
    return false;
}

}  // namespace

// The search starts at next_, not at the front, so an event whose time has already passed is still
// fed. With times 0, 1, 5 and next_ at 2, adding 0.5 puts it at index 2, and the next Feed applies
// it; at its sorted place before next_ it would never be reached.
void InputScript::Add(InputEvent e) {
    // Keep file order for equal times (stable insertion).
    auto it = std::upper_bound(events_.begin() + static_cast<long>(next_), events_.end(), e.time,
                               [](double t, const InputEvent& ev) { return t < ev.time; });
    events_.insert(it, std::move(e));
}

Result<> InputScript::Parse(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string line;
    int lineNo = 0;
    std::vector<InputEvent> parsed;
    // Holds lineNo by reference, so the message names the line being read at the time of the
    // failure.
    auto fail = [&](const std::string& msg) {
        return Result<>::Fail("line " + std::to_string(lineNo) + ": " + msg);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // The first '#' cuts the line wherever it stands, inside a quoted path or typed text too,
        // so neither can hold one.
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream ls(line);
        std::vector<std::string> w;
        // Splitting on white space also drops the carriage return of files with Windows line ends,
        // which LoadFile reads in binary mode.
        for (std::string t; ls >> t;) w.push_back(t);
        if (w.empty()) continue;
        InputEvent e;
        e.line = lineNo;
        if (!ParseNumber(w[0], e.time) || e.time < 0) return fail("bad time '" + w[0] + "'");
        if (w.size() < 2) return fail("missing event kind");
        const std::string& kind = w[1];
        double a = 0, b = 0, c = 0;
        if (kind == "key") {
            if (w.size() != 4) return fail("expected: <seconds> key <KeyName> down|up");
            auto k = KeyFromName(w[2]);
            if (!k) return fail("unknown key '" + w[2] + "'");
            e.kind = InputEvent::Kind::Key;
            e.key = *k;
            if (!ParseUpDown(w[3], e.down)) return fail("expected down or up, got '" + w[3] + "'");
        } else if (kind == "axis") {
            // The word count is tested before w[3] is touched; the other kinds keep the same
            // order.
            if (w.size() != 4 || !ParseFloatValue(w[3], a))
                return fail("expected: <seconds> axis <AxisName> <value>");
            e.kind = InputEvent::Kind::Axis;
            e.name = w[2];
            e.value = static_cast<float>(a);
        } else if (kind == "button") {
            if (w.size() != 4) return fail("expected: <seconds> button <ButtonName> down|up");
            e.kind = InputEvent::Kind::Button;
            e.name = w[2];
            if (!ParseUpDown(w[3], e.down)) return fail("expected down or up, got '" + w[3] + "'");
        } else if (kind == "touch") {
            if (w.size() != 6 || !ParseFloatValue(w[3], a) || !ParseFloatValue(w[4], b))
                return fail("expected: <seconds> touch <id> <x> <y> began|moved|ended");
            if (!ParseTouchId(w[2], e.touchId))
                return fail("touch id must be a whole number from 0 to " + std::to_string(kMaxTouchId) +
                            ", got '" + w[2] + "'");
            e.kind = InputEvent::Kind::Touch;
            e.vec = {static_cast<float>(a), static_cast<float>(b), 0};
            if (w[5] == "began")
                e.phase = TouchPhase::Began;
            else if (w[5] == "moved")
                e.phase = TouchPhase::Moved;
            else if (w[5] == "ended")
                e.phase = TouchPhase::Ended;
            else
                return fail("expected began, moved or ended, got '" + w[5] + "'");
        } else if (kind == "accel") {
            if (w.size() != 5 || !ParseFloatValue(w[2], a) || !ParseFloatValue(w[3], b) ||
                !ParseFloatValue(w[4], c))
                return fail("expected: <seconds> accel <x> <y> <z>");
            e.kind = InputEvent::Kind::Accel;
            e.vec = {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)};
        } else if (kind == "click") {
            // A path through objects whose names hold spaces ("Dropdown List", "Item 2: 9") is
            // written in double quotes, its words one space apart.
            std::string path;
            for (size_t i = 2; i < w.size(); ++i) path += (i > 2 ? " " : "") + w[i];
            // For "Item 2: 9" in quotes the joined path is 11 characters long and the second quote
            // is at index 10, the last one, so the name is the 9 characters between. A quote in
            // the middle or an empty pair of quotes does not count as quoted.
            const bool quoted = path.size() > 2 && path.front() == '"' && path.back() == '"' &&
                                path.find('"', 1) == path.size() - 1;
            // Without quotes the path must be a single word, and an opening quote that is never
            // properly closed is refused rather than taken as part of a name.
            if (!quoted && (w.size() != 3 || path.front() == '"'))
                return fail("expected: <seconds> click <ObjectPath> (in double quotes if it holds spaces)");
            e.kind = InputEvent::Kind::Click;
            e.name = quoted ? path.substr(1, path.size() - 2) : path;
        } else if (kind == "text") {
            if (w.size() < 3) return fail("expected: <seconds> text <words>");
            e.kind = InputEvent::Kind::Text;
            for (size_t i = 2; i < w.size(); ++i) e.name += (i > 2 ? " " : "") + w[i];
        } else {
            return fail("unknown event kind '" + kind + "'");
        }
        parsed.push_back(std::move(e));
    }
    // Reached only when no line failed, which is what keeps a bad script from leaving half its
    // events behind. Adding in file order lets Add keep that order for equal times.
    for (auto& e : parsed) Add(std::move(e));
    return Result<>::Ok();
}

Result<> InputScript::LoadFile(const std::string& path) {
    auto fail = [&](const std::string& why) { return Result<>::Fail("input script '" + path + "' " + why); };
    std::error_code ec;
    // Tested before opening, since some platforms open a folder as a stream and fail only on
    // reading. With ec the call reports an error there instead of throwing.
    if (std::filesystem::is_directory(path, ec)) return fail("is a folder, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot be opened");
    std::string text;
    char buffer[64 * 1024];
    // The last block is usually shorter than the buffer, which makes read fail although bytes
    // arrived; gcount keeps that block. The size test inside the loop stops a huge file at most
    // one block past the limit.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxInputScriptBytes)
            return fail("is larger than " + std::to_string(kMaxInputScriptBytes >> 20) + " MB");
    }
    if (in.bad()) return fail("cannot be read");
    if (Result<> parsed = Parse(text); !parsed) return FailWith<void>(parsed, path);
    return Result<>::Ok();
}

void InputScript::Feed(double now, World& world) {
    // The release comes before the new events, so a click due in this frame gives up and then
    // down, a fresh press.
    if (releaseMouse_) {
        world.input().QueueMouseButton(0, false);
        releaseMouse_ = false;
    }
    // The small tolerance covers rounding in a summed clock: ten steps of 0.1 add up to just under
    // 1, and an event at 1 must still be due then. next_ moves on before Apply runs, so an event
    // is fed once even if it is skipped with a warning.
    while (next_ < events_.size() && events_[next_].time <= now + 1e-9)
        Apply(events_[next_++], world.input(), &world);
}

// Passes a null world to Apply, so text events are logged and skipped as well as clicks.
void InputScript::Feed(double now, InputState& input) {
    if (releaseMouse_) {
        input.QueueMouseButton(0, false);
        releaseMouse_ = false;
    }
    while (next_ < events_.size() && events_[next_].time <= now + 1e-9)
        Apply(events_[next_++], input, nullptr);
}

void InputScript::Apply(const InputEvent& e, InputState& input, World* world) {
    switch (e.kind) {
        case InputEvent::Kind::Key:
            input.QueueKey(e.key, e.down);
            break;
        case InputEvent::Kind::Axis:
            input.SetAxis(e.name, e.value);
            break;
        case InputEvent::Kind::Button:
            input.QueueButton(e.name, e.down);
            break;
        case InputEvent::Kind::Touch:
            input.QueueTouch(e.touchId, {e.vec.x, e.vec.y}, e.phase);
            break;
        case InputEvent::Kind::Accel:
            input.SetAcceleration(e.vec);
            break;
        case InputEvent::Kind::Click: {
            SceneObject* o = world ? world->FindByPath(e.name) : nullptr;
            // rt stays null when there is no world, no object at the path, an inactive object or
            // parent, or no RectTransform; all of these end in the same warning, and the script
            // goes on.
            RectTransform* rt = o && o->activeInHierarchy() ? o->GetComponent<RectTransform>() : nullptr;
            if (!rt) {
                Log::Warning("input script line " + std::to_string(e.line) +
                             ": click: no shown interface object '" + e.name + "'");
                break;
            }
            // A rect at x 100 with width 40 is pressed at x 120. The position is taken when the
            // event is applied, so it follows the layout of that moment. It is set before the
            // button goes down so that the press belongs to the new place.
            const Rect r = rt->screenRect();
            input.SetMousePosition({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
            input.QueueMouseButton(0, true);
            releaseMouse_ = true;
            break;
        }
        case InputEvent::Kind::Text:
            if (EventSystem* eventSystem = world ? world->FindSubsystem<EventSystem>() : nullptr)
                eventSystem->QueueTextInput(e.name);
            else
                Log::Warning("input script line " + std::to_string(e.line) + ": text: nothing to type into");
            break;
    }
}

}  // namespace eng
