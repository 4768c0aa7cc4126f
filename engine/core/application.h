#pragma once
// The running application as the game sees it: asking it to quit, and the version it was built as.
// Quitting is asked of the current world; the window loop and the headless runner end after the
// frame in which it was asked, so the frame's own work (a log line, a file written) completes.
#include <string>

#include "engine/core/world.h"

namespace eng {

class Application {
public:
    static void Quit();
    static bool isQuitting();
    static bool isQuitting(const World& world);

    static const std::string& version();
    static void SetVersion(std::string version);
};

// The quit request of one world (a subsystem, so a new world starts without one).
class QuitRequest : public Subsystem {
public:
    explicit QuitRequest(World&) {}
    bool requested = false;
};

}  // namespace eng
