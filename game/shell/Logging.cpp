/*
 * Appends every log record the engine reports to a text file in the data directory. One Logging
 * object at a time holds instance_, survives scene loads and listens; its records pass through
 * HandleLog and FormatRecord to WriteToLogFile, which finds the file through instance_. The first
 * listener in a process writes a header with time, device and version.
 */
#include "game/shell/Logging.h"

#include <sys/utsname.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <locale>
#include <set>
#include <sstream>
#include <system_error>

#include "engine/core/paths.h"
#include "engine/core/world.h"

namespace fs = std::filesystem;

namespace game {
namespace {

// The static is made on first use, so the setter works however early it is called.
std::string& VersionOverride() {
    static std::string v;
    return v;
}
std::string& ModelOverride() {
    static std::string m;
    return m;
}

// Files that got their run header in this process: a listener that takes over later writes none.
std::set<std::string>& HeadedFiles() {
    static std::set<std::string> s;
    return s;
}

// A file that is missing or unreadable gives an empty string, which DeviceModel takes as unknown.
std::string ReadFirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

const std::locale& UserLocale() {
    // Built once and kept, so a later change of the environment has no effect on the log's dates.
    static const std::locale loc = [] {
        try {
            return std::locale("");
        } catch (const std::exception&) {
            // An unknown LANG must not cost us the log.
            return std::locale::classic();
        }
    }();
    return loc;
}

}  // namespace

eng::Ref<Logging> Logging::instance_;

void Logging::SetGameVersion(std::string version) {
    VersionOverride() = std::move(version);
}
void Logging::SetDeviceModel(std::string model) {
    ModelOverride() = std::move(model);
}

std::string Logging::GameVersion() {
    // An empty override counts as not set, and the version built into the program is used.
    if (!VersionOverride().empty()) return VersionOverride();
#ifdef TROLLEYSIM_VERSION
    return TROLLEYSIM_VERSION;
#else
    return "unknown";
#endif
}

std::string Logging::DeviceModel() {
    if (!ModelOverride().empty()) return ModelOverride();
    std::string vendor = ReadFirstLine("/sys/devices/virtual/dmi/id/sys_vendor");
    std::string product = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name");
    // A vendor without a product is not used; the system name and machine type stand in, such as
    // "Linux x86_64".
    if (!product.empty()) return vendor.empty() ? product : vendor + " " + product;
    utsname u{};
    if (uname(&u) == 0) return std::string(u.sysname) + " " + u.machine;
    return "unknown";
}

std::string Logging::LocalDateTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ostringstream out;
    out.imbue(UserLocale());
    out << std::put_time(&local, "%x %X");
    return out.str();
}

std::string Logging::FormatRecord(eng::LogLevel level, std::string_view message, std::string_view time) {
    // Stays null for a level outside the cases, and the message is then written without time or
    // tag. A warning "low" at "10:00" becomes "[10:00][WARNING] low".
    const char* tag = nullptr;
    switch (level) {
        case eng::LogLevel::Error:
            tag = "][ERROR] ";
            break;
        case eng::LogLevel::Assert:
            tag = "][ASSERT] ";
            break;
        case eng::LogLevel::Warning:
            tag = "][WARNING] ";
            break;
        case eng::LogLevel::Info:
            tag = "][LOG] ";
            break;
        case eng::LogLevel::Exception:
            tag = "][EXCEPTION] ";
            break;
    }
    std::string line;
    if (tag) {
        // The longest tag has 13 characters; with the opening bracket and the line end that is 15,
        // so 16 spares a second allocation.
        line.reserve(time.size() + message.size() + 16);
        line += '[';
        line += time;
        line += tag;
    }
    line += message;
    line += '\n';
    return line;
}

void Logging::WriteToLogFile(std::string_view message) {
    Logging* self = instance_.get();
    if (!self) return;
    const fs::path file = fs::path(self->logFilePath) / self->logFileName;
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // Checked before writing, so a file passes the limit only when one message alone is longer or
    // the rename fails. A missing file sets ec and skips this.
    if (!ec && size > 0 && size + message.size() > kRotateBytes) {
        fs::path old = file;
        old += ".1";
        // Replaces an earlier ".1", so one old file is kept at most.
        fs::rename(file, old, ec);
    }
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(message.data(), static_cast<std::streamsize>(message.size()));
    // Closed before the test, since a failed flush shows only then. Opening and closing for each
    // message also hands every line to the system at once.
    out.close();
    if (!out) {
        // Reporting through the log would come straight back here; say it once where a developer looks.
        static bool told = false;
        if (!told) std::fprintf(stderr, "cannot append to %s\n", file.string().c_str());
        told = true;
    }
}

void Logging::Awake() {
    StartLogging();
}

void Logging::StartLogging() {
    logFilePath = eng::Paths::DataDir().string();
    std::error_code ec;
    fs::create_directories(logFilePath, ec);
    // A second Logging object removes itself before it adds a listener; otherwise each record
    // would be written twice.
    if (Logging* current = instance_.get(); current && current != this) {
        world().Destroy(&gameObject());
        return;
    }
    // Must come before the header, because WriteToLogFile drops everything while there is no
    // instance.
    instance_ = this;
    world().MarkSurviveLoad(&gameObject());
    WriteRunHeader();
    eng::Ref<Logging> self(this);
    listener_ = eng::Log::AddListener([self](const eng::LogRecord& r) {
        if (Logging* l = self.get()) l->HandleLog(r);
    });
}

void Logging::WriteRunHeader() {
    const std::string file = (fs::path(logFilePath) / logFileName).string();
    // insert reports false for a path already in the set, and the header is skipped.
    if (!HeadedFiles().insert(file).second) return;
    WriteToLogFile("\n");
    WriteToLogFile("Логирование началось: " + LocalDateTime() + "\n");
    WriteToLogFile("Модель устройства: " + DeviceModel() + "\n");
    WriteToLogFile("Версия игры: " + GameVersion() + "\n");
    WriteToLogFile("\n");
}

void Logging::HandleLog(const eng::LogRecord& record) {
    // The stack trace stays out of the file.
    WriteToLogFile(FormatRecord(record.level, record.message, LocalDateTime()));
}

void Logging::OnDestroy() {
    // Zero means no listener is registered, as with a duplicate that left StartLogging early.
    if (listener_ != 0) eng::Log::RemoveListener(listener_);
    listener_ = 0;
}

}  // namespace game
