#include "engine/runner/input_script.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace eng {
namespace {

bool ParseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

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

void InputScript::Add(InputEvent e) {
    // Keep file order for equal times (stable insertion).
    auto it = std::upper_bound(events_.begin() + static_cast<long>(next_), events_.end(), e.time,
                               [](double t, const InputEvent& ev) { return t < ev.time; });
    events_.insert(it, std::move(e));
}

bool InputScript::Parse(std::string_view text, InputScriptError* error) {
    std::istringstream in{std::string(text)};
    std::string line;
    int lineNo = 0;
    std::vector<InputEvent> parsed;
    auto fail = [&](const std::string& msg) {
        if (error) *error = {lineNo, msg};
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream ls(line);
        std::vector<std::string> w;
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
            if (w.size() != 4 || !ParseNumber(w[3], a))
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
            if (w.size() != 6 || !ParseNumber(w[2], c) || !ParseNumber(w[3], a) || !ParseNumber(w[4], b))
                return fail("expected: <seconds> touch <id> <x> <y> began|moved|ended");
            e.kind = InputEvent::Kind::Touch;
            e.touchId = static_cast<int>(c);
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
            if (w.size() != 5 || !ParseNumber(w[2], a) || !ParseNumber(w[3], b) || !ParseNumber(w[4], c))
                return fail("expected: <seconds> accel <x> <y> <z>");
            e.kind = InputEvent::Kind::Accel;
            e.vec = {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)};
        } else {
            return fail("unknown event kind '" + kind + "'");
        }
        parsed.push_back(std::move(e));
    }
    for (auto& e : parsed) Add(std::move(e));
    return true;
}

bool InputScript::LoadFile(const std::string& path, InputScriptError* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = {0, "cannot open input script '" + path + "'"};
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str(), error);
}

void InputScript::Feed(double now, InputState& input) {
    while (next_ < events_.size() && events_[next_].time <= now + 1e-9) {
        const InputEvent& e = events_[next_++];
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
        }
    }
}

}  // namespace eng
