// Each graphics choice of the settings changes what a frame draws: the test street rendered in a
// hidden window at the lowest and the highest preset and with each single option changed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/platform/window.h"
#include "engine/render/render.h"
#include "engine/scene/scene_manager.h"
#include "game/persistence/FilePrefs.h"
#include "game/shell/GameSetup.h"
#include "tests/support/temp_dir.h"

using eng::QualitySettings;

namespace {

class GraphicsFrame : public ::testing::Test {
protected:
    static constexpr int kWidth = 480, kHeight = 270;

    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        game::SetupGame("test");
        eng::WindowOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.hidden = true;
        o.vsync = 0;
        window_ = eng::Window::Create(o, &error_).release();
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
    }
    void SetUp() override {
        if (!window_) GTEST_SKIP() << "no OpenGL context on this machine: " << error_;
        eng::Log::SetEchoMinimum(eng::LogLevel::Warning);
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        eng::Paths::SetDataDir(dir_.path());
        game::FilePrefs::ReloadForTests();
        QualitySettings::Reset();
        world_ = std::make_unique<eng::World>();
        std::string error;
        ASSERT_TRUE(eng::SceneManager::Of(*world_).LoadSceneNow("TestStreet", &error)) << error;
        for (int i = 0; i < 60; ++i) world_->Frame(1.0f / 60.0f);  // past the fade-in
    }
    void TearDown() override {
        world_.reset();
        QualitySettings::Reset();
        game::FilePrefs::ReloadForTests();
    }
    struct Frame {
        std::shared_ptr<eng::Texture2D> shot;
        int drawCalls = 0;
    };
    Frame Draw() {
        world_->Frame(1.0f / 60.0f);
        world_->Frame(1.0f / 60.0f);
        return {eng::Screenshot::Read(), eng::Renderer::Current().stats().drawCalls};
    }
    // Share of pixels whose colour moved by more than a little.
    static double Changed(const eng::Texture2D& a, const eng::Texture2D& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                eng::Color32 p = a.GetPixel32(x, y), q = b.GetPixel32(x, y);
                n += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24;
            }
        return static_cast<double>(n) / (a.width() * a.height());
    }

    static eng::Window* window_;
    static std::string error_;
    trolleysim_test::TempDir dir_;
    std::unique_ptr<eng::World> world_;
};

eng::Window* GraphicsFrame::window_ = nullptr;
std::string GraphicsFrame::error_;

}  // namespace

TEST_F(GraphicsFrame, EachOptionChangesTheFrame) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool fewerDrawCalls;  // the option removes a pass
    };
    const Case cases[] = {
        {"no shadows", [] { QualitySettings::SetShadows(eng::ShadowQuality::Disable); }, true},
        {"hard shadows only", [] { QualitySettings::SetShadows(eng::ShadowQuality::HardOnly); }, false},
        {"low shadow resolution", [] { QualitySettings::SetShadowResolution(eng::ShadowResolution::Low); },
         false},
        {"render scale 25 %", [] { QualitySettings::SetRenderScale(0.25f); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QualitySettings::Reset();
        Frame before = Draw();
        ASSERT_NE(before.shot, nullptr);
        c.change();
        Frame after = Draw();
        ASSERT_NE(after.shot, nullptr);
        EXPECT_GT(Changed(*before.shot, *after.shot), 0.002);
        if (c.fewerDrawCalls) {
            EXPECT_LT(after.drawCalls, before.drawCalls);
        }
    }
}

TEST_F(GraphicsFrame, TheLowestPresetDrawsLessThanTheHighest) {
    QualitySettings::SetQualityLevel(5);
    const Frame high = Draw();
    QualitySettings::SetQualityLevel(0);
    const Frame low = Draw();
    EXPECT_LT(low.drawCalls, high.drawCalls);
    EXPECT_GT(Changed(*low.shot, *high.shot), 0.002);
}
