#include "engine/core/engine_prefs.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/core/file_io.h"
#include "engine/core/json.h"
#include "engine/core/json_parse.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace fs = std::filesystem;

namespace eng {
namespace {

// As many damaged copies as the game keeps of its own stores.
constexpr int kSetAsideCopiesKept = 5;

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
            Result<Json> j = ParseJsonText(ss.str(), /*comments=*/false);
            if (j && j->is_object()) {
                c = std::move(j).value();
            } else {
                // Kept aside rather than overwritten by the next save, so that it can be looked at;
                // numbered like the game's own stores, so an earlier damaged copy is not lost.
                in.close();
                auto bad = io::SetAsideNumbered(File(), kSetAsideCopiesKept);
                if (bad)
                    Log::Warning("engine-prefs.json is not readable; starting with defaults (kept as " +
                                 bad.value().filename().string() + ")");
                else
                    Log::Warning("engine-prefs.json is not readable; starting with defaults (" + bad.error() +
                                 ")");
            }
        }
    }
    return *c;
}

// Through the one crash-safe write: a crash leaves either the old file or the new one.
void Save() {
    std::error_code ec;
    fs::create_directories(File().parent_path(), ec);
    if (auto written = io::WriteFileAtomically(File(), Doc().dump(2)); !written)
        Log::Error("engine preferences could not be saved: " + written.error());
}

}  // namespace

void EnginePrefs::ClearInterruptedWrite() {
    std::error_code ec;
    fs::remove(TemporaryFile(), ec);  // the name earlier versions wrote through
    io::RemoveStaleTemporaryFiles(File());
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
