#pragma once
// Records every log record written while it is alive, for tests that check what the game logged.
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
    int Count(eng::LogLevel level, std::string_view text) const {
        int n = 0;
        for (auto& r : lines) n += r.level == level && r.message == text;
        return n;
    }
    std::vector<std::string> AtLeast(eng::LogLevel level) const {
        std::vector<std::string> out;
        for (auto& r : lines)
            if (r.level >= level) out.push_back(r.message);
        return out;
    }
    std::vector<eng::LogRecord> lines;

private:
    eng::LogListenerId id_ = 0;
};

}  // namespace trolleysim_test
