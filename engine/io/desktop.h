#pragma once
// Handing a folder or an address to the desktop: its file manager or browser opens it
// (xdg-open), without a shell in between, so no character of the target is ever interpreted.
#include <string>

namespace eng::io {

// Starts the opener and returns at once; false when it could not be started. Targets that could
// be taken for an option of the opener (starting with "-") are refused.
bool OpenInDesktop(const std::string& target);

}  // namespace eng::io
