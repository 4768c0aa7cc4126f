// The 2-D layer over the 3-D view: rectangles, textures, text and clipping, drawn and measured.
#include "render_fixture.h"

using namespace eng;

namespace {

// Draws 2-D content through a real overlay pass and judges it by the pixels read back from the 320
// x 240 screen. Most tests hand a drawing function to the shared helper, which sets up a black
// background, registers the function, runs one frame and returns the picture. The window is shared
// by the suite while the world is new for each test, so cameras and passes do not leak between
// tests. Pixel coordinates count from the bottom left.
class RenderOverlay : public rt::GlSuite {
protected:
    // Runs `draw` in an overlay pass over a black screen and returns the picture.
    template <class F>
    std::shared_ptr<Texture2D> Draw(F draw) {
        // A test may call this several times, and the earlier cameras stay in its world. Each one
        // clears to black, so every picture still starts empty.
        SceneObject* c = world().CreateObject("Cam");
        auto* cam = c->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = Color::black();
        int id = renderer().AddOverlayPass(draw);
        // The function runs during this frame, so whatever it captures by reference must live
        // until here.
        auto shot = FrameAndRead();
        // Without this the function would run again in the next picture of the same test.
        renderer().RemoveOverlayPass(id);
        return shot;
    }
    // Pixels brighter than black inside and outside a rectangle.
    static void CountLit(const Texture2D& t, Rect r, int& inside, int& outside) {
        inside = outside = 0;
        for (int y = 0; y < t.height(); ++y)
            for (int x = 0; x < t.width(); ++x) {
                // The cut at 40 of 255 ignores faint antialiased fringes, which would otherwise
                // count as stray pixels.
                if (rt::Luma(t.GetPixel32(x, y)) < 40) continue;
                // A pixel is judged by its centre: pixel 10 is tested at 10.5, so it belongs to a
                // rectangle that starts at 10.
                bool in = r.Contains({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
                (in ? inside : outside)++;
            }
    }
};

TEST_F(RenderOverlay, RectanglesAndTexturesLandOnTheirPixelsFromTheBottomLeft) {
    auto tex = std::make_shared<Texture2D>(2, 1, TextureFormat::RGBA32, false);
    // Without blending between texels, each of the two fills exactly half of the 40 pixel width.
    tex->SetFilterMode(FilterMode::Point);
    tex->SetPixel(0, 0, {0, 1, 0, 1});
    tex->SetPixel(1, 0, {0, 0, 1, 1});
    tex->Apply();
    auto shot = Draw([&] {
        Renderer2D::DrawRect({10, 10, 20, 20}, {1, 0, 0, 1});
        Renderer2D::DrawTexture({100, 50, 40, 20}, tex.get());
        // Half-transparent white over black: mid grey.
        Renderer2D::DrawRect({200, 200, 10, 10}, {1, 1, 1, 0.5f});
    });
    EXPECT_EQ(shot->GetPixel32(15, 15), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(shot->GetPixel32(9, 15), (Color32{0, 0, 0, 255}));
    // The rectangle starts at 10 and is 20 wide, so 29 is its last column and 30 is already
    // outside.
    EXPECT_EQ(shot->GetPixel32(30, 15), (Color32{0, 0, 0, 255}));
    // The texture spans x 100 to 140 and changes colour at 120.
    EXPECT_EQ(shot->GetPixel32(110, 60), (Color32{0, 255, 0, 255}));  // left texel
    EXPECT_EQ(shot->GetPixel32(130, 60), (Color32{0, 0, 255, 255}));  // right texel
    Color32 grey = shot->GetPixel32(205, 205);
    EXPECT_NEAR(grey.r, 128, 3);
    EXPECT_GE(renderer().stats().quads2D, 3);
}

TEST_F(RenderOverlay, PixelChangesReachTheScreenOnApply) {
    auto tex = std::make_shared<Texture2D>(1, 1, TextureFormat::RGBA32, false);
    tex->SetPixel(0, 0, {1, 0, 0, 1});
    auto draw = [&] { Renderer2D::DrawTexture({0, 0, 50, 50}, tex.get()); };
    EXPECT_EQ(Draw(draw)->GetPixel32(25, 25), (Color32{255, 0, 0, 255})) << "first use uploads";
    tex->SetPixel(0, 0, {0, 1, 0, 1});
    EXPECT_EQ(Draw(draw)->GetPixel32(25, 25), (Color32{255, 0, 0, 255})) << "not sent before Apply";
    tex->Apply();
    EXPECT_EQ(Draw(draw)->GetPixel32(25, 25), (Color32{0, 255, 0, 255}));
    // A new size after a successful load is uploaded too.
    auto png = Texture2D(3, 2).EncodeToPNG();
    ASSERT_TRUE(tex->LoadImage(png).ok());
    // The blank 3 x 2 image is opaque white, and no Apply is needed after loading.
    EXPECT_EQ(Draw(draw)->GetPixel32(25, 25), (Color32{255, 255, 255, 255}));
}

TEST_F(RenderOverlay, TextureLevelLimitTakesEffectAtOnce) {
    // A 2 x 2 checker: its first mip level is the grey average.
    auto tex = std::make_shared<Texture2D>(2, 2);
    tex->SetFilterMode(FilterMode::Point);
    tex->SetPixels32({{0, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}});
    tex->Apply();
    auto draw = [&] { Renderer2D::DrawTexture({0, 0, 100, 100}, tex.get()); };
    // The first pixel in the list is the bottom left one, and it covers screen pixels 0 to 49 both
    // ways, so (25, 25) is black.
    EXPECT_EQ(Draw(draw)->GetPixel32(25, 25), (Color32{0, 0, 0, 255}));
    QualitySettings::SetMasterTextureLimit(1);
    // With the full-size level skipped, the 1 x 1 level remains: (0 + 255 + 255 + 0) / 4 = 127.5.
    Color32 half = Draw(draw)->GetPixel32(25, 25);
    EXPECT_NEAR(half.r, 128, 2) << "half-size textures without a reload";
    QualitySettings::SetMasterTextureLimit(0);
    EXPECT_EQ(Draw(draw)->GetPixel32(25, 25), (Color32{0, 0, 0, 255}));
}

TEST_F(RenderOverlay, TextIsDrawnInsideItsMeasuredBox) {
    const char* text = "Остановка Stop";
    const float size = 24;
    Vector2 pos{20, 100};
    Vector2 m = Renderer2D::MeasureText(text, size);
    Font* f = Font::Default();
    ASSERT_NE(f, nullptr);
    auto shot = Draw([&] { Renderer2D::DrawText(text, pos, size, Color::white()); });
    // The line box: baseline at pos.y, ascent above, descent below.
    Rect box{pos.x - 2, pos.y - f->descent(size) - 2, m.x + 4, f->ascent(size) + f->descent(size) + 4};
    int inside = 0, outside = 0;
    CountLit(*shot, box, inside, outside);
    EXPECT_GT(inside, 150) << "the glyphs cover a fair part of the box";
    EXPECT_EQ(outside, 0);
}

TEST_F(RenderOverlay, ClipRectCutsLaterDrawsUntilPopped) {
    auto shot = Draw([&] {
        Renderer2D::PushClipRect({0, 0, 50, 240});
        Renderer2D::DrawRect({0, 100, 320, 20}, {0, 1, 0, 1});
        // This one alone would reach from 40 to 140.
        Renderer2D::PushClipRect({40, 0, 100, 240});  // intersected: 40..50
        Renderer2D::DrawRect({0, 150, 320, 20}, {0, 0, 1, 1});
        Renderer2D::PopClipRect();
        Renderer2D::PopClipRect();
        // With both clips popped, the full width is open again, which the pixel at x 300 confirms.
        Renderer2D::DrawRect({0, 200, 320, 20}, {1, 0, 0, 1});
    });
    EXPECT_EQ(shot->GetPixel32(25, 110).g, 255);
    EXPECT_EQ(shot->GetPixel32(60, 110).g, 0);
    EXPECT_EQ(shot->GetPixel32(45, 160).b, 255);
    // Pixel 30 lies inside the outer clip but left of the inner one.
    EXPECT_EQ(shot->GetPixel32(30, 160).b, 0);
    EXPECT_EQ(shot->GetPixel32(300, 210).r, 255);
}

TEST_F(RenderOverlay, RotatedQuadCoversItsCornersOnly) {
    // A diamond around (160, 120).
    const Vector2 c[4] = {{160, 80}, {120, 120}, {160, 160}, {200, 120}};
    auto shot = Draw([&] { Renderer2D::DrawQuad(c, nullptr, {1, 1, 0, 1}); });
    EXPECT_EQ(shot->GetPixel32(160, 120), (Color32{255, 255, 0, 255}));
    // The distances from the centre add up to 35 + 35 = 70, while the diamond ends where they add
    // up to 40.
    EXPECT_EQ(shot->GetPixel32(125, 85), (Color32{0, 0, 0, 255}));  // outside, near a corner of the box
}

TEST_F(RenderOverlay, PassesRunInOrderAndAnExceptionDoesNotStopTheFrame) {
    std::vector<int> order;
    rt::LogCapture log;
    // Passes are added in the order 10, -5, 20 but must run by ascending number. The one that
    // throws runs first, so the other two prove that the frame went on.
    renderer().AddOverlayPass([&] { order.push_back(2); }, 10);
    renderer().AddOverlayPass(
        [&] {
            order.push_back(1);
            throw std::runtime_error("broken widget");
        },
        -5);
    int third = renderer().AddOverlayPass([&] { order.push_back(3); }, 20);
    world().Frame(1.0f / 60);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(log.Errors().empty());
    renderer().RemoveOverlayPass(third);
    order.clear();
    world().Frame(1.0f / 60);
    // The pass that threw stays registered and runs again, and only the removed one is gone.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
