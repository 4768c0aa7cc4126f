// The windowed game: one window, the real renderer and sound, the same frame loop as headless.
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/windowed.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/state_dump.h"
#include "engine/platform/window.h"
#include "engine/render/gpu_context.h"
#include "engine/render/render.h"
#include "engine/runner/input_script.h"
#include "engine/runner/options.h"
#include "engine/scene/scene_manager.h"
#include "game/persistence/SaveLoadManager.h"
#include "game/settings/QualitySettingsMenu.h"
#include "game/shell/GameSetup.h"

namespace app {

int RunWindowed(const eng::RunOptions& o) {
    if (o.quiet) eng::Log::SetEchoMinimum(eng::LogLevel::Warning);
    if (o.seed) eng::Random::Seed(*o.seed);
    eng::WindowOptions wo;
    wo.width = o.width;
    wo.height = o.height;
    wo.fullscreen = o.fullscreen;
    std::string error;
    // The map is read and parsed while the window and its GL context are made.
    const std::string scene = o.scene.empty() ? game::DefaultStartScene() : o.scene;
    eng::SceneManager::Prefetch(scene);
    eng::Result<std::unique_ptr<eng::Window>> opened = eng::Window::Create(wo);
    if (!opened) {
        std::fprintf(stderr, "trolleysim: no window could be opened (%s); try --headless\n",
                     opened.error().c_str());
        return 5;
    }
    std::unique_ptr<eng::Window> window = std::move(opened).value();
    // The first start picks a level the device can draw at a playable rate; later starts keep the
    // level the player left (the graphics menu's choice).
    const eng::gpu::DeviceInfo& gpu = eng::gpu::info();
    const int level = eng::QualitySettings::StartWithDeviceLevel(
        eng::QualitySettings::LevelForDevice(gpu.vendor, gpu.renderer, gpu.maxTextureSize, gpu.maxSamples));
    eng::Log::Info("graphics: " + gpu.renderer + ", quality level \"" +
                   eng::QualitySettings::names()[static_cast<size_t>(level)] + "\"");
    // The player's single choices of the graphics menu hold from the first frame of a later start.
    game::QualitySettingsMenu::ApplyStored();
    eng::World world;
    world.time().fixedDeltaTime = o.fixedStep;
    eng::SceneManager& scenes = eng::SceneManager::Of(world);
    if (eng::Result<> loaded = scenes.LoadSceneNow(scene); !loaded) {
        std::fprintf(stderr, "trolleysim: scene '%s' does not load: %s\n", scene.c_str(),
                     loaded.error().c_str());
        return 3;
    }
    // A save that cannot be loaded leaves the map as it is: the player still gets to play.
    if (!o.loadSave.empty()) {
        eng::io::Status loaded = game::LoadSaveAtStart(world, o.loadSave);
        if (!loaded)
            std::fprintf(stderr, "trolleysim: %s; the map opens without it\n", loaded.error().c_str());
    }
    eng::InputScript script;
    if (!o.inputScript.empty()) {
        if (eng::Result<> loaded = script.LoadFile(o.inputScript); !loaded) {
            std::fprintf(stderr, "trolleysim: bad input script: %s\n", loaded.error().c_str());
            return 2;
        }
    }

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    for (int frame = 1; window->PollEvents(); ++frame) {
        auto now = Clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        // A script drives the window like the headless runner: events on the run's clock.
        script.Feed(world.time().runTime, world);
        // Screenshots of a given frame count must not depend on how slow the machine is.
        world.Frame(o.frames > 0 ? 1.0f / 60.0f : dt);
        if (eng::Application::isQuitting(world)) break;  // a quit button: the frame's work is done
        if (o.frames > 0 && frame >= o.frames) {
            eng::Result<> shot =
                o.screenshot.empty() ? eng::Result<>::Ok() : eng::Screenshot::Capture(o.screenshot);
            if (!shot) {
                std::fprintf(stderr, "trolleysim: screenshot failed: %s\n", shot.error().c_str());
                return 4;
            }
            break;
        }
        // Shown as soon as it is drawn. Handing the present to the next frame (so that a software
        // rasteriser shades this one while the next update runs) measured no faster on two cores
        // or on all of them (bench_nsk_presets, NskPresent), and it showed each frame an update late.
        window->Present();
        // Without vertical sync, do not spin faster than the display needs.
        int target = eng::QualitySettings::targetFrameRate();
        if (target > 0) {
            auto budget = std::chrono::duration<double>(1.0 / target);
            auto spent = Clock::now() - now;
            if (spent < budget) std::this_thread::sleep_for(budget - spent);
        }
    }
    // However the window ended (closed, a quit button, the frame count), the state at quit.
    if (!o.dumpState.empty() && !eng::StateDump::Write(world, o.dumpState)) {
        std::fprintf(stderr, "trolleysim: the state dump could not be written to %s\n", o.dumpState.c_str());
        return 4;
    }
    return 0;
}

}  // namespace app
