// The test street drawn in a real (hidden) window: what the player sees from the chase view and the
// driving readout over it. Pixels are read back from the screen after the scene's fade-in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
#include "engine/scene/scene_manager.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/DebugInfo.h"
#include "game/shell/GameSetup.h"
#include "game/ui/DrivingReadout.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/support/succeeded.h"
#include "tests/support_window/window_suite.h"

namespace {

// A part of the picture in fractions of its size, y up from the bottom row.
struct Region {
    float x0, x1, y0, y1;
};

using PixelTest = std::function<bool(eng::Color32)>;

int Luma(eng::Color32 c) {
    return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
}

bool Sky(eng::Color32 c) {
    return c.b > c.r + 15 && c.b >= c.g && Luma(c) > 100;
}
// Asphalt, lit or in the bus's shadow: grey without a tint.
bool Road(eng::Color32 c) {
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    return hi - lo <= 12 && Luma(c) >= 25 && Luma(c) <= 170;
}
bool BusRed(eng::Color32 c) {
    return c.r >= 40 && c.r > 2 * c.g && c.r > 2 * c.b;
}
bool White(eng::Color32 c) {
    return std::min({c.r, c.g, c.b}) >= 240;
}

class StreetWindow : public trolleysim_test::WindowSuite<640, 360> {
protected:
    void SetUp() override {
        WindowSuite::SetUp();
        if (IsSkipped()) return;
        world_ = std::make_unique<eng::World>();
        ASSERT_TRUE(trolleysim_test::Succeeded(eng::SceneManager::Of(*world_).LoadSceneNow("TestStreet")));
        bus_ = world_->FindObjectOfType<game::Trolleybus>();
        ASSERT_NE(bus_, nullptr);
    }
    void TearDown() override {
        world_.reset();
        WindowSuite::TearDown();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) world_->Frame(1.0f / 60.0f);
    }
    // Past the scene's fade-in (0.6 s), so the picture has its real colours.
    std::shared_ptr<eng::Texture2D> SettledShot() {
        Frames(60);
        auto shot = eng::Screenshot::Read();
        EXPECT_NE(shot, nullptr);
        if (shot) {
            EXPECT_EQ(shot->width(), kWidth);
            EXPECT_EQ(shot->height(), kHeight);
        }
        return shot;
    }
    static int Count(const eng::Texture2D& t, Region r, const PixelTest& test, int* total = nullptr) {
        int n = 0, all = 0;
        const float w = static_cast<float>(t.width()), h = static_cast<float>(t.height());
        for (int y = static_cast<int>(r.y0 * h); y < static_cast<int>(r.y1 * h); ++y)
            for (int x = static_cast<int>(r.x0 * w); x < static_cast<int>(r.x1 * w); ++x) {
                ++all;
                n += test(t.GetPixel32(x, y)) ? 1 : 0;
            }
        if (total) *total = all;
        return n;
    }
    static double Share(const eng::Texture2D& t, Region r, const PixelTest& test) {
        int all = 0;
        int n = Count(t, r, test, &all);
        return all ? static_cast<double>(n) / all : 0.0;
    }

    std::unique_ptr<eng::World> world_;
    game::Trolleybus* bus_ = nullptr;
};

// Where things are in the chase view of the bus at its start.
constexpr Region kUpperSky{0.05f, 0.40f, 0.67f, 0.80f};    // left of the wires, below the readout
constexpr Region kRoadBeside{0.22f, 0.38f, 0.24f, 0.36f};  // left of the bus, above the key hints
constexpr Region kRoadUnder{0.46f, 0.54f, 0.27f, 0.33f};   // under the bus's rear, in its shadow
constexpr Region kBusBody{0.46f, 0.54f, 0.42f, 0.55f};     // the rear of the body
constexpr Region kReadout{0.0f, 0.40f, 0.87f, 1.0f};       // the speed, power and pole lines

TEST_F(StreetWindow, ChaseViewShowsSkyRoadAndTheRedBus) {
    auto shot = SettledShot();
    ASSERT_NE(shot, nullptr);
    EXPECT_GE(Share(*shot, kUpperSky, Sky), 0.95);
    EXPECT_GE(Share(*shot, kRoadBeside, Road), 0.9);
    EXPECT_GE(Share(*shot, kRoadUnder, Road), 0.9);
    EXPECT_GE(Share(*shot, kBusBody, BusRed), 0.85);
    // The colours are told apart: no sky in the bus, no bus in the sky.
    EXPECT_LE(Share(*shot, kBusBody, Sky), 0.02);
    EXPECT_LE(Share(*shot, kUpperSky, BusRed), 0.02);
}

TEST_F(StreetWindow, DrivingReadoutTextIsDrawnTopLeft) {
    auto shot = SettledShot();
    ASSERT_NE(shot, nullptr);
    const int text = Count(*shot, kReadout, White);
    EXPECT_GE(text, 200) << "too few text pixels in the readout's corner";
    EXPECT_EQ(Count(*shot, kUpperSky, White), 0);
    // Without the readout the corner is plain sky: the white pixels were its text.
    auto* readout = world_->FindObjectOfType<game::DrivingReadout>();
    ASSERT_NE(readout, nullptr);
    readout->gameObject().SetActive(false);
    auto bare = SettledShot();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(Count(*bare, kReadout, White), 0);
    EXPECT_GE(Share(*bare, kReadout, Sky), 0.6);  // the wires and language buttons take the rest
}

TEST_F(StreetWindow, CSwitchesToTheCabView) {
    auto chase = SettledShot();
    ASSERT_NE(chase, nullptr);
    ASSERT_GE(Share(*chase, kBusBody, BusRed), 0.85);
    world_->input().QueueKey(eng::Key::C, true);
    Frames(1);
    world_->input().QueueKey(eng::Key::C, false);
    auto cab = SettledShot();
    ASSERT_NE(cab, nullptr);
    EXPECT_EQ(bus_->camIndex, 1);
    // From the driver's seat the road ahead fills the middle; the body is behind the camera.
    EXPECT_LE(Share(*cab, kBusBody, BusRed), 0.05);
    EXPECT_GE(Share(*cab, kUpperSky, Sky), 0.5);
}

// The bus's speedometer bottom right: a light face with its needle down to the left at a
// standstill, pointing at 0 of the scale, and the face clear where 60 km/h stands.
TEST_F(StreetWindow, TheSpeedometerDialShowsItsNeedleAtZero) {
    auto shot = SettledShot();
    ASSERT_NE(shot, nullptr);
    // The panel: 200 x 200 of the 1280 x 720 layout, 16 from the right, 250 up; half that here.
    const float cx = kWidth - 8 - 50, cy = 125 + 50;
    auto along = [&](float angleDeg, const PixelTest& test) {
        // The needle turns counter-clockwise from pointing left.
        const float a = angleDeg * 3.14159265f / 180;
        int n = 0, all = 0;
        for (float d = 14; d <= 30; d += 2, ++all) {
            const int x = static_cast<int>(std::lround(cx - std::cos(a) * d));
            const int y = static_cast<int>(std::lround(cy - std::sin(a) * d));
            n += test(shot->GetPixel32(x, y)) ? 1 : 0;
        }
        return static_cast<double>(n) / all;
    };
    auto dark = [](eng::Color32 c) { return Luma(c) < 70; };
    auto face = [](eng::Color32 c) { return Luma(c) > 190 && c.r >= c.b; };
    EXPECT_GE(along(15, dark), 0.8) << "the needle at 0 km/h";
    EXPECT_GE(along(15 - 0.5f * 215, face), 0.8) << "the face at 60 km/h, no needle there";
    EXPECT_GE(along(15 - 0.25f * 215, face), 0.8) << "the face at 30 km/h";
}

// Relative luminance of a colour (sRGB), and the contrast ratio of two: 1 for the same colour, 21 for
// black on white; 4.5 is what small text needs to be read.
double Luminance(eng::Color32 c) {
    auto lin = [](int v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double Contrast(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// A white road marking right under the key hints: the worst background for white text.
void PaintWhiteMarkingUnderTheHints(eng::World& w, eng::Camera& cam) {
    eng::SceneObject* o = w.CreateObject("WhiteMarking");
    eng::Transform& ct = cam.transform();
    const eng::Vector3 at = ct.position() + ct.forward() * 2.0f - ct.right() * 1.2f - ct.up() * 0.7f;
    o->transform().SetPositionAndRotation(at, ct.rotation());
    o->AddComponent<eng::MeshFilter>()->SetSharedMesh(eng::Mesh::Box({2.2f, 1.3f, 0.01f}));
    auto* r = o->AddComponent<eng::MeshRenderer>();
    auto m = std::make_shared<eng::Material>(eng::Shader::Find("Unlit/Color"));
    m->SetColor({0.9f, 0.9f, 0.9f, 1});
    r->SetMaterial(m);
}

// The hints' panel: 410 x 202 of the 1280 x 720 layout, 12 from the left and the bottom; half here.
constexpr int kHintX0 = 6, kHintY0 = 6, kHintX1 = 6 + 205, kHintY1 = 6 + 101;

TEST_F(StreetWindow, KeyHintsStayReadableOverAWhiteMarkingAndF1HidesThem) {
    eng::Camera* cam = nullptr;
    for (auto& c : bus_->cameras)
        if (c && c->enabled()) cam = c.get();
    ASSERT_NE(cam, nullptr);
    PaintWhiteMarkingUnderTheHints(*world_, *cam);
    auto shot = SettledShot();
    ASSERT_NE(shot, nullptr);
    // The panel's own shade is the commonest one in its area; the text is its brightest pixels.
    std::vector<double> lum;
    for (int y = kHintY0 + 2; y < kHintY1 - 2; ++y)
        for (int x = kHintX0 + 2; x < kHintX1 - 2; ++x) lum.push_back(Luminance(shot->GetPixel32(x, y)));
    std::sort(lum.begin(), lum.end());
    const double panel = lum[lum.size() / 2], text = lum[lum.size() * 999 / 1000];
    RecordProperty("hint_contrast", std::to_string(Contrast(text, panel)));
    EXPECT_GE(Contrast(text, panel), 4.5) << "hint text against its panel over white";
    // Without the panel behind them, the hints would be white on white there.
    const double marking = Luminance(shot->GetPixel32(kHintX1 + 20, kHintY0 + 20));
    EXPECT_LT(Contrast(text, marking), 1.5) << "the marking is not under the hints: the test shows nothing";

    auto* readout = world_->FindObjectOfType<game::DrivingReadout>();
    ASSERT_NE(readout, nullptr);
    ASSERT_TRUE(readout->hintsShown());
    for (bool shown : {false, true}) {
        world_->input().QueueKey(eng::Key::F1, true);
        Frames(1);
        world_->input().QueueKey(eng::Key::F1, false);
        auto after = SettledShot();
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(readout->hintsShown(), shown);
        // Hidden, the marking shows through where the panel was.
        const eng::Color32 mid = after->GetPixel32((kHintX0 + kHintX1) / 2, kHintY1 - 8);
        EXPECT_EQ(Luminance(mid) > 0.6, !shown) << "F1 pressed to " << (shown ? "show" : "hide");
    }
}

// A white board in front of the camera over the top left of the picture, where the F2 overlay stands.
void PaintWhiteBoardBehindTheOverlay(eng::World& w, eng::Camera& cam) {
    eng::SceneObject* o = w.CreateObject("WhiteBoard");
    eng::Transform& ct = cam.transform();
    const eng::Vector3 at = ct.position() + ct.forward() * 2.0f - ct.right() * 1.2f + ct.up() * 0.25f;
    o->transform().SetPositionAndRotation(at, ct.rotation());
    o->AddComponent<eng::MeshFilter>()->SetSharedMesh(eng::Mesh::Box({2.0f, 1.2f, 0.01f}));
    auto* r = o->AddComponent<eng::MeshRenderer>();
    auto m = std::make_shared<eng::Material>(eng::Shader::Find("Unlit/Color"));
    m->SetColor({0.9f, 0.9f, 0.9f, 1});
    r->SetMaterial(m);
}

// The overlay's lines: 16 from the left and 110 from the top of the 1280 x 720 layout; half here,
// rows counted from the bottom.
constexpr int kOverlayX0 = 10, kOverlayX1 = 190, kOverlayY0 = 150, kOverlayY1 = 290;

TEST_F(StreetWindow, TheF2OverlayStaysReadableOverAWhiteBoardAndGoesWithIt) {
    eng::Camera* cam = nullptr;
    for (auto& c : bus_->cameras)
        if (c && c->enabled()) cam = c.get();
    ASSERT_NE(cam, nullptr);
    PaintWhiteBoardBehindTheOverlay(*world_, *cam);
    auto* overlay = world_->FindObjectOfType<game::DebugInfo>();
    ASSERT_NE(overlay, nullptr);
    Frames(60);
    world_->input().QueueKey(eng::Key::F2, true);
    Frames(1);
    world_->input().QueueKey(eng::Key::F2, false);
    auto shot = SettledShot();
    ASSERT_NE(shot, nullptr);
    ASSERT_TRUE(overlay->overlayShown());
    std::vector<double> lum;
    for (int y = kOverlayY0; y < kOverlayY1; ++y)
        for (int x = kOverlayX0; x < kOverlayX1; ++x) lum.push_back(Luminance(shot->GetPixel32(x, y)));
    std::sort(lum.begin(), lum.end());
    const double panel = lum[lum.size() / 2], text = lum[lum.size() * 999 / 1000];
    RecordProperty("overlay_contrast", std::to_string(Contrast(text, panel)));
    EXPECT_GE(Contrast(text, panel), 4.5) << "overlay text against its panel over white";
    const double board = Luminance(shot->GetPixel32(kOverlayX1 + 50, (kOverlayY0 + kOverlayY1) / 2));
    EXPECT_LT(Contrast(text, board), 1.5) << "the board is not behind the overlay: the test shows nothing";

    // F2 again: the panel goes with the text, the board shows where both were.
    world_->input().QueueKey(eng::Key::F2, true);
    Frames(1);
    world_->input().QueueKey(eng::Key::F2, false);
    auto hidden = SettledShot();
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(overlay->overlayShown());
    EXPECT_GT(Luminance(hidden->GetPixel32(kOverlayX0 + 20, (kOverlayY0 + kOverlayY1) / 2)), 0.6);
}

}  // namespace
