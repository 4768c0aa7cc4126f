#pragma once
// A headless run: a world, a scene, timed input, as fast as the CPU allows. The app's --headless
// mode and the scene-level tests both use it, so they run exactly the same code.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/json.h"
#include "engine/core/result.h"
#include "engine/core/world.h"
#include "engine/runner/input_script.h"
#include "engine/runner/options.h"

namespace eng {

class HeadlessRun {
public:
    HeadlessRun();
    ~HeadlessRun();

    World& world() { return *world_; }
    InputScript& input() { return script_; }

    void SetFixedStep(float seconds) { world_->time().fixedDeltaTime = seconds; }
    void SetFrameStep(float seconds) { frameStep_ = seconds; }
    float frameStep() const { return frameStep_; }

    // Loads a scene by list name or file path; a failure says why.
    Result<> LoadScene(const std::string& nameOrPath);
    // A failure names the file and the first line it rejects ("<path>: line <n>: <why>").
    Result<> LoadInputScript(const std::string& path);

    // Runs frames until `seconds` more of the run's clock have passed (game time; a frame in which
    // game time stands still, paused, counts as one frame step), feeding the input script. Ends
    // early when the game quits.
    void Run(double seconds);
    // Runs n frames (fewer when the game quits).
    void RunFrames(int n);
    // The game asked to quit (a quit button); no more frames run.
    bool quitRequested() const;
    double time() const { return world_->time().frameTime; }
    // The clock input scripts count on: game time, and the frame step of every paused frame.
    double runTime() const { return world_->time().runTime; }

    Json Dump() const;
    bool WriteDump(const std::string& path) const;

private:
    void OneFrame();
    std::unique_ptr<World> world_;
    InputScript script_;
    float frameStep_ = 1.0f / 60.0f;
};

// Runs once the first scene has loaded, before its first frame (the game loads a save there);
// a failure ends the run with a non-zero exit code and its message.
using SceneReadyHook = std::function<Result<>(World& world)>;

// The whole --headless mode: returns the process exit code.
int RunHeadlessFromOptions(const RunOptions& options, const SceneReadyHook& onSceneReady = {});

}  // namespace eng
