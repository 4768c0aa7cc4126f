#pragma once
// The engine's log: every record goes, synchronously and in order, to every listener.
// Messages are UTF-8. The game's log file is one listener among others.
// Writing is safe from any thread (records are serialised); listeners run on the writing thread.
#include <functional>
#include <string>
#include <string_view>

namespace eng {

enum class LogLevel { Info, Warning, Error, Assert, Exception };

struct LogRecord {
    LogLevel level;
    std::string message;
    std::string stackTrace;  // empty unless the source knows one
};

using LogListenerId = int;

class Log {
public:
    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    static void Exception(std::string_view message);
    static void Write(LogLevel level, std::string_view message);

    // A listener receives every record written after it was added, before Write returns.
    static LogListenerId AddListener(std::function<void(const LogRecord&)> listener);
    static void RemoveListener(LogListenerId id);

    // Echo of records on stderr (on by default; the headless runner keeps it quiet).
    static void SetEcho(bool on);
    static void SetEchoMinimum(LogLevel level);
};

const char* ToString(LogLevel level);

}  // namespace eng
