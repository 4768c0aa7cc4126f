// Drawing a known street scene and reading its pixels back.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/render/gpu_context.h"
#include "render_fixture.h"
#include "tests/support/succeeded.h"

using namespace eng;

namespace {

struct Street {
    Camera* camera = nullptr;
    SceneObject* box = nullptr;
    SceneObject* road = nullptr;
    Light* sun = nullptr;
};

// A grey road (20 x 40 m), a red 1 m box standing on it, a sun from the upper left (light going
// towards +X and down) and a camera 6 m back and 3 m up looking at the box.
Street BuildStreet(World& w) {
    Street s;
    s.road = CreatePrimitive(w, PrimitiveType::Plane, "Road");
    s.road->transform().SetLocalScale({2, 1, 4});
    s.road->GetComponent<MeshRenderer>()->SetSharedMaterial(rt::Flat({0.5f, 0.5f, 0.5f, 1}));

    s.box = CreatePrimitive(w, PrimitiveType::Box, "Box");
    s.box->transform().SetPosition({0, 0.5f, 0});
    s.box->GetComponent<MeshRenderer>()->SetSharedMaterial(rt::Flat({1, 0, 0, 1}));

    SceneObject* sun = w.CreateObject("Sun");
    sun->transform().SetEulerAngles({50, 90, 0});
    s.sun = sun->AddComponent<Light>();

    SceneObject* cam = w.CreateObject("Camera");
    cam->SetTag("MainCamera");
    cam->transform().SetPosition({0, 3, -6});
    cam->transform().LookAt(Vector3{0, 0.5f, 0});
    s.camera = cam->AddComponent<Camera>();
    return s;
}

Color32 At(const Texture2D& t, Vector3 screen) {
    return t.GetPixel32(static_cast<int>(screen.x), static_cast<int>(screen.y));
}

::testing::AssertionResult IsRed(Color32 c) {
    if (c.r > 80 && c.g < 40 && c.b < 40) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not red: " << int(c.r) << "," << int(c.g) << "," << int(c.b);
}
::testing::AssertionResult IsGrey(Color32 c) {
    if (std::abs(c.r - c.g) < 14 && std::abs(c.g - c.b) < 14 && c.g > 60 && c.g < 220)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not grey: " << int(c.r) << "," << int(c.g) << "," << int(c.b);
}
::testing::AssertionResult IsSky(Color32 c) {
    if (c.b > 170 && c.b > c.r + 30 && c.b >= c.g) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not sky: " << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

class RenderScene : public rt::GlSuite {};

TEST_F(RenderScene, SkyAtTheTopRoadBelowAndTheBoxWhereItStands) {
    Street s = BuildStreet(world());
    auto shot = FrameAndRead();
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width(), kWidth);
    ASSERT_EQ(shot->height(), kHeight);
    EXPECT_TRUE(renderer().hasGpu());

    EXPECT_TRUE(IsSky(shot->GetPixel32(kWidth / 2, kHeight - 2)));
    EXPECT_TRUE(IsSky(shot->GetPixel32(5, kHeight - 2)));
    EXPECT_TRUE(IsGrey(At(*shot, s.camera->WorldToScreenPoint({0, 0, -3}))));
    EXPECT_TRUE(IsGrey(At(*shot, s.camera->WorldToScreenPoint({-3, 0, 2}))));
    // The face towards the camera is in shade (ambient only), the top in the sun: both red.
    Color32 front = At(*shot, s.camera->WorldToScreenPoint({0, 0.5f, -0.5f}));
    Color32 top = At(*shot, s.camera->WorldToScreenPoint({0, 1.0f, 0}));
    EXPECT_TRUE(IsRed(front));
    EXPECT_TRUE(IsRed(top));
    EXPECT_GT(top.r, front.r + 40) << "the sunlit top is brighter than the shaded front";
    // Just beside the box (screen-wise) is road again.
    EXPECT_TRUE(IsGrey(At(*shot, s.camera->WorldToScreenPoint({-1.2f, 0, -0.5f}))));

    const RenderStats& st = renderer().stats();
    EXPECT_EQ(st.cameras, 1);
    EXPECT_GE(st.drawCalls, 3);  // sky, road, box (and their shadow casting)
    EXPECT_TRUE(s.box->GetComponent<MeshRenderer>()->isVisible());
}

TEST_F(RenderScene, SunShadowFallsBesideTheBoxAndFollowsTheQualitySetting) {
    Street s = BuildStreet(world());
    s.box->transform().SetLocalScale({1, 2, 1});
    s.box->transform().SetPosition({0, 1, 0});
    // The light goes towards +X: the shadow lies on the road at x 0.5 .. 2.2.
    const Vector3 inShadow{1.3f, 0, 0}, inSun{-2.5f, 0, 1};

    QualitySettings::SetShadows(ShadowQuality::All);
    auto on = FrameAndRead();
    QualitySettings::SetShadows(ShadowQuality::Disable);
    auto off = FrameAndRead();
    ASSERT_TRUE(on && off);

    float shadowOn = rt::Luma(At(*on, s.camera->WorldToScreenPoint(inShadow)));
    float shadowOff = rt::Luma(At(*off, s.camera->WorldToScreenPoint(inShadow)));
    EXPECT_LT(shadowOn, shadowOff * 0.75f) << "the road behind the box is darker with shadows";
    // Open road is unchanged: no self-shadowing speckles from the shadow map.
    float sunOn = rt::Luma(At(*on, s.camera->WorldToScreenPoint(inSun)));
    float sunOff = rt::Luma(At(*off, s.camera->WorldToScreenPoint(inSun)));
    EXPECT_NEAR(sunOn, sunOff, 3.0f);

    // A light that casts no shadows gives the same picture as shadows switched off.
    QualitySettings::SetShadows(ShadowQuality::HardOnly);
    s.sun->shadows = LightShadows::None;
    auto none = FrameAndRead();
    EXPECT_NEAR(rt::Luma(At(*none, s.camera->WorldToScreenPoint(inShadow))), shadowOff, 3.0f);
    EXPECT_EQ(renderer().stats().shadowCasters, 0);
}

// The far end of the box's shadow seen from straight above, as luma along the road from deep in
// the shadow out into the sun: how wide the band is over which it fades (from a fifth to four fifths
// of the way), and whether it ever steps back on the way out.
struct ShadowEdge {
    float shade = 0, sun = 0, width = 0, worstStepBack = 0;
};
ShadowEdge MeasureShadowEdge(const Texture2D& shot, const Camera& cam) {
    ShadowEdge e;
    constexpr float kFrom = 1.4f, kTo = 3.0f, kStep = 0.01f;
    auto luma = [&](float x) { return rt::Luma(At(shot, cam.WorldToScreenPoint({x, 0, 0}))); };
    e.shade = luma(kFrom);
    e.sun = luma(kTo);
    const float lo = e.shade + 0.2f * (e.sun - e.shade), hi = e.shade + 0.8f * (e.sun - e.shade);
    float first = -1, last = -1, peak = e.shade;
    for (float x = kFrom; x <= kTo; x += kStep) {
        const float l = luma(x);
        if (first < 0 && l > lo) first = x;
        if (l < hi) last = x;
        peak = std::max(peak, l);
        e.worstStepBack = std::max(e.worstStepBack, peak - l);
    }
    e.width = first >= 0 && last >= first ? last - first + kStep : 0;
    return e;
}

TEST_F(RenderScene, FilteredShadowsFadeOverAWiderBandThanHardOnesWithoutSteps) {
    Street s = BuildStreet(world());
    s.box->transform().SetLocalScale({1, 2, 1});
    s.box->transform().SetPosition({0, 1, 0});
    // Above the shadow's far end (about x 2.2), looking down; the road runs left to right on screen.
    s.camera->transform().SetPosition({2.2f, 4, -0.01f});
    s.camera->transform().LookAt(Vector3{2.2f, 0, 0});

    QualitySettings::SetShadows(ShadowQuality::All);
    auto soft = FrameAndRead();
    QualitySettings::SetShadows(ShadowQuality::HardOnly);
    auto hard = FrameAndRead();
    ASSERT_TRUE(soft && hard);
    const ShadowEdge fs = MeasureShadowEdge(*soft, *s.camera), fh = MeasureShadowEdge(*hard, *s.camera);
    RecordProperty("soft_edge_m", std::to_string(fs.width));
    RecordProperty("hard_edge_m", std::to_string(fh.width));
    for (const ShadowEdge* e : {&fs, &fh}) {
        EXPECT_LT(e->shade, e->sun * 0.75f) << (e == &fs ? "filtered" : "hard") << ": no shadow to measure";
        EXPECT_LE(e->worstStepBack, 6.0f) << (e == &fs ? "filtered" : "hard") << ": the edge has steps";
    }
    EXPECT_GT(fh.width, 0.0f);
    EXPECT_GE(fs.width, 1.8f * fh.width) << "the filtered edge is as sharp as the hard one";
    EXPECT_LE(fs.width, 1.0f) << "the shadow is blurred away";
}

TEST_F(RenderScene, CamerasDrawByDepthIntoTheirViewports) {
    auto makeCam = [&](const char* name, Color bg, float depth, Rect r) {
        SceneObject* o = world().CreateObject(name);
        auto* c = o->AddComponent<Camera>();
        c->clearFlags = CameraClearFlags::SolidColor;
        c->backgroundColor = bg;
        c->depth = depth;
        c->rect = r;
        return c;
    };
    Camera* red = makeCam("Red", {1, 0, 0, 1}, 0, {0, 0, 1, 1});
    Camera* blue = makeCam("Blue", {0, 0, 1, 1}, 1, {0.5f, 0, 0.5f, 1});
    auto shot = FrameAndRead();
    EXPECT_EQ(shot->GetPixel32(40, 120), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(shot->GetPixel32(280, 120), (Color32{0, 0, 255, 255}));

    // The full-screen camera now draws last and covers everything.
    red->depth = 2;
    shot = FrameAndRead();
    EXPECT_EQ(shot->GetPixel32(280, 120), (Color32{255, 0, 0, 255}));

    // With no camera at all the screen is black, not the last picture.
    red->SetEnabled(false);
    blue->SetEnabled(false);
    shot = FrameAndRead();
    EXPECT_EQ(shot->GetPixel32(160, 120), (Color32{0, 0, 0, 255}));
    EXPECT_EQ(renderer().stats().cameras, 0);
}

TEST_F(RenderScene, DisabledRendererOrInactiveObjectIsNotDrawn) {
    Street s = BuildStreet(world());
    Vector3 boxFront = s.camera->WorldToScreenPoint({0, 0.5f, -0.5f});
    auto* mr = s.box->GetComponent<MeshRenderer>();

    mr->SetEnabled(false);
    EXPECT_FALSE(IsRed(At(*FrameAndRead(), boxFront)));
    mr->SetEnabled(true);
    EXPECT_TRUE(IsRed(At(*FrameAndRead(), boxFront)));
    s.box->SetActive(false);
    EXPECT_FALSE(IsRed(At(*FrameAndRead(), boxFront)));
    s.box->SetActive(true);
    EXPECT_TRUE(IsRed(At(*FrameAndRead(), boxFront)));
    // Another layer, left out of the camera's culling mask.
    s.box->SetLayer(5);
    s.camera->cullingMask = ~(1 << 5);
    EXPECT_FALSE(IsRed(At(*FrameAndRead(), boxFront)));
}

TEST_F(RenderScene, MaterialInstanceRecoloursOnlyItsOwnObject) {
    Street s = BuildStreet(world());
    auto shared = s.box->GetComponent<MeshRenderer>()->sharedMaterial();
    SceneObject* other = CreatePrimitive(world(), PrimitiveType::Box, "Other");
    other->transform().SetPosition({2, 0.5f, 0});
    other->GetComponent<MeshRenderer>()->SetSharedMaterial(shared);

    s.box->GetComponent<MeshRenderer>()->material()->SetColor({0, 0, 1, 1});
    auto shot = FrameAndRead();
    Color32 mine = At(*shot, s.camera->WorldToScreenPoint({0, 0.5f, -0.5f}));
    Color32 theirs = At(*shot, s.camera->WorldToScreenPoint({2, 0.5f, -0.5f}));
    EXPECT_GT(mine.b, 80);
    EXPECT_LT(mine.r, 40);
    EXPECT_TRUE(IsRed(theirs));
}

TEST_F(RenderScene, CameraRendersIntoATextureByHandForAMirror) {
    Street s = BuildStreet(world());
    // The mirror: a disabled camera looking at a green box, filled only when asked.
    SceneObject* g = CreatePrimitive(world(), PrimitiveType::Box, "Green");
    g->transform().SetPosition({0, 0.5f, 20});
    g->GetComponent<MeshRenderer>()->SetSharedMaterial(rt::Flat({0, 1, 0, 1}));
    SceneObject* mo = world().CreateObject("Mirror camera");
    mo->transform().SetPosition({0, 0.5f, 18});
    mo->transform().LookAt(Vector3{0, 0.5f, 20});
    auto* mirror = mo->AddComponent<Camera>();
    auto target = std::make_shared<RenderTexture>(64, 64);
    mirror->targetTexture = target;
    mirror->SetEnabled(false);

    world().Frame(1.0f / 60);
    EXPECT_EQ(mirror->renderCount(), 0);
    EXPECT_EQ(target->renderCount(), 0);

    mirror->Render();
    EXPECT_EQ(mirror->renderCount(), 1);
    ASSERT_TRUE(target->IsCreated());
    std::vector<Color32> px = target->ReadPixels();
    ASSERT_EQ(px.size(), 64u * 64u);
    Color32 centre = px[32 * 64 + 32];
    EXPECT_GT(centre.g, 80);
    EXPECT_LT(centre.r, 40);

    // The mirror's picture shown on a quad in the street, unlit.
    SceneObject* screen = CreatePrimitive(world(), PrimitiveType::Quad, "Mirror");
    screen->transform().SetPosition({-2, 1, -2});
    auto mat = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
    mat->SetMainTexture(target);
    screen->GetComponent<MeshRenderer>()->SetSharedMaterial(mat);
    auto shot = FrameAndRead();
    Color32 shown = At(*shot, s.camera->WorldToScreenPoint({-2, 1, -2}));
    EXPECT_GT(shown.g, 80);
    EXPECT_LT(shown.r, 40);
    // The screen camera's picture is its own: the box is still red there.
    EXPECT_TRUE(IsRed(At(*shot, s.camera->WorldToScreenPoint({0, 0.5f, -0.5f}))));
}

// Seen from straight above by an orthographic camera (the pause map's picture), a glossy floor under
// a low sun shades alike everywhere: every pixel looks the same way down, so no highlight can sit in
// one place. The same floor seen by a perspective camera from the same point has its highlight.
TEST_F(RenderScene, AnOrthographicViewShadesAGlossyFloorAlike) {
    SceneObject* floor = CreatePrimitive(world(), PrimitiveType::Plane, "Floor");
    floor->transform().SetLocalScale({20, 1, 20});
    auto glossy = std::make_shared<Material>(Shader::Standard());
    glossy->SetColor({0.35f, 0.55f, 0.3f, 1});
    glossy->SetFloat("_Glossiness", 0.5f);
    floor->GetComponent<MeshRenderer>()->SetSharedMaterial(glossy);
    SceneObject* sun = world().CreateObject("Sun");
    sun->transform().SetEulerAngles({60, 30, 0});
    sun->AddComponent<Light>()->shadows = LightShadows::None;
    SceneObject* co = world().CreateObject("Above");
    co->transform().SetPositionAndRotation({0, 30, 0}, Quaternion::Euler({90, 0, 0}));
    auto* cam = co->AddComponent<Camera>();
    cam->SetEnabled(false);
    cam->nearClipPlane = 1;
    cam->farClipPlane = 100;
    auto target = std::make_shared<RenderTexture>(96, 96);
    cam->targetTexture = target;
    world().Frame(1.0f / 60);

    auto spread = [&] {
        cam->Render();
        std::vector<Color32> px = target->ReadPixels();
        float lo = 255, hi = 0;
        for (const Color32& c : px) lo = std::min(lo, rt::Luma(c)), hi = std::max(hi, rt::Luma(c));
        return hi - lo;
    };
    cam->orthographic = false;
    cam->fieldOfView = 90;
    const float perspective = spread();
    cam->orthographic = true;
    cam->orthographicSize = 60;
    const float orthographic = spread();
    EXPECT_GT(perspective, 20) << "the floor has no highlight to lose: the test shows nothing";
    EXPECT_LT(orthographic, 4);
}

TEST_F(RenderScene, ScaledAndMultisampledViewStillFillsTheWindow) {
    Street s = BuildStreet(world());
    QualitySettings::SetRenderScale(0.5f);
    QualitySettings::SetAntiAliasing(4);
    auto shot = FrameAndRead();
    EXPECT_TRUE(IsSky(shot->GetPixel32(kWidth / 2, kHeight - 2)));
    EXPECT_TRUE(IsRed(At(*shot, s.camera->WorldToScreenPoint({0, 0.5f, -0.5f}))));
    EXPECT_TRUE(IsGrey(At(*shot, s.camera->WorldToScreenPoint({0, 0, -3}))));
}

TEST_F(RenderScene, LinesAndParticlesAreDrawnInTheirColours) {
    Street s = BuildStreet(world());
    SceneObject* wire = world().CreateObject("Wire");
    auto* line = wire->AddComponent<LineRenderer>();
    line->SetPositions({{-4, 2.5f, 0}, {4, 2.5f, 0}});
    line->SetWidth(0.2f, 0.2f);
    line->SetColor({1, 0, 1, 1});
    SceneObject* spray = world().CreateObject("Spray");
    spray->transform().SetPosition({-2, 0.6f, -2});
    auto* ps = spray->AddComponent<ParticleSystem>();
    ps->startSpeed = 0;
    ps->startSize = 0.6f;
    ps->startColor = ps->endColor = {1, 1, 0, 1};
    ps->Emit(1);

    auto shot = FrameAndRead();
    Color32 onLine = At(*shot, s.camera->WorldToScreenPoint({0, 2.5f, 0}));
    EXPECT_GT(onLine.r, 200);
    EXPECT_LT(onLine.g, 40);
    EXPECT_GT(onLine.b, 200);
    Color32 onParticle = At(*shot, s.camera->WorldToScreenPoint({-2, 0.6f, -2}));
    EXPECT_GT(onParticle.r, 200);
    EXPECT_GT(onParticle.g, 200);
    EXPECT_LT(onParticle.b, 60);
}

TEST_F(RenderScene, ScreenshotFileHoldsTheScreen) {
    BuildStreet(world());
    world().Frame(1.0f / 60);
    auto shot = Screenshot::Read();
    auto file = std::filesystem::temp_directory_path() / ("render_shot_" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(trolleysim_test::Succeeded(Screenshot::Capture(file)));
    auto read = Texture2D::FromPNGFile(file);
    std::filesystem::remove(file);
    ASSERT_TRUE(trolleysim_test::Succeeded(read));
    const std::shared_ptr<Texture2D>& back = read.value();
    EXPECT_EQ(back->width(), kWidth);
    EXPECT_EQ(back->height(), kHeight);
    EXPECT_TRUE(back->GetPixels32() == shot->GetPixels32());

    // A folder that does not exist: refused with a reason, nothing thrown.
    rt::LogCapture log;
    Result<> refused = Screenshot::Capture("/nonexistent-dir/x/shot.png");
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
    EXPECT_FALSE(log.Errors().empty());
}

// A mesh uploaded under one GL context is drawn again under the next one (a window closed and
// opened again): the renderer must not draw with names of the dead context.
TEST(RenderWindowLifecycle, MeshesAndTexturesComeBackAfterANewContext) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WindowOptions o;
    o.width = 160;
    o.height = 120;
    o.hidden = true;
    o.vsync = 0;
    Result<std::unique_ptr<Window>> opened = Window::Create(o);
    if (!opened) GTEST_SKIP() << "no OpenGL 3.3 context on this machine: " << opened.error();
    std::unique_ptr<Window> win = std::move(opened).value();
    auto mesh = Mesh::Box();
    auto tex = std::make_shared<Texture2D>(2, 2);
    tex->SetPixels32(std::vector<Color32>(4, Color32{255, 0, 0, 255}));
    tex->Apply();
    auto mat = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
    mat->SetMainTexture(tex);
    auto drawOnce = [&] {
        World w;
        SceneObject* b = w.CreateObject("Box");
        b->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
        b->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
        SceneObject* c = w.CreateObject("Cam");
        c->transform().SetPosition({0, 0, -3});
        c->AddComponent<Camera>();
        w.Frame(1.0f / 60);
        auto shot = Screenshot::Read();
        return shot ? shot->GetPixel32(80, 60) : Color32{};
    };
    EXPECT_EQ(drawOnce(), (Color32{255, 0, 0, 255}));
    win.reset();
    EXPECT_FALSE(gpu::available());
    opened = Window::Create(o);
    ASSERT_TRUE(opened) << opened.error();
    win = std::move(opened).value();
    EXPECT_EQ(drawOnce(), (Color32{255, 0, 0, 255}));
}

}  // namespace
