// The windowed game loop.
#include <cstdio>

#include "engine/runner/options.h"
#include "game/shell/GameSetup.h"

namespace game {

int RunWindowed(const eng::RunOptions& options) {
    (void)options;
    std::fprintf(stderr, "trolleysim: the window is not available in this build; use --headless\n");
    return 5;
}

}  // namespace game
