// Builds without the renderer: the interface lays out and hit-tests, and draws only through a
// painter installed by hand (UiSystem::SetPainter).
#include "engine/ui/ui_system.h"

namespace eng::detail {
bool ConnectUiToRenderer(UiSystem&, World&) {
    return false;
}
}  // namespace eng::detail
