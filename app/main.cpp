// The game executable: parses the options, sets up the game and runs it headless or in a window.
#include <cstdio>
#include <string>
#include <vector>

#include "app/windowed.h"
#include "engine/core/paths.h"
#include "engine/runner/headless.h"
#include "engine/runner/options.h"
#include "game/persistence/DataFolder.h"
#include "game/persistence/SaveLoadManager.h"
#include "game/shell/GameSetup.h"
#include "game/shell/StartUp.h"

#ifndef TROLLEYSIM_VERSION
#define TROLLEYSIM_VERSION "0.0.0"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    eng::Result<eng::RunOptions> options = eng::ParseRunOptions(args);
    if (!options) {
        std::fprintf(stderr, "trolleysim: %s\n", options.error().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(eng::RunOptionsHelp(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("trolleysim %s\n", TROLLEYSIM_VERSION);
        return 0;
    }
    if (!options->dataDir.empty()) eng::Paths::SetDataDir(options->dataDir);
    if (!options->contentDir.empty()) eng::Paths::SetContentDir(options->contentDir);

    game::ClearInterruptedWrites();
    game::SetupGame(TROLLEYSIM_VERSION);
    // A file to open (the desktop's "open with"): the start scene imports it instead of the intro.
    if (!options->files.empty()) {
        game::SetLaunchFile(options->files.front());
        if (options->scene.empty()) options->scene = "Start";
    }
    if (options->headless) {
        if (options->loadSave.empty()) return eng::RunHeadlessFromOptions(*options);
        return eng::RunHeadlessFromOptions(
            *options, [&](eng::World& world) { return game::LoadSaveAtStart(world, options->loadSave); });
    }
    return app::RunWindowed(*options);
}
