#pragma once
#include "engine/runner/options.h"

namespace app {
// The windowed game; returns the process exit code.
int RunWindowed(const eng::RunOptions& options);
}  // namespace app
