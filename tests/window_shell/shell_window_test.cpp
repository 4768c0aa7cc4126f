// The game's whole flow in a real (hidden) window, driven by the window's own mouse and key events
// on the real buttons, with the picture checked at each step: the intro fills the screen, a key
// skips it, the start screen leads to the menu, the city opens from the map chooser, Escape pauses
// (time and sounds stand still), resume, restart, back to the menu, quit.
#include <gtest/gtest.h>
#include "tests/support/temp_dir.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/platform/window.h"
#include "engine/render/render.h"
#include "engine/runner/headless.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/ui.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"
#include "game/shell/PauseMenu.h"
#include "tests/support/succeeded.h"
#include "tests/support_window/window_suite.h"

namespace {

// Feeds SDL events straight to the window and steps a headless run frame by frame, so the real
// buttons and keys react as they would in play. Results are read three ways: the active scene's
// name, the panel names in the run's dump, and the share of pixels in a region of a screenshot
// that pass a colour test. The one test is a single chain: each step starts from the screen, scene
// and pause state the step before left, so steps cannot be reordered or dropped alone.
constexpr int kWidth = 640, kHeight = 360;

struct Region {
    float x0, x1, y0, y1;  // fractions of the picture, y up from the bottom row
};

// The weights add up to 1000, so the result stays within 0 to 255; pure blue gives only 29, which
// is why dark blue panels count as dark.
int Luma(eng::Color32 c) {
    return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
}

class ShellWindow : public trolleysim_test::WindowSuite<kWidth, kHeight> {
protected:
    void SetUp() override {
        WindowSuite::SetUp();
        // A skipped test leaves run_ null; TearDown still runs then, and resetting a null pointer
        // does nothing.
        if (IsSkipped()) return;
        eng::Log::SetEchoMinimum(eng::LogLevel::Error);
        eng::Paths::SetContentDir(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content");
        run_ = std::make_unique<eng::HeadlessRun>();
        // Every frame count below rests on this step: 20 frames make one second of game time.
        run_->SetFrameStep(1.0f / 20);  // fewer frames: the software renderer is slow
    }
    void TearDown() override {
        run_.reset();
        WindowSuite::TearDown();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            window()->PollEvents();
            run_->RunFrames(1);
            window()->Present();
        }
    }
    // The condition is tested before each frame and once more after the last, so a state already
    // reached costs no frame, and one reached on the final frame still counts.
    bool FramesUntil(const std::function<bool()>& done, int most) {
        for (int i = 0; i < most; ++i) {
            if (done()) return true;
            Frames(1);
        }
        return done();
    }
    std::string Scene() { return eng::SceneManager::Of(run_->world()).activeSceneName(); }
    bool Shown(const std::string& panel) {
        const eng::Json dump = run_->Dump();  // kept: the loop reads inside it
        for (const auto& p : dump["shell"]["panels"])
            if (p == panel) return true;
        return false;
    }
    void Key(SDL_Scancode code) {
        // Press and release get a frame each, so the game sees the key held for one frame; a call
        // therefore moves the run on by two frames.
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.keysym.scancode = code;
            window()->HandleEvent(e);
            Frames(1);
        }
    }
    // A click of the window's mouse at the middle of an interface object, as the window reports it.
    void ClickOn(const std::string& path) {
        // A failed assert leaves only this helper, not the test that called it.
        eng::SceneObject* o = run_->world().FindByPath(path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_TRUE(o->activeInHierarchy()) << path;
        const eng::Rect r = o->GetComponent<eng::RectTransform>()->screenRect();
        SDL_Event move{};
        move.type = SDL_MOUSEMOTION;
        move.motion.x = static_cast<int>(r.x + r.width / 2);
        // A middle 90 pixels above the bottom row becomes 360 - 90 = 270 from the top.
        move.motion.y = kHeight - static_cast<int>(r.y + r.height / 2);  // the window counts from the top
        // The pointer has to be over the object before the button goes down; the move shares the
        // frame of the press.
        window()->HandleEvent(move);
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = move.motion.x;
            e.button.y = move.motion.y;
            window()->HandleEvent(e);
            Frames(1);
        }
    }
    std::shared_ptr<eng::Texture2D> Shot() {
        auto shot = eng::Screenshot::Read();
        EXPECT_NE(shot, nullptr);
        return shot;
    }
    // The upper bounds are left out, so 1 never reads past the edge: {0, 1, 0.8f, 1} at 640 x 360
    // covers rows 288 to 359, all 640 columns.
    static double Share(const eng::Texture2D& t, Region r, const std::function<bool(eng::Color32)>& test) {
        int n = 0, all = 0;
        const float w = static_cast<float>(t.width()), h = static_cast<float>(t.height());
        for (int y = static_cast<int>(r.y0 * h); y < static_cast<int>(r.y1 * h); ++y)
            for (int x = static_cast<int>(r.x0 * w); x < static_cast<int>(r.x1 * w); ++x) {
                ++all;
                n += test(t.GetPixel32(x, y)) ? 1 : 0;
            }
        // A region too small to hold a pixel gives 0 instead of a division by zero.
        return all ? static_cast<double>(n) / all : 0.0;
    }

    std::unique_ptr<eng::HeadlessRun> run_;
};

const auto kGrass = [](eng::Color32 c) { return c.g > c.r + 20 && c.g > c.b + 20; };
const auto kPanel = [](eng::Color32 c) { return Luma(c) < 60 && c.b >= c.r; };  // the dark blue-grey panels
// The weakest channel decides, so strong yellow (255, 255, 0) is not bright but near-white is.
const auto kBright = [](eng::Color32 c) { return std::min({c.r, c.g, c.b}) > 200; };

TEST_F(ShellWindow, TheWholeFlowByMouseAndKeys) {
    ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene("Start")));
    // 0.6 s in: the intro must still be playing for the checks that follow.
    Frames(12);
    // The intro fills the screen: the city's grass seen from above.
    auto intro = Shot();
    ASSERT_TRUE(intro);
    EXPECT_GT(Share(*intro, {0, 1, 0, 1}, kGrass), 0.2);
    EXPECT_EQ(run_->Dump()["shell"]["introPlaying"], true);

    Key(SDL_SCANCODE_SPACE);
    ASSERT_TRUE(Shown("StartScreen"));
    Frames(2);
    auto start = Shot();
    EXPECT_LT(Share(*start, {0, 1, 0, 1}, kGrass), 0.05) << "the video is gone";
    EXPECT_GT(Share(*start, {0.1f, 0.9f, 0.55f, 0.7f}, kBright), 0.02) << "the title";

    ClickOn("StartUI/StartScreen/Continue");
    ASSERT_TRUE(FramesUntil([&] { return Scene() == "Menu"; }, 40));
    Frames(20);  // past the fade-in
    ASSERT_TRUE(Shown("Changelog"));
    auto menu = Shot();
    EXPECT_GT(Share(*menu, {0.30f, 0.70f, 0.30f, 0.70f}, kPanel), 0.5)
        << "the changelog window in the middle";
    ClickOn("Menu/Changelog/Close");
    EXPECT_FALSE(Shown("Changelog"));
    Frames(1);
    auto chooser = Shot();
    EXPECT_GT(Share(*chooser, {0.78f, 0.92f, 0.45f, 0.6f}, kPanel), 0.5) << "the map chooser on the right";

    ClickOn("Menu/Home/MapChooser/StartMap");
    // The click has already run two frames, and the loading panel must be up before the scene
    // changes.
    EXPECT_TRUE(Shown("Loading"));
    ASSERT_TRUE(FramesUntil([&] { return Scene() == "NSK"; }, 60));
    Frames(20);
    auto city = Shot();
    EXPECT_GT(Share(*city, {0, 1, 0.8f, 1}, [](eng::Color32 c) { return c.b > c.r + 10 && Luma(c) > 90; }),
              0.3)
        << "the sky over the city";

    // Points into the city as first loaded, so it is not used after Restart.
    auto* pause = run_->world().FindObjectOfType<game::PauseMenu>();
    ASSERT_NE(pause, nullptr);
    Key(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(pause->GameIsPaused);
    int playing = 0;
    for (eng::AudioSource* s : run_->world().FindObjectsOfType<eng::AudioSource>()) playing += s->isPlaying();
    EXPECT_EQ(playing, 0) << "every sound holds while paused";
    // Exact equality is meant: five running frames would add 0.25 s, a paused run adds nothing.
    const double t = run_->time();
    Frames(5);
    EXPECT_EQ(run_->time(), t);
    auto paused = Shot();
    EXPECT_GT(Share(*paused, {0.05f, 0.25f, 0.1f, 0.5f}, kPanel), 0.6) << "the pause menu covers the city";

    ClickOn("PauseMenu/PausePanel/PauseHome/Resume");
    EXPECT_FALSE(pause->GameIsPaused);
    Frames(2);
    EXPECT_GT(run_->time(), t);

    Key(SDL_SCANCODE_ESCAPE);
    ClickOn("PauseMenu/PausePanel/PauseHome/Restart");
    // The scene is called NSK before and after a restart, so its name cannot show the reload. This
    // extra object is not part of the scene's content: once it is gone, the old scene has been
    // replaced.
    run_->world().CreateObject("BeforeRestart");
    ASSERT_TRUE(FramesUntil([&] { return run_->world().FindByPath("BeforeRestart") == nullptr; }, 40));
    EXPECT_EQ(Scene(), "NSK");
    Frames(2);

    Key(SDL_SCANCODE_ESCAPE);
    ClickOn("PauseMenu/PausePanel/PauseHome/ToMenu");
    ASSERT_TRUE(FramesUntil([&] { return Scene() == "Menu"; }, 80));
    Frames(20);
    // Depends on the changelog having been closed on the first visit to the menu.
    EXPECT_FALSE(Shown("Changelog")) << "read once, it stays closed";
    ClickOn("Menu/Home/Quit");
    EXPECT_TRUE(run_->quitRequested());
}

}  // namespace
