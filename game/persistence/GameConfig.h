#pragma once
// The game's own configuration, shipped as "game.json" in the content folder and read once on first
// use. Values that are part of a build but should not live in the code (the statistics key) are
// kept here. A missing or unreadable file is logged once; each value then reads as absent.
#include <string>

namespace game {

class GameConfig {
public:
    GameConfig() = delete;

    // The text whose bytes key the statistics file's cipher ("statisticsKey"); empty when absent.
    static const std::string& StatisticsKey();

    // Test hook: forget what was read so that the next call reads the content folder of that
    // moment again. Only tests call this.
    static void ReloadForTests();
};

}  // namespace game
