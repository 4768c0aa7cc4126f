// The UI pass through the renderer's 2-D layer (headless: quads are counted, not drawn).
#if __has_include("engine/render/renderer.h")
#include "engine/render/renderer.h"
#include "ui_test_util.h"

namespace uitest {
namespace {

class RenderBridgeTest : public UiTest {};

TEST_F(RenderBridgeTest, CanvasesArePaintedAfterTheCameras) {
    eng::Renderer* r = world.FindSubsystem<eng::Renderer>();
    ASSERT_NE(r, nullptr);  // the interface hooked itself to the renderer
    MakeImage("panel", nullptr, {0, 0}, {100, 100});
    Frame();
    EXPECT_EQ(r->stats().quads2D, 1);

    eng::SceneObject* label = Make("label", nullptr, {0, 0}, {300, 40});
    label->AddComponent<eng::Text>()->text = "Депо";
    Frame();
    EXPECT_EQ(r->stats().quads2D, 1 + 4);  // one quad per glyph

    // Hidden canvases cost nothing.
    canvasObject->SetActive(false);
    Frame();
    EXPECT_EQ(r->stats().quads2D, 0);
}

TEST_F(RenderBridgeTest, TextIsMeasuredWithTheFontItIsDrawnWith) {
    ui().SetTextMetrics(nullptr);
    eng::Text* t = Make("label", nullptr, {0, 0}, {300, 40})->AddComponent<eng::Text>();
    t->text = "iiii";
    float fixedWidth = t->preferredWidth();
    // A new world's interface starts with the renderer's metrics: a proportional font.
    eng::World other;
    eng::SceneObject* c = other.CreateObject("Canvas");
    c->AddComponent<eng::Canvas>();
    eng::SceneObject* o = other.CreateObject("label", &c->transform());
    o->AddComponent<eng::RectTransform>();
    auto* real = o->AddComponent<eng::Text>();
    real->text = "iiii";
    float narrow = real->preferredWidth();
    real->text = "WWWW";
    float wide = real->preferredWidth();
    EXPECT_GT(narrow, 0);
    EXPECT_LT(narrow, fixedWidth);
    EXPECT_GT(wide, narrow * 2);
}

}  // namespace
}  // namespace uitest
#endif
