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
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_manager.h"
#include "game/persistence/FilePrefs.h"
#include "game/shell/GameSetup.h"
#include "tests/support/succeeded.h"
#include "tests/support_window/window_suite.h"

using eng::QualitySettings;

namespace {

class GraphicsFrame : public trolleysim_test::WindowSuite<480, 270> {
protected:
    void SetUp() override {
        WindowSuite::SetUp();
        if (IsSkipped()) return;
        QualitySettings::Reset();
        world_ = std::make_unique<eng::World>();
        ASSERT_TRUE(trolleysim_test::Succeeded(eng::SceneManager::Of(*world_).LoadSceneNow("TestStreet")));
        for (int i = 0; i < 60; ++i) world_->Frame(1.0f / 60.0f);  // past the fade-in
        HangBoardBeforeTheCamera();
    }
    // The street's own look is mostly plain colours; a poster with fine print close to the view is
    // where the texture resolution shows, as on a bus's livery or a stop's sign seen near.
    void HangBoardBeforeTheCamera() {
        eng::Camera* view = nullptr;
        for (eng::Camera* c : world_->FindObjectsOfType<eng::Camera>())
            if (c->enabled() && !c->targetTexture) view = c;
        ASSERT_NE(view, nullptr);
        auto print = std::make_shared<eng::Texture2D>(256, 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                print->SetPixel(
                    x, y,
                    (x / 2 + y / 2) % 2 ? eng::Color(0.95f, 0.9f, 0.2f, 1) : eng::Color(0.1f, 0.1f, 0.4f, 1));
        print->Apply();
        eng::SceneObject* board = world_->CreateObject("Poster");
        const eng::Transform& ct = view->transform();
        board->transform().SetPositionAndRotation(ct.position() + ct.forward() * 3.0f - ct.right() * 1.6f,
                                                  ct.rotation());
        board->AddComponent<eng::MeshFilter>()->SetSharedMesh(eng::Mesh::Box({1.2f, 1.2f, 0.01f}));
        auto m = std::make_shared<eng::Material>(eng::Shader::Find("Unlit/Texture"));
        m->SetMainTexture(print);
        board->AddComponent<eng::MeshRenderer>()->SetMaterial(m);
    }
    void TearDown() override {
        world_.reset();
        QualitySettings::Reset();
        WindowSuite::TearDown();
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

    std::unique_ptr<eng::World> world_;
};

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
        // The level's smoothed edges of the wires, poles and the bus against the sky, stepped again.
        {"no multisampling", [] { QualitySettings::SetAntiAliasing(0); }, false},
        // The poster, the bus's livery and the signs from an eighth of their pictures.
        {"eighth texture resolution", [] { QualitySettings::SetMasterTextureLimit(3); }, false},
        {"16 x anisotropic filtering",
         [] {
             QualitySettings::SetAnisotropicFiltering(eng::AnisotropicFiltering::ForceEnable);
             QualitySettings::SetAnisotropicMinimum(16);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QualitySettings::Reset();
        Frame before = Draw();
        ASSERT_NE(before.shot, nullptr);
        c.change();
        Frame after = Draw();
        ASSERT_NE(after.shot, nullptr);
        const double changed = Changed(*before.shot, *after.shot);
        RecordProperty(c.what, std::to_string(changed));
        EXPECT_GT(changed, 0.002);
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
