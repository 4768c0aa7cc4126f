#pragma once
// Records every log record written while it is alive, for tests that check what the game logged.
// The one recorder of the tests: every program may include it.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"

namespace trolleysim_test {

class LogLines {
public:
    LogLines() {
        id_ = eng::Log::AddListener([this](const eng::LogRecord& r) { lines.push_back(r); });
    }
    ~LogLines() { eng::Log::RemoveListener(id_); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // Records of the level whose message is exactly `text`.
    int Count(eng::LogLevel level, std::string_view text) const {
        int n = 0;
        for (auto& r : lines) n += r.level == level && r.message == text;
        return n;
    }
    // Records of the level whose message holds `part` (every record of the level for "").
    int CountContaining(eng::LogLevel level, std::string_view part = "") const {
        int n = 0;
        for (auto& r : lines) n += r.level == level && r.message.find(part) != std::string::npos;
        return n;
    }
    int CountStartingWith(eng::LogLevel level, std::string_view prefix) const {
        int n = 0;
        for (auto& r : lines) n += r.level == level && r.message.rfind(prefix, 0) == 0;
        return n;
    }
    // The messages of exactly that level, in order.
    std::vector<std::string> Messages(eng::LogLevel level) const {
        std::vector<std::string> out;
        for (auto& r : lines)
            if (r.level == level) out.push_back(r.message);
        return out;
    }
    // The messages of that level and above, in order.
    std::vector<std::string> AtLeast(eng::LogLevel level) const {
        std::vector<std::string> out;
        for (auto& r : lines)
            if (r.level >= level) out.push_back(r.message);
        return out;
    }
    // The messages of errors and exception records, in order.
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (auto& r : lines)
            if (r.level == eng::LogLevel::Error || r.level == eng::LogLevel::Exception)
                out.push_back(r.message);
        return out;
    }
    void Clear() { lines.clear(); }

    std::vector<eng::LogRecord> lines;

private:
    eng::LogListenerId id_ = 0;
};

}  // namespace trolleysim_test
