/*
 * Reads game.json into one static Config on the first request and answers later requests from
 * memory. A failed read leaves the key empty and still counts as loaded, so the warning appears
 * once and the file is not tried again until ReloadForTests.
 */
#include "game/persistence/GameConfig.h"

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/io/json_file.h"

namespace game {
namespace {

struct Config {
    bool loaded = false;
    std::string statisticsKey;
};

Config& State() {
    static Config c;
    return c;
}

constexpr std::size_t kMaxConfigBytes = 1024 * 1024;

void Load(Config& c) {
    c.loaded = true;
    c.statisticsKey.clear();
    const auto path = eng::Paths::ContentDir() / "game.json";
    eng::io::Result<eng::Json> doc = eng::io::ReadJsonFile(path, kMaxConfigBytes);
    if (!doc) {
        eng::Log::Warning("The game configuration cannot be read: " + doc.error());
        return;
    }
    const eng::Json& j = doc.value();
    auto key = j.is_object() ? j.find("statisticsKey") : j.end();
    if (!j.is_object() || key == j.end() || !key->is_string()) {
        eng::Log::Warning(path.string() + " has no text \"statisticsKey\"");
        return;
    }
    c.statisticsKey = key->get<std::string>();
}

}  // namespace

// The reference points into the static Config, so its text changes if a test reloads.
const std::string& GameConfig::StatisticsKey() {
    Config& c = State();
    if (!c.loaded) Load(c);
    return c.statisticsKey;
}

void GameConfig::ReloadForTests() {
    State() = Config{};
}

}  // namespace game
