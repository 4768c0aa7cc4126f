#pragma once
// The set-up of the tests that look at what the game draws: one hidden window on SDL's off-screen
// driver (no X needed) for the whole suite, since a GL context is slow to make on the software
// renderer, and per test the game as the player would start it, with a data folder of its own.
//
//     class StreetWindow : public trolleysim_test::WindowSuite<480, 270> {
//         void SetUp() override {
//             WindowSuite::SetUp();
//             if (IsSkipped()) return;
//             ...
//
// Without a usable GL context every test of the suite is skipped, saying why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace eng {
class Window;
}

namespace trolleysim_test {

class WindowSuiteBase : public ::testing::Test {
public:
    // The suite's window (nullptr when none could be opened, with the reason in windowError()).
    static eng::Window* window() { return window_; }
    static const std::string& windowError() { return error_; }

    // Opens the suite's window of that size, once: the game's set-up (content, languages, the
    // templates) is made first, as the app does.
    static void OpenWindow(int width, int height);
    static void CloseWindow();

protected:
    // Skips without a window; otherwise: warnings and errors only in the log, no sound card, the
    // data folder dataDir(), preferences and statistics read afresh from it.
    void SetUp() override;
    // Forgets what the test left in preferences and statistics.
    void TearDown() override;

    const std::filesystem::path& dataDir() const { return data_.path(); }
    // Moves the player's data to `dir` instead: preferences and statistics read afresh from there.
    static void UseDataDir(const std::filesystem::path& dir);

private:
    static eng::Window* window_;
    static std::string error_;
    TempDir data_;
};

// A suite whose window is kWidth x kHeight.
template <int Width, int Height>
class WindowSuite : public WindowSuiteBase {
public:
    static constexpr int kWidth = Width, kHeight = Height;
    static void SetUpTestSuite() { OpenWindow(kWidth, kHeight); }
    static void TearDownTestSuite() { CloseWindow(); }
};

}  // namespace trolleysim_test
