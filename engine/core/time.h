/*
 * Each call looks up World::Current() afresh and reads or writes its TimeState, so nothing is
 * cached and a call with no world throws NullReferenceError.
 */
#pragma once
// Game time of the current world, for game code.
#include "engine/core/world.h"

namespace eng {

class Time {
public:
    static float deltaTime() { return World::Current().time().deltaTime; }
    static float fixedDeltaTime() { return World::Current().time().fixedDeltaTime; }
    // Stored unchecked; FrameBody enters its physics loop only if this is above zero.
    static void SetFixedDeltaTime(float dt) { World::Current().time().fixedDeltaTime = dt; }
    // From 131072 s on, adjacent floats are 1/64 s apart; timeAsDouble() keeps the precision.
    static float time() { return static_cast<float>(World::Current().time().time); }
    static double timeAsDouble() { return World::Current().time().time; }
    static float fixedTime() { return static_cast<float>(World::Current().time().fixedTime); }
    static float timeScale() { return World::Current().time().timeScale; }
    // FrameBody reads the scale once, so a change made mid-frame acts from the next frame.
    static void SetTimeScale(float s) { World::Current().time().timeScale = s > 0 ? s : 0; }  // NaN too
    static float unscaledDeltaTime() { return World::Current().time().unscaledDeltaTime; }
    static float realtimeSinceStartup() {
        return static_cast<float>(World::Current().time().realtimeSinceStartup);
    }
    static long long frameCount() { return World::Current().time().frameCount; }
    // Already false when tasks waiting for the physics step resume.
    static bool inFixedTimeStep() { return World::Current().time().inFixedStep; }
};

}  // namespace eng
