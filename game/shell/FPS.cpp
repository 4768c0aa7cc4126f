/*
 * Counts the frames of the current world through a hook and publishes their average as a whole
 * number.
 */
#include "game/shell/FPS.h"

#include "engine/core/world.h"
#include "engine/math/math.h"

namespace game {
namespace {
const eng::World* gHooked = nullptr;
}

int FPS::GetFramerate() {
    eng::World* w = eng::World::CurrentOrNull();
    if (w && w != gHooked) {
        gHooked = w;
        w->AddEndOfUpdateHook([w] { FPS::UpdateFPS(w->time().unscaledDeltaTime); });
    }
    return fps;
}

void FPS::UpdateFPS(float realSeconds) {
    ++frameCount;
    timeSinceLastUpdate += realSeconds;
    if (timeSinceLastUpdate >= updateInterval) {
        // For example, 61 frames in 1.02 seconds give 59.8, published as 60 and held until the
        // next interval ends.
        averageFPS = static_cast<float>(frameCount) / timeSinceLastUpdate;
        frameCount = 0;
        timeSinceLastUpdate = 0;
    }
    fps = eng::mathf::RoundToInt(averageFPS);
}

void FPS::Reset() {
    gHooked = nullptr;
    frameCount = 0;
    fps = 0;
    timeSinceLastUpdate = 0;
    updateInterval = 1;
    averageFPS = 0;
}

}  // namespace game
