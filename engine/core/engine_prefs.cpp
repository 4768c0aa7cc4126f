#include "engine/core/engine_prefs.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace fs = std::filesystem;

namespace eng {
namespace {

std::optional<Json>& Cache() {
    static std::optional<Json> j;
    return j;
}

fs::path File() { return Paths::DataDir() / "engine-prefs.json"; }

Json& Doc() {
    auto& c = Cache();
    if (!c) {
        c = Json::object();
        std::ifstream in(File(), std::ios::binary);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            Json j = Json::parse(ss.str(), nullptr, false);
            if (j.is_object()) c = std::move(j);
            else Log::Warning("engine-prefs.json is not readable; starting with defaults");
        }
    }
    return *c;
}

void Save() {
    std::error_code ec;
    fs::create_directories(File().parent_path(), ec);
    fs::path tmp = File();
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << Doc().dump(2);
        if (!out) {
            Log::Error("engine preferences could not be written to " + tmp.string());
            return;
        }
    }
    fs::rename(tmp, File(), ec);
    if (ec) Log::Error("engine preferences could not be saved: " + ec.message());
}

}  // namespace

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

bool EnginePrefs::HasKey(std::string_view key) { return Doc().contains(std::string(key)); }

void EnginePrefs::DeleteAll() {
    Doc() = Json::object();
    Save();
}

void EnginePrefs::Reload() { Cache().reset(); }

}  // namespace eng
