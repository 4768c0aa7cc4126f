#pragma once
// The frame rate, counted on real time: every rendered frame adds one, and once a second of real
// time has gone by the average over it is published. It keeps counting while the game is paused.
namespace game {

class FPS {
public:
    static inline int frameCount = 0;
    static inline int fps = 0;
    static inline float timeSinceLastUpdate = 0;
    static inline float updateInterval = 1;
    static inline float averageFPS = 0;

    // The last published rate. The first call hooks the counter into the frame loop of the running
    // world (after every component's frame update), once per world.
    static int GetFramerate();
    // One frame of `realSeconds`; the frame loop calls it through the hook.
    static void UpdateFPS(float realSeconds);
    // Back to the start, as in a new process; the next GetFramerate hooks into its world again
    // (tests, which make a world each).
    static void Reset();
};

}  // namespace game
