/*
 * Keeps one hidden window in static members for a whole suite while each test gets its own data
 * folder. OpenWindow must run before a test's SetUp, which skips the test when the window is null
 * and prints the stored error as the reason. Tests borrow the window; CloseWindow deletes it.
 */
#include "tests/support_window/window_suite.h"

#include <cstdlib>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/platform/window.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"

namespace trolleysim_test {

eng::Window* WindowSuiteBase::window_ = nullptr;
std::string WindowSuiteBase::error_;

void WindowSuiteBase::OpenWindow(int width, int height) {
    // The final 0 leaves a driver already set in the environment alone.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    game::SetupGame("test");
    eng::WindowOptions o;
    o.width = width;
    o.height = height;
    o.hidden = true;
    o.vsync = 0;
    CloseWindow();
    eng::Result<std::unique_ptr<eng::Window>> opened = eng::Window::Create(o);
    // Taken before the result is moved from; release() then passes ownership to the static
    // pointer.
    error_ = opened.error();
    window_ = std::move(opened).value_or(nullptr).release();
}

void WindowSuiteBase::CloseWindow() {
    delete window_;
    window_ = nullptr;
}

void WindowSuiteBase::SetUp() {
    if (!window_) GTEST_SKIP() << "no OpenGL context on this machine: " << error_;
    eng::Log::SetEchoMinimum(eng::LogLevel::Warning);
    eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
    UseDataDir(data_.path());
}

void WindowSuiteBase::UseDataDir(const std::filesystem::path& dir) {
    eng::Paths::SetDataDir(dir);
    game::FilePrefs::ReloadForTests();
    game::StatisticSystem::ReloadForTests();
}

void WindowSuiteBase::TearDown() {
    game::FilePrefs::ReloadForTests();
    game::StatisticSystem::ReloadForTests();
}

}  // namespace trolleysim_test
