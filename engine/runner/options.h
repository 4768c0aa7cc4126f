#pragma once
// Command-line options of the game executable.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.h"

namespace eng {

struct RunOptions {
    bool headless = false;
    bool help = false;
    bool version = false;
    std::string scene;            // a scene name from the scene list, or a scene file
    double seconds = -1;          // game time to run headless; < 0: until quit (window) / 10 s headless
    float fixedStep = 0.02f;      // physics step in seconds
    float frameStep = 1.0f / 60;  // headless frame time in seconds of game time
    std::string inputScript;
    std::string loadSave;  // a save of the first scene to load as it opens (the game says what that is)
    std::string dumpState;
    std::string dataDir;
    std::string contentDir;
    std::optional<unsigned long long> seed;
    std::string screenshot;  // window: write a PNG after `frames` frames and exit
    int frames = -1;
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool quiet = false;
    std::vector<std::string> files;  // files given to open (livery packs opened with the game)
};

// The shortest physics step and headless frame time: a step that rounds to zero as a float would
// never advance the game.
constexpr double kMinStepSeconds = 0.0001;
constexpr double kMaxStepSeconds = 1.0;

// Parses argv; a bad argument fails with a message for the user. Numbers that do not fit their
// option (a seed beyond 64 bits, more frames than an int holds) are errors, never clamped or wrapped.
Result<RunOptions> ParseRunOptions(const std::vector<std::string>& args);
const char* RunOptionsHelp();

}  // namespace eng
