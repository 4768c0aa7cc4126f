#pragma once
// Shared set-up of the render tests: a hidden window on SDL's off-screen driver (no X needed), a
// fresh world per test, and helpers to read pixels back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/window.h"
#include "engine/render/render.h"
#include "tests/support/log_lines.h"

namespace rt {

// A window per test program: the GL context outlives every world of the suite.
class GlSuite : public ::testing::Test {
protected:
    static constexpr int kWidth = 320, kHeight = 240;

    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        eng::WindowOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.hidden = true;
        o.vsync = 0;
        eng::Result<std::unique_ptr<eng::Window>> opened = eng::Window::Create(o);
        error_ = opened.error();
        window_ = std::move(opened).value_or(nullptr).release();
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
    }
    void SetUp() override {
        if (!window_) GTEST_SKIP() << "no OpenGL 3.3 context on this machine: " << error_;
        eng::QualitySettings::Reset();
        eng::QualitySettings::SetAntiAliasing(0);
        world_ = std::make_unique<eng::World>();
    }
    void TearDown() override {
        world_.reset();
        eng::QualitySettings::Reset();
    }

    eng::World& world() { return *world_; }
    eng::Renderer& renderer() { return world_->GetSubsystem<eng::Renderer>(); }

    // One frame drawn, then the screen as a texture (rows from the bottom).
    std::shared_ptr<eng::Texture2D> FrameAndRead() {
        world_->Frame(1.0f / 60.0f);
        return eng::Screenshot::Read();
    }

    static eng::Window* window_;
    static std::string error_;
    std::unique_ptr<eng::World> world_;
};

inline eng::Window* GlSuite::window_ = nullptr;
inline std::string GlSuite::error_;

inline std::shared_ptr<eng::Material> Flat(eng::Color c) {
    auto m = std::make_shared<eng::Material>(eng::Shader::Standard());
    m->SetColor(c);
    m->SetFloat("_SpecularHighlights", 0);
    m->EnableKeyword("_SPECULARHIGHLIGHTS_OFF");
    m->SetFloat("_GlossyReflections", 0);
    m->EnableKeyword("_GLOSSYREFLECTIONS_OFF");
    return m;
}

inline float Luma(eng::Color32 c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

using LogCapture = trolleysim_test::LogLines;

}  // namespace rt
