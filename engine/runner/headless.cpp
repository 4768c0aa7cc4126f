#include "engine/runner/headless.h"

#include <chrono>
#include <cstdio>

#include "engine/audio/audio_system.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/random.h"
#include "engine/core/state_dump.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_manager.h"

namespace eng {

HeadlessRun::HeadlessRun() : world_(std::make_unique<World>()) {
    SceneManager::Of(*world_);
    // Nobody sees the interface of a run without a window: it lays out but is not painted.
    world_->GetSubsystem<Renderer>().SetOverlaysWithoutScreen(false);
}

HeadlessRun::~HeadlessRun() = default;

Result<> HeadlessRun::LoadScene(const std::string& nameOrPath) {
    return SceneManager::Of(*world_).LoadSceneNow(nameOrPath);
}

Result<> HeadlessRun::LoadInputScript(const std::string& path) {
    return script_.LoadFile(path);
}

void HeadlessRun::OneFrame() {
    // Events due by the start of this frame are seen by this frame.
    script_.Feed(world_->time().runTime, *world_);
    world_->Frame(frameStep_);
}

void HeadlessRun::Run(double seconds) {
    // On the run's clock: game time stands still while paused, but a paused frame still counts its
    // frame step, so a run paused half-way still ends.
    const double end = world_->time().runTime + seconds - 1e-7;
    while (world_->time().runTime < end && !quitRequested()) OneFrame();
}

void HeadlessRun::RunFrames(int n) {
    for (int i = 0; i < n && !quitRequested(); ++i) OneFrame();
}

bool HeadlessRun::quitRequested() const {
    return Application::isQuitting(*world_);
}

Json HeadlessRun::Dump() const {
    return StateDump::Build(*world_);
}

bool HeadlessRun::WriteDump(const std::string& path) const {
    return StateDump::Write(*world_, path);
}

int RunHeadlessFromOptions(const RunOptions& o, const SceneReadyHook& onSceneReady) {
    if (o.quiet) Log::SetEchoMinimum(LogLevel::Warning);
    if (o.seed) Random::Seed(*o.seed);
    // Headless means no sound card is touched (and no screen of ALSA complaints on machines without one).
    AudioSystem::SetDefaultDevice(AudioDevice::Null);
    HeadlessRun run;
    run.SetFixedStep(o.fixedStep);
    run.SetFrameStep(o.frameStep);
    if (!o.inputScript.empty()) {
        if (Result<> script = run.LoadInputScript(o.inputScript); !script) {
            std::fprintf(stderr, "trolleysim: bad input script: %s\n", script.error().c_str());
            return 2;
        }
    }
    const std::string scene = o.scene.empty() ? "Empty" : o.scene;
    if (Result<> loaded = run.LoadScene(scene); !loaded) {
        std::fprintf(stderr, "trolleysim: scene '%s' does not load: %s\n", scene.c_str(),
                     loaded.error().c_str());
        return 3;
    }
    if (onSceneReady) {
        if (Result<> ready = onSceneReady(run.world()); !ready) {
            std::fprintf(stderr, "trolleysim: %s\n", ready.error().c_str());
            return 5;
        }
    }
    const double seconds = o.seconds >= 0 ? o.seconds : 10.0;
    auto t0 = std::chrono::steady_clock::now();
    run.Run(seconds);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!o.dumpState.empty() && !run.WriteDump(o.dumpState)) {
        std::fprintf(stderr, "trolleysim: the state dump could not be written to %s\n", o.dumpState.c_str());
        return 4;
    }
    // Quiet means warnings and errors only: no summary either.
    if (o.quiet) return 0;
    const TimeState& t = run.world().time();
    if (run.quitRequested()) std::printf("trolleysim: the game quit after %.2f s\n", run.time());
    std::printf(
        "trolleysim: scene %s, %.2f s of game time in %lld frames and %lld physics steps, %.2f s wall (%.1fx "
        "real time), %zu objects\n",
        SceneManager::Of(run.world()).activeSceneName().c_str(), t.frameTime, t.frameCount,
        t.physicsStepCount, wall, wall > 0 ? t.frameTime / wall : 0.0, run.world().objectCount());
    return 0;
}

}  // namespace eng
