/*
 * Hands each log record to stderr and then to the registered listeners, on the calling thread,
 * before the write returns. The per-level helpers funnel into Write, which shares one process-wide
 * state with the listener and echo setters. That state is used only under its mutex, so records
 * from several threads come out one after another. The lock is held during delivery, so a slow
 * listener holds up other threads that log.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace eng {
namespace {

struct Listener {
    LogListenerId id;
    std::function<void(const LogRecord&)> fn;
};

struct LogState {
    std::vector<Listener> listeners;
    LogListenerId nextId = 1;
    bool echo = true;
    LogLevel echoMinimum = LogLevel::Info;
    int depth = 0;  // a listener that logs must not recurse without end
    // The background download and scene load may log too. Recursive: a listener may log.
    std::recursive_mutex mutex;
};

LogState& State() {
    static LogState s;
    return s;
}

// Error, Assert and Exception share the top rank, so an echo minimum of Assert still lets Error
// through.
int Rank(LogLevel l) {
    switch (l) {
        case LogLevel::Info:
            return 0;
        case LogLevel::Warning:
            return 1;
        default:
            return 2;
    }
}

}  // namespace

const char* ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
        case LogLevel::Assert:
            return "assert";
        case LogLevel::Exception:
            return "exception";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // Tested before the increment: five nested writes (depth 0 to 4) are delivered and a sixth is
    // dropped silently.
    if (s.depth > 4) return;
    ++s.depth;
    LogRecord rec{level, std::string(message), {}};
    if (s.echo && Rank(level) >= Rank(s.echoMinimum)) {
        std::fprintf(stderr, "[%s] %s\n", ToString(level), rec.message.c_str());
    }
    // Copy: a listener may add or remove listeners while we deliver.
    std::vector<Listener> snapshot = s.listeners;
    // The snapshot also fixes who hears this record: a listener removed during delivery still gets
    // it, and one added meanwhile does not.
    for (auto& l : snapshot) {
        try {
            l.fn(rec);
        } catch (...) {
            // A failing listener must never take the log (or the caller) down.
        }
    }
    --s.depth;
}

void Log::Info(std::string_view m) {
    Write(LogLevel::Info, m);
}
void Log::Warning(std::string_view m) {
    Write(LogLevel::Warning, m);
}
void Log::Error(std::string_view m) {
    Write(LogLevel::Error, m);
}
void Log::Exception(std::string_view m) {
    Write(LogLevel::Exception, m);
}

LogListenerId Log::AddListener(std::function<void(const LogRecord&)> listener) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    LogListenerId id = s.nextId++;
    s.listeners.push_back({id, std::move(listener)});
    return id;
}

void Log::RemoveListener(LogListenerId id) {
    std::lock_guard lock(State().mutex);
    auto& v = State().listeners;
    std::erase_if(v, [id](const Listener& l) { return l.id == id; });
}

void Log::SetEcho(bool on) {
    std::lock_guard lock(State().mutex);
    State().echo = on;
}
void Log::SetEchoMinimum(LogLevel level) {
    std::lock_guard lock(State().mutex);
    State().echoMinimum = level;
}

}  // namespace eng
