/*
 * Builds one JSON document from the world's clocks and from callbacks registered by name, and
 * writes it to disk. Registration fills a list shared by the whole process, so sections must be
 * added before the dump is built.
 */
#include "engine/core/state_dump.h"

#include <filesystem>
#include <map>

#include "engine/core/file_io.h"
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
    // A known name keeps its place and only its callback is swapped, so no section runs twice.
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
        // Set before the guarded call, so a section that throws there still appears, as an empty
        // array.
        Json part = Json::array();
        world.Guard(nullptr, "state dump", [&] { part = section(world); });
        // A section named like a clock field, such as "time", would replace that field.
        doc[name] = std::move(part);
    }
    return doc;
}

bool StateDump::Write(World& world, const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    std::error_code ec;
    // Passing ec keeps this from throwing; success is judged by the write alone.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // The crash-safe write: a reader never sees half a dump, and a failed write leaves no
    // temporary file beside the target.
    const std::string text = Build(world).dump(2) + '\n';
    if (auto written = io::WriteFileAtomically(target, text); !written) {
        Log::Error("state dump could not be written to " + target.string() + ": " + written.error());
        return false;
    }
    return true;
}

}  // namespace eng
