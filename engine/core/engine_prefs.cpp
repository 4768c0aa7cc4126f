#include "engine/core/engine_prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/core/json.h"
#include "engine/core/json_parse.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace fs = std::filesystem;

namespace eng {
namespace {

std::optional<Json>& Cache() {
    static std::optional<Json> j;
    return j;
}

fs::path File() {
    return Paths::DataDir() / "engine-prefs.json";
}

fs::path TemporaryFile() {
    fs::path tmp = File();
    tmp += ".tmp";
    return tmp;
}

Json& Doc() {
    auto& c = Cache();
    if (!c) {
        c = Json::object();
        std::ifstream in(File(), std::ios::binary);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            Json j;
            std::string error;
            if (ParseJsonText(ss.str(), j, error, /*comments=*/false) && j.is_object()) {
                c = std::move(j);
            } else {
                // Kept aside rather than overwritten by the next save, so that it can be looked at.
                in.close();
                fs::path bad = File();
                bad += ".bad";
                std::error_code ec;
                fs::rename(File(), bad, ec);
                Log::Warning("engine-prefs.json is not readable; starting with defaults (kept as " +
                             bad.filename().string() + ")");
            }
        }
    }
    return *c;
}

// Durably: a temporary file in the same folder, synced, renamed over the old one, folder synced.
// A crash then leaves either the old file or the new one, never a torn or empty one.
void Save() {
    std::error_code ec;
    fs::path dir = File().parent_path();
    fs::create_directories(dir, ec);
    fs::path tmp = TemporaryFile();
    std::string text = Doc().dump(2);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    if (ok) ok = ::fsync(fd) == 0;
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) {
        Log::Error("engine preferences could not be written to " + tmp.string());
        fs::remove(tmp, ec);
        return;
    }
    fs::rename(tmp, File(), ec);
    if (ec) {
        Log::Error("engine preferences could not be saved: " + ec.message());
        return;
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace

void EnginePrefs::ClearInterruptedWrite() {
    std::error_code ec;
    fs::remove(TemporaryFile(), ec);
}

int EnginePrefs::GetInt(std::string_view key, int def) {
    auto& d = Doc();
    auto it = d.find(std::string(key));
    return (it != d.end() && it->is_number_integer()) ? it->get<int>() : def;
}

void EnginePrefs::SetInt(std::string_view key, int v) {
    Doc()[std::string(key)] = v;
    Save();
}

std::string EnginePrefs::GetString(std::string_view key, std::string_view def) {
    auto& d = Doc();
    auto it = d.find(std::string(key));
    return (it != d.end() && it->is_string()) ? it->get<std::string>() : std::string(def);
}

void EnginePrefs::SetString(std::string_view key, std::string_view v) {
    Doc()[std::string(key)] = std::string(v);
    Save();
}

bool EnginePrefs::HasKey(std::string_view key) {
    return Doc().contains(std::string(key));
}

void EnginePrefs::DeleteAll() {
    Doc() = Json::object();
    Save();
}

void EnginePrefs::Reload() {
    Cache().reset();
}

}  // namespace eng
