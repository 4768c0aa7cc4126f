#include "engine/core/state_dump.h"

#include <filesystem>
#include <fstream>
#include <map>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace eng {
namespace {
std::vector<std::pair<std::string, StateDump::Section>>& Sections() {
    static std::vector<std::pair<std::string, StateDump::Section>> s;
    return s;
}
}  // namespace

void StateDump::AddSection(const std::string& name, Section section) {
    for (auto& [n, s] : Sections())
        if (n == name) {
            s = std::move(section);
            return;
        }
    Sections().emplace_back(name, std::move(section));
}

void StateDump::ClearSections() {
    Sections().clear();
}

Json StateDump::Build(World& world) {
    Json doc = Json::object();
    doc["time"] = world.time().frameTime;
    doc["frames"] = world.time().frameCount;
    doc["physicsSteps"] = world.time().physicsStepCount;
    for (auto& [name, section] : Sections()) {
        Json part = Json::array();
        world.Guard(nullptr, "state dump", [&] { part = section(world); });
        doc[name] = std::move(part);
    }
    return doc;
}

bool StateDump::Write(World& world, const std::string& path) {
    namespace fs = std::filesystem;
    std::string text = Build(world).dump(2);
    fs::path target(path);
    fs::path tmp = target;
    tmp += ".tmp";
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text << '\n';
        out.flush();
        if (!out) {
            Log::Error("state dump could not be written to " + tmp.string());
            return false;
        }
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        Log::Error("state dump could not be moved to " + target.string() + ": " + ec.message());
        return false;
    }
    return true;
}

}  // namespace eng
