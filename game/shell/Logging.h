#pragma once
// The game's log file: every record of the engine's log, with a time stamp and a level tag, appended
// to "KVR.log" in the data folder after a short header for each run. One listener per process: the
// first Logging to wake keeps the job, later ones (a scene loaded again) remove themselves.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace game {

class Logging : public eng::Component {
public:
    // Past this size the file moves to "KVR.log.1" (replacing the older one) and a new file starts,
    // so that a record logged every frame can never fill the player's storage.
    static constexpr std::uintmax_t kRotateBytes = 5u << 20;

    std::string logFilePath;  // the folder of the file: the data folder
    std::string logFileName = "KVR.log";

    static Logging* InstanceOrNull() { return instance_.get(); }

    // Appends message unchanged (no line feed added) to the listening instance's file; does nothing
    // when no listener is live. Each append opens, writes and closes the file.
    static void WriteToLogFile(std::string_view message);

    // The line written for one record, given the time text.
    static std::string FormatRecord(eng::LogLevel level, std::string_view message, std::string_view time);
    // Current local date and time in the user's locale: short date, a space, long time.
    static std::string LocalDateTime();

    // What the run header names; the app sets the version it was built as.
    static void SetGameVersion(std::string version);
    static void SetDeviceModel(std::string model);
    static std::string DeviceModel();
    static std::string GameVersion();

    void Awake() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V&) {}  // nothing set from scene files

private:
    void StartLogging();
    void WriteRunHeader();
    void HandleLog(const eng::LogRecord& record);

    eng::LogListenerId listener_ = 0;
    static eng::Ref<Logging> instance_;
};

}  // namespace game
