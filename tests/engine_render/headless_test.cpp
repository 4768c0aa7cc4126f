// The null renderer: without a window the same components exist, keep their state and run.
#include <cmath>
#include <vector>

#include "engine/render/gpu_context.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_file.h"
#include "render_fixture.h"

using namespace eng;

namespace {

// Shared ground for the tests without a window. GoogleTest builds a new fixture for each test, so
// each gets an empty world, while the static settings and named assets have to be reset by hand.
class RenderHeadless : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test's body from running, so nothing below meets a
        // real GPU by mistake.
        ASSERT_FALSE(gpu::available()) << "these tests run without a window";
        // Quality levels and named assets are static and outlive a world; without these two calls
        // a test would see what an earlier one left.
        QualitySettings::Reset();
        RenderAssets::Clear();
    }
    World world_;
};

// One camera is drawn by the frames and the other, disabled, only by a direct Render(). Both must
// count their renders although no picture is made.
TEST_F(RenderHeadless, CamerasCountTheirFramesAndNothingIsRead) {
    SceneObject* c = world_.CreateObject("Cam");
    auto* cam = c->AddComponent<Camera>();
    auto rtex = std::make_shared<RenderTexture>(32, 32);
    SceneObject* m = world_.CreateObject("Mirror");
    auto* mirror = m->AddComponent<Camera>();
    mirror->targetTexture = rtex;
    // Disabled, so the three frames pass it by and its count of 1 comes from the Render() call
    // alone.
    mirror->SetEnabled(false);

    for (int i = 0; i < 3; ++i) world_.Frame(0.02f);
    mirror->Render();
    Renderer& r = world_.GetSubsystem<Renderer>();
    EXPECT_FALSE(r.hasGpu());
    EXPECT_EQ(cam->renderCount(), 3);
    EXPECT_EQ(mirror->renderCount(), 1);
    EXPECT_EQ(rtex->renderCount(), 1);
    // The texture counts the render but never gets storage on a GPU, so there are no pixels to
    // read back.
    EXPECT_FALSE(rtex->IsCreated());
    EXPECT_TRUE(rtex->ReadPixels().empty());
    EXPECT_EQ(r.stats().drawCalls, 0);
    EXPECT_EQ(Screenshot::Read(), nullptr);
    // Captured only from here on, so the single error counted below belongs to the failed
    // screenshot.
    rt::LogCapture log;
    EXPECT_FALSE(Screenshot::Capture("never.png").ok());
    EXPECT_EQ(log.Errors().size(), 1u);
}

// The window loop hands each frame's present to the renderer: it must run once, before anything of
// the next frame is drawn (a camera's render), and not again in the frames after.
TEST_F(RenderHeadless, AHandedPresentRunsOnceBeforeTheNextFrameIsDrawn) {
    SceneObject* c = world_.CreateObject("Cam");
    auto* cam = c->AddComponent<Camera>();
    Renderer& r = world_.GetSubsystem<Renderer>();
    std::vector<long long> rendersAtPresent;
    world_.Frame(0.02f);
    // The callback notes how many renders the camera had when it ran, which turns the order of
    // present and draw into a number.
    r.PresentBeforeNextDraw([&] { rendersAtPresent.push_back(cam->renderCount()); });
    EXPECT_TRUE(r.presentPending());
    EXPECT_TRUE(rendersAtPresent.empty()) << "nothing runs until the next frame draws";
    world_.Frame(0.02f);
    // The first frame made the count 1. A present that ran after the second frame's render would
    // have noted 2.
    EXPECT_EQ(rendersAtPresent, std::vector<long long>{1}) << "before the second frame's camera render";
    EXPECT_FALSE(r.presentPending());
    // A third frame with nothing handed over: a callback that was kept would run again and add a
    // second entry.
    world_.Frame(0.02f);
    EXPECT_EQ(rendersAtPresent.size(), 1u) << "a present is handed again each frame";
    EXPECT_EQ(cam->renderCount(), 3);
}

TEST_F(RenderHeadless, MainCameraIsTheEnabledOneTaggedMainCamera) {
    SceneObject* a = world_.CreateObject("A");
    a->AddComponent<Camera>();
    SceneObject* b = world_.CreateObject("B");
    b->SetTag("MainCamera");
    auto* main = b->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), main);
    EXPECT_EQ(Camera::allCameras().size(), 2u);
    // Camera A is still enabled, but it has no tag. main() does not fall back to it and returns
    // null, while allCameras() still lists it.
    main->SetEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCameras().size(), 1u);
}

// Screen points are pixels in x and y, with the distance along the camera's view in z. The camera
// is moved and turned so that a missing part of its pose would show.
TEST_F(RenderHeadless, CameraProjectsPointsToTheScreenAndBack) {
    // Fixes the centre of the screen at (400, 300). The resolution is static, so the last line of
    // the test sets it again for the tests that follow.
    Screen::SetResolution(800, 600, false);
    SceneObject* o = world_.CreateObject("Cam");
    o->transform().SetPosition({1, 2, 3});
    o->transform().SetEulerAngles({10, 30, 0});
    auto* cam = o->AddComponent<Camera>();
    cam->fieldOfView = 50;

    // Ten metres straight ahead must land on the centre of the screen with a depth of 10.
    Vector3 ahead = o->transform().position() + o->transform().forward() * 10;
    Vector3 s = cam->WorldToScreenPoint(ahead);
    EXPECT_NEAR(s.x, 400, 1e-2);
    EXPECT_NEAR(s.y, 300, 1e-2);
    EXPECT_NEAR(s.z, 10, 1e-3);
    // Up in the world is up on the screen (pixels from the bottom).
    Vector3 above = cam->WorldToScreenPoint(ahead + o->transform().up());
    EXPECT_GT(above.y, s.y);
    EXPECT_GT(cam->WorldToScreenPoint(ahead + o->transform().right()).x, s.x);
    // Round trip.
    for (Vector3 p : {Vector3{100, 50, 4}, Vector3{700, 580, 25}, Vector3{0, 0, 1}}) {
        // The depth in z picks one point on the pixel's ray; without it the way back to the world
        // would have no single answer.
        Vector3 w = cam->ScreenToWorldPoint(p);
        Vector3 back = cam->WorldToScreenPoint(w);
        EXPECT_NEAR(back.x, p.x, 1e-2);
        EXPECT_NEAR(back.y, p.y, 1e-2);
        EXPECT_NEAR(back.z, p.z, 1e-3);
    }
    Vector3 origin, dir;
    cam->ScreenPointToRay({400, 300}, origin, dir);
    // The ray through the centre runs along the camera's forward. The product is 1 only if dir
    // also has unit length.
    EXPECT_NEAR(Vector3::Dot(dir, o->transform().forward()), 1.0f, 1e-4);
    // The viewport rect restricts the pixels.
    cam->rect = {0.5f, 0, 0.5f, 1};
    // The right half of 800 by 600 starts at x = 400 and is 400 wide. The aspect follows this
    // rectangle, 400 / 600, and not the whole screen.
    EXPECT_EQ(cam->pixelRect(), (Rect{400, 0, 400, 600}));
    EXPECT_NEAR(cam->aspect(), 400.0f / 600.0f, 1e-6);
    Screen::SetResolution(1280, 720, false);
}

TEST_F(RenderHeadless, LineRendererKeepsItsPoints) {
    SceneObject* o = world_.CreateObject("Rope");
    o->transform().SetPosition({10, 0, 0});
    auto* line = o->AddComponent<LineRenderer>();
    // Makes three points at zero. Index 1 is never set and must still read as zero below.
    line->SetPositionCount(3);
    line->SetPosition(0, {0, 1, 0});
    line->SetPosition(2, {2, 1, 0});
    line->SetPosition(3, {9, 9, 9});  // past the end: ignored
    // A negative index is ignored as well, just like one past the end.
    line->SetPosition(-1, {9, 9, 9});
    line->SetWidth(0.05f, 0.02f);
    line->SetColor({1, 0, 1, 1});
    for (int i = 0; i < 5; ++i) world_.Frame(0.02f);

    ASSERT_EQ(line->positionCount(), 3);
    // The object stands at x = 10, yet the points come back as they were set: GetPosition does not
    // add the transform.
    EXPECT_EQ(line->GetPosition(0), (Vector3{0, 1, 0}));
    EXPECT_EQ(line->GetPosition(1), (Vector3{0, 0, 0}));
    EXPECT_EQ(line->GetPosition(2), (Vector3{2, 1, 0}));
    // Reading past the end gives a zero vector instead of failing.
    EXPECT_EQ(line->GetPosition(7), (Vector3{0, 0, 0}));
    EXPECT_FLOAT_EQ(line->startWidth, 0.05f);
    EXPECT_FLOAT_EQ(line->endWidth, 0.02f);
    EXPECT_EQ(line->endColor, (Color{1, 0, 1, 1}));
    // Points in the object's own space move with it.
    line->useWorldSpace = false;
    // The object's position is added: (2, 1, 0) + (10, 0, 0) = (12, 1, 0).
    EXPECT_EQ(line->WorldPositions()[2], (Vector3{12, 1, 0}));
    line->SetPositionCount(1);
    EXPECT_EQ(line->positionCount(), 1);
    // A negative count is taken as zero.
    line->SetPositionCount(-4);
    EXPECT_EQ(line->positionCount(), 0);
}

// material() copies the shared material at the first access and puts the copy in its place. The
// widths of the textures, 4 for shared and 8 for autumn, tell which material a value came from.
TEST_F(RenderHeadless, MaterialInstanceLeavesTheSharedMaterialAlone) {
    auto shared = std::make_shared<Material>(Shader::Find("Standard"));
    shared->SetMainTexture(std::make_shared<Texture2D>(4, 4));
    SceneObject* a = world_.CreateObject("Tree A");
    auto* ra = a->AddComponent<MeshRenderer>();
    ra->SetSharedMaterial(shared);
    SceneObject* b = world_.CreateObject("Tree B");
    auto* rb = b->AddComponent<MeshRenderer>();
    rb->SetSharedMaterial(shared);

    auto autumn = std::make_shared<Texture2D>(8, 8);
    Material* own = ra->material();
    own->SetMainTexture(autumn);
    own->SetColor({1, 0.5f, 0, 1});
    EXPECT_NE(own, shared.get());
    EXPECT_EQ(ra->material(), own) << "one instance per renderer";
    EXPECT_EQ(ra->sharedMaterial().get(), own) << "the instance is what the renderer now uses";
    // The changes made through the instance must not reach the shared material, which the other
    // tree still uses.
    EXPECT_EQ(shared->mainTexture()->width(), 4);
    EXPECT_EQ(shared->color(), Color::white());
    EXPECT_EQ(rb->sharedMaterial(), shared);
    // A new shared material replaces the instance; the next access makes a new copy of it.
    ra->SetSharedMaterial(shared);
    EXPECT_FALSE(ra->hasInstancedMaterial());
    EXPECT_EQ(ra->sharedMaterial(), shared);
    Material* again = ra->material();
    EXPECT_NE(again, shared.get());
    EXPECT_EQ(again->mainTexture()->width(), 4) << "copied from the shared material, not the old instance";
}

// Highlights and reflections each have two switches, a float and a keyword. The test sets both,
// then takes them back in steps to see which of them count.
TEST_F(RenderHeadless, LiveryRecipeOnTheStandardShader) {
    Shader* standard = Shader::Find("Standard");
    ASSERT_NE(standard, nullptr);
    rt::LogCapture log;
    EXPECT_EQ(Shader::Find("No Such Shader"), nullptr);
    Material m(standard);
    m.SetColor({1, 1, 1, 1});
    m.SetFloat("_Glossiness", 0);
    m.SetFloat("_SpecularHighlights", 0);
    m.SetFloat("_GlossyReflections", 0);
    m.EnableKeyword("_SPECULARHIGHLIGHTS_OFF");
    m.EnableKeyword("_GLOSSYREFLECTIONS_OFF");
    EXPECT_FALSE(m.specularHighlightsOn());
    EXPECT_FALSE(m.glossyReflectionsOn());
    EXPECT_TRUE(m.IsKeywordEnabled("_SPECULARHIGHLIGHTS_OFF"));
    // The keyword is lifted and the float set back to 1, so nothing holds the highlights off any
    // more.
    m.DisableKeyword("_SPECULARHIGHLIGHTS_OFF");
    m.SetFloat("_SpecularHighlights", 1);
    EXPECT_TRUE(m.specularHighlightsOn());
    // Either switch alone turns reflections off.
    m.DisableKeyword("_GLOSSYREFLECTIONS_OFF");
    // The keyword is gone, but _GlossyReflections is still 0 from above, and that is enough to
    // keep reflections off.
    EXPECT_FALSE(m.glossyReflectionsOn());
    // A new material starts from the shader's default of 0.5. The 0 set on m belongs to m and did
    // not change the shader.
    EXPECT_FLOAT_EQ(Material(standard).GetFloat("_Glossiness"), 0.5f);
    EXPECT_FALSE(m.transparent());
    EXPECT_TRUE(Material(Shader::Find("Sprites/Default")).transparent());
}

TEST_F(RenderHeadless, SkyRotationIsAFloatOfTheSceneSky) {
    RenderSettings& s = world_.GetSubsystem<Renderer>().settings();
    ASSERT_TRUE(s.skybox);
    EXPECT_EQ(s.skybox->shader()->kind(), ShaderKind::Sky);
    s.skybox->SetFloat("_Rotation", 0);
    // Reads and writes the float three times, 3 * 1.5 = 4.5, as a script turning the sky would.
    // The result is then read through RenderSettings::Current(), which must reach the same sky
    // material.
    for (int i = 0; i < 3; ++i) s.skybox->SetFloat("_Rotation", s.skybox->GetFloat("_Rotation") + 1.5f);
    EXPECT_FLOAT_EQ(RenderSettings::Current().skybox->GetFloat("_Rotation"), 4.5f);
    // A Skybox component elsewhere than on a camera becomes the scene's sky while enabled.
    SceneObject* o = world_.CreateObject("Sky");
    auto* sky = o->AddComponent<Skybox>();
    EXPECT_EQ(s.skybox, sky->material);
    // Kept in a variable of its own, so the check after disabling compares with the very material
    // that was the sky.
    auto before = sky->material;
    sky->SetEnabled(false);
    EXPECT_NE(s.skybox, before);
}

// Follows one system through its life: steady emission, Stop, a restart, Stop with clearing, a
// single shot and the cap. Each part starts from the state the last one left.
TEST_F(RenderHeadless, ParticlesEmitAtTheirRateAndFadeAfterStop) {
    SceneObject* o = world_.CreateObject("Snow");
    auto* ps = o->AddComponent<ParticleSystem>();  // plays on wake
    // The system is already playing when these values are set, so they must take effect without a
    // new Play().
    ps->emissionRate = 20;
    ps->startLifetime = 2;
    ps->startSpeed = 1;
    ps->gravityModifier = 0;
    EXPECT_TRUE(ps->isPlaying());
    for (int i = 0; i < 50; ++i) world_.Frame(0.02f);  // one second
    // 20 a second for 50 * 0.02 = 1 second. The lifetime of 2 seconds is longer, so none has died
    // yet; one more or less is allowed for rounding.
    EXPECT_NEAR(ps->particleCount(), 20, 1);
    // They fly along the object's +Z at the start speed.
    const auto& first = ps->particles().front();
    // The first particle in the list is nearly one second old, and at speed 1 without gravity it
    // has flown almost 1 m.
    EXPECT_GT(first.position.z, 0.8f);
    EXPECT_LT(std::fabs(first.position.x), 0.4f);

    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    // Stop() without an argument ends the emission only; the living particles stay and age.
    int left = ps->particleCount();
    world_.Frame(0.02f);
    EXPECT_LE(ps->particleCount(), left) << "no new particles after Stop";
    // 110 * 0.02 = 2.2 seconds, a little more than the lifetime of 2, so the last one emitted is
    // gone too.
    for (int i = 0; i < 110; ++i) world_.Frame(0.02f);
    EXPECT_EQ(ps->particleCount(), 0) << "all lived out their lifetime";

    ps->Play();
    world_.Frame(0.5f);
    EXPECT_GT(ps->particleCount(), 0);
    // With true the living particles are removed at once, without waiting for a frame.
    ps->Stop(true);
    EXPECT_EQ(ps->particleCount(), 0);

    // A single shot ends by itself.
    ps->looping = false;
    ps->duration = 0.1f;
    ps->Play();
    // 0.2 seconds, twice the duration of the shot. With looping off the system must have stopped
    // by itself.
    for (int i = 0; i < 10; ++i) world_.Frame(0.02f);
    EXPECT_FALSE(ps->isPlaying());
    // The cap holds.
    ps->maxParticles = 5;
    // Emit asks for ten times the cap, and the cap must hold for direct calls as well.
    ps->Emit(50);
    EXPECT_LE(ps->particleCount(), 5);
}

TEST_F(RenderHeadless, SprayByDistanceComesOnlyWhileTheEmitterTravels) {
    SceneObject* o = world_.CreateObject("Spray");
    auto* ps = o->AddComponent<ParticleSystem>();
    // With no rate over time, each particle counted below comes from distance travelled.
    ps->emissionRate = 0;
    ps->emissionPerMetre = 6;
    ps->startLifetime = 100;  // nothing dies while counting
    for (int i = 0; i < 50; ++i) world_.Frame(0.02f);
    EXPECT_EQ(ps->particleCount(), 0) << "a standing emitter throws up nothing";

    for (int i = 0; i < 50; ++i) {  // 10 m in one second
        o->transform().SetPosition(o->transform().position() + Vector3{0, 0, 0.2f});
        world_.Frame(0.02f);
    }
    // 10 m at 6 per metre gives 60.
    EXPECT_NEAR(ps->particleCount(), 60, 1);

    const int before = ps->particleCount();
    // Counted as travel, 500 m would throw up 3000 particles at once.
    o->transform().SetPosition(o->transform().position() + Vector3{500, 0, 0});  // put elsewhere
    world_.Frame(0.02f);
    EXPECT_EQ(ps->particleCount(), before) << "a jump is no drive";

    // Stopped and moved, then started again: the distance counts from the new start only.
    ps->Stop();
    // 15 m would be worth 90 particles if the distance were still counted when Play() starts
    // again.
    o->transform().SetPosition(o->transform().position() + Vector3{0, 0, 15});
    world_.Frame(0.02f);
    ps->Play();
    world_.Frame(0.02f);
    EXPECT_EQ(ps->particleCount(), before);
}

// Values out of range are brought to the nearest limit or allowed step, and each setter tells the
// listeners, even when the result is the same as before.
TEST_F(RenderHeadless, QualitySettingsNamesLevelsAndListeners) {
    EXPECT_EQ(QualitySettings::names(),
              (std::vector<std::string>{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"}));
    int calls = 0;
    // The listener holds a reference to a local variable, so it must be removed before the test
    // returns; the settings outlive it.
    int id = QualitySettings::AddListener([&] { ++calls; });
    auto v0 = QualitySettings::version();
    QualitySettings::SetQualityLevel(0);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::Disable);
    QualitySettings::SetQualityLevel(5);
    EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::All);
    EXPECT_EQ(QualitySettings::antiAliasing(), 8);
    // There are six levels, 0 to 5, so 99 becomes 5. The level does not change by this, but the
    // call still counts for the listener.
    QualitySettings::SetQualityLevel(99);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 5);
    // 3 samples become 2, and in the same way the limit of 7 becomes 3 and the scale of 9 becomes
    // 2.
    QualitySettings::SetAntiAliasing(3);
    EXPECT_EQ(QualitySettings::antiAliasing(), 2);
    QualitySettings::SetMasterTextureLimit(7);
    EXPECT_EQ(QualitySettings::masterTextureLimit(), 3);
    QualitySettings::SetRenderScale(9);
    EXPECT_FLOAT_EQ(QualitySettings::renderScale(), 2);
    EXPECT_GT(QualitySettings::version(), v0);
    // Three levels, antialiasing, texture limit and render scale: one call for each of the six
    // setters.
    EXPECT_EQ(calls, 6);
    QualitySettings::RemoveListener(id);
    // A change after the removal must leave the count at 6.
    QualitySettings::SetVSyncCount(0);
    EXPECT_EQ(calls, 6);

    // Each name goes to its value and back. An unknown name gives an empty result, so only known
    // names may be dereferenced like this.
    for (const char* n : {"Disable", "HardOnly", "All"})
        EXPECT_STREQ(QualitySettings::ShadowQualityName(*QualitySettings::ShadowQualityFromName(n)), n);
    for (const char* n : {"Low", "Medium", "High", "VeryHigh"})
        EXPECT_STREQ(QualitySettings::ShadowResolutionName(*QualitySettings::ShadowResolutionFromName(n)), n);
    EXPECT_FALSE(QualitySettings::ShadowQualityFromName("Soft"));
    EXPECT_EQ(QualitySettings::ShadowMapSize(ShadowResolution::VeryHigh), 4096);
}

TEST_F(RenderHeadless, TextMeasuresWithoutAWindow) {
    Font* f = Font::Default();
    ASSERT_NE(f, nullptr) << "DejaVu Sans is installed with the game";
    for (char32_t c : {U'A', U'ж', U'Ї', U'ł', U'ß', U'ў'})
        EXPECT_TRUE(f->HasGlyph(c)) << static_cast<int>(c);
    Vector2 one = Renderer2D::MeasureText("Следующая", 20);
    Vector2 twice = Renderer2D::MeasureText("СледующаяСледующая", 20);
    Vector2 big = Renderer2D::MeasureText("Следующая", 40);
    EXPECT_GT(one.x, 50);
    // Twice the text is twice as wide, within a pixel, and so is the same text at twice the size.
    EXPECT_NEAR(twice.x, 2 * one.x, 1.0f);
    EXPECT_NEAR(big.x, 2 * one.x, 0.5f);
    EXPECT_NEAR(one.y, f->lineHeight(20), 1e-4);
    EXPECT_GT(f->ascent(20), f->descent(20));
    // A text of several lines is as wide as its widest line, here the middle one, and as high as
    // its number of lines times the line height.
    Vector2 lines = Renderer2D::MeasureText("ab\nСледующая\nc", 20);
    EXPECT_FLOAT_EQ(lines.x, one.x);
    EXPECT_FLOAT_EQ(lines.y, 3 * f->lineHeight(20));
    EXPECT_EQ(Renderer2D::MeasureText("", 20).x, 0);
    // A space has width and no image; drawing headless only queues.
    EXPECT_GT(f->Advance(U' ', 20), 0);
    // Fetched for its effect alone: the world's renderer has to be there before text is queued, as
    // its next frame empties the queue.
    world_.GetSubsystem<Renderer>();
    Renderer2D::DrawText("x", {0, 0}, 20, Color::white());
    // One visible character makes one quad. The next frame clears the queue even though nothing
    // can be drawn.
    EXPECT_EQ(Renderer2D::queuedQuads(), 1);
    world_.Frame(0.02f);
    EXPECT_EQ(Renderer2D::queuedQuads(), 0);
}

TEST(RenderUtf8, MalformedBytesBecomeReplacementCharacters) {
    // Characters of one, two, three and four bytes, in that order.
    EXPECT_EQ(DecodeUtf8("aЖ€😀"), (std::u32string{U'a', U'Ж', U'€', U'😀'}));
    // The literal is split because a hex escape takes all the hex digits that follow, and the
    // letter a is one of them.
    EXPECT_EQ(DecodeUtf8("\xff"
                         "a"),
              (std::u32string{0xFFFD, U'a'}));
    EXPECT_EQ(DecodeUtf8("\xd0"), (std::u32string{0xFFFD}));                          // cut short
    // Each byte of a bad sequence gives a replacement of its own: two here, three for the
    // surrogate below.
    EXPECT_EQ(DecodeUtf8("\xc0\xaf"), (std::u32string{0xFFFD, 0xFFFD}));              // overlong '/'
    EXPECT_EQ(DecodeUtf8("\xed\xa0\x80"), (std::u32string{0xFFFD, 0xFFFD, 0xFFFD}));  // surrogate
}

// Scene files: a template with render components builds materials, meshes and sky from its data.
TEST_F(RenderHeadless, SceneDataMakesMeshesMaterialsAndCameraTargets) {
    // The component types must be registered before the template is built, since the data names
    // them only by text.
    ComponentRegistry::AddModule(RegisterRenderComponents);
    for (const char* n : {"Camera", "Light", "MeshFilter", "MeshRenderer", "LineRenderer", "ParticleSystem",
                          "Skybox", "SceneLighting"})
        EXPECT_NE(ComponentRegistry::Find(n), nullptr) << n;
    Json root = Json::parse(R"({
        "name": "Depot",
        "components": [ {"type": "SceneLighting", "ambientLight": [0.1, 0.2, 0.3]} ],
        "children": [
          {"name": "Wall", "components": [
             {"type": "MeshFilter", "mesh": {"primitive": "RoundedBox", "size": [2, 3, 4], "bevel": 0.1}},
             {"type": "MeshRenderer", "materials": [
                {"name": "DepotPaint", "color": [0.2, 0.4, 0.6], "glossiness": 0.1,
                 "keywords": ["_SPECULARHIGHLIGHTS_OFF"]}]}]},
          {"name": "Wall2", "components": [
             {"type": "MeshFilter", "mesh": {"vertices": [0,0,0, 1,0,0, 0,1,0], "triangles": [0, 2, 1]}},
             {"type": "MeshRenderer", "materials": [{"name": "DepotPaint"}]}]},
          {"name": "Mirror", "components": [
             {"type": "Camera", "clearFlags": "SolidColor", "targetTexture": "LeftMirror",
              "targetTextureWidth": 128, "targetTextureHeight": 64}]},
          {"name": "Sun", "components": [{"type": "Light", "lightType": "Directional", "shadows": "Hard", "intensity": 0.7}]}
        ]})");
    Template t("Depot", root, "test");
    SceneObject* depot = Instantiate(t, nullptr);
    ASSERT_NE(depot, nullptr);

    auto* wall = depot->transform().Find("Wall")->gameObject().GetComponent<MeshFilter>();
    ASSERT_TRUE(wall->mesh());
    // The height is the 3 from the size [2, 3, 4]; the bevel rounds the edges inwards and adds
    // nothing.
    EXPECT_NEAR(wall->mesh()->bounds().size().y, 3, 1e-5);
    auto* paint = depot->transform().Find("Wall")->gameObject().GetComponent<MeshRenderer>();
    ASSERT_TRUE(paint->sharedMaterial());
    // The data gives three numbers, and alpha is filled in as 1.
    EXPECT_EQ(paint->sharedMaterial()->color(), (Color{0.2f, 0.4f, 0.6f, 1}));
    EXPECT_FALSE(paint->sharedMaterial()->specularHighlightsOn());
    // The same material name is the same material.
    auto* paint2 = depot->transform().Find("Wall2")->gameObject().GetComponent<MeshRenderer>();
    // Wall2 gives only the name, so it can get its colour and keywords only from the material that
    // Wall described.
    EXPECT_EQ(paint2->sharedMaterial(), paint->sharedMaterial());
    auto* tri = depot->transform().Find("Wall2")->gameObject().GetComponent<MeshFilter>();
    ASSERT_TRUE(tri->mesh());
    EXPECT_EQ(tri->mesh()->triangleCount(), 1);
    // In the order 0, 2, 1 the edges are (0, 1, 0) and (1, 0, 0), and their cross product is (0,
    // 0, -1).
    EXPECT_NEAR(tri->mesh()->normals()[0].z, -1, 1e-5) << "normals made from the winding";

    auto* cam = depot->transform().Find("Mirror")->gameObject().GetComponent<Camera>();
    EXPECT_EQ(cam->clearFlags, CameraClearFlags::SolidColor);
    ASSERT_TRUE(cam->targetTexture);
    // The texture is held under its name, so a material elsewhere can ask for what this camera
    // draws.
    EXPECT_EQ(cam->targetTexture, RenderAssets::RenderTextureNamed("LeftMirror"));
    EXPECT_EQ(cam->targetTexture->width(), 128);
    auto* sun = depot->transform().Find("Sun")->gameObject().GetComponent<Light>();
    EXPECT_EQ(sun->shadows, LightShadows::Hard);
    EXPECT_EQ(world_.GetSubsystem<Renderer>().sun(), sun);
    EXPECT_EQ(RenderSettings::Current().ambientLight, (Color{0.1f, 0.2f, 0.3f, 1}));
}

// Each source has a single fault, so the one error logged must be about that fault, and Build must
// return null instead of a partial mesh.
TEST_F(RenderHeadless, BrokenMeshDataIsRefusedWithAMessage) {
    struct Case {
        const char* what;
        MeshSource src;
    };
    MeshSource oddVerts;
    // Four numbers do not divide into points of three.
    oddVerts.vertices = {0, 0, 0, 1};
    MeshSource badIndex;
    badIndex.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Three vertices allow the indices 0 to 2, so 3 is the first one past the end.
    badIndex.triangles = {0, 1, 3};
    MeshSource negIndex = badIndex;
    negIndex.triangles = {0, -1, 2};
    MeshSource shortUv = badIndex;
    // Good triangles replace the copied bad ones, which leaves the uv list as the only fault:
    // three vertices need six numbers and it has three.
    shortUv.triangles = {0, 1, 2};
    shortUv.uv = {0, 0, 1};
    MeshSource unknown;
    unknown.primitive = "Teapot";
    for (const Case& c : {Case{"odd vertex list", oddVerts}, Case{"index past the end", badIndex},
                          Case{"negative index", negIndex}, Case{"short uv list", shortUv},
                          Case{"unknown primitive", unknown}}) {
        // A new capture for each case, so the count of one error is not mixed with that of the
        // case before.
        rt::LogCapture log;
        EXPECT_EQ(c.src.Build("Thing"), nullptr) << c.what;
        EXPECT_EQ(log.Errors().size(), 1u) << c.what;
    }
}

}  // namespace
