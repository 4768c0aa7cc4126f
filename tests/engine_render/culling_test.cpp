// What a camera leaves out: the coarse ground grid never changes a renderer's verdict, and the
// bounds the renderer keeps between frames follow every change that moves what a renderer draws.
#include <cmath>
#include <functional>
#include <random>

#include "engine/render/cull_grid.h"
#include "engine/render/gpu_context.h"
#include "render_fixture.h"

using namespace eng;

namespace {

// ---------------------------------------------------------------- the grid on its own

struct TestSphere {
    // World space, the same space the view-projection matrices below start from. The grid and the
    // frustum are both given this centre and radius unchanged, so any difference in the verdicts
    // comes from the grid.
    Vector3 c;
    float r;
};

// A view to test against: projection times view, in that order, and a name that is only printed
// when a check fails.
struct Volume {
    const char* name;
    Matrix4x4 viewProj;
};

// A view matrix is the inverse of the camera's pose. The pose has unit scale, so distances survive
// and sphere radii need no correction. The two points must differ, or there is no direction to
// look in.
Matrix4x4 LookFrom(Vector3 eye, Vector3 target) {
    Quaternion rot = Quaternion::LookRotation(target - eye, Vector3::up());
    return Matrix4x4::TRS(eye, rot, Vector3::one()).inverse();
}

// Each sphere is judged twice, directly by the frustum and through its square. A square may answer
// kOutside or kInside only if that holds for each sphere in it; kPartial claims nothing and is not
// checked.
TEST(CullGrid, NoSquareDecidesOtherwiseThanTheTestOfEachSphere) {
    // A city's worth of spheres, small and wide, some straddling squares, some far off.
    std::mt19937 rng(11);
    // Small radii reach 30 m, so some spheres are wider than a 16 m square, while the wide ones
    // start at 60 m and go far beyond the largest square of 150 m.
    std::uniform_real_distribution<float> x(-1500, 1500), y(-20, 60), small(0.05f, 30), wide(60, 900);
    std::vector<TestSphere> spheres;
    // Every fiftieth sphere is wide, 120 of the 6000. The braces fix the order of the random draws
    // from left to right, so the seed gives the same scene on each run with one standard library.
    for (int i = 0; i < 6000; ++i)
        spheres.push_back({{x(rng), y(rng), x(rng)}, i % 50 == 0 ? wide(rng) : small(rng)});
    spheres.push_back({{0, 0, 0}, 0});  // a point
    spheres.push_back({{1e7f, 0, -1e7f}, 1});

    const Volume volumes[] = {
        {"street view",
         Matrix4x4::Perspective(60, 16.0f / 9, 0.3f, 2000) * LookFrom({0, 2, 0}, {100, 1, 300})},
        {"from above", Matrix4x4::Perspective(45, 1, 1, 3000) * LookFrom({200, 800, -100}, {0, 0, 0})},
        {"narrow and short",
         Matrix4x4::Perspective(10, 2, 0.1f, 150) * LookFrom({-700, 3, 400}, {-600, 3, 420})},
        {"sun's box",
         Matrix4x4::Ortho(-120, 120, -120, 120, 0.05f, 600) * LookFrom({300, 300, 300}, {0, 0, 0})},
    };
    // Squares smaller than many spheres, of middling size, and larger than all the small ones: the
    // verdicts must hold for each.
    for (float cellSize : {16.0f, 64.0f, 150.0f}) {
        CullGrid grid(cellSize);
        std::vector<int> cells;
        // All squares are handed out before the bounds are built, and cells[i] stays the square of
        // spheres[i] for the rest of the loop.
        for (const TestSphere& s : spheres) cells.push_back(grid.CellFor(s.c, s.r));
        // Bounds start empty and grow with each Include. A sphere left out here would not be
        // covered by its square's box, and the square's verdict would say nothing about it.
        grid.ClearBounds();
        for (size_t i = 0; i < spheres.size(); ++i) grid.Include(cells[i], spheres[i].c, spheres[i].r);
        for (const Volume& v : volumes) {
            SCOPED_TRACE(std::string(v.name) + ", squares of " + std::to_string(cellSize) + " m");
            const Frustum f = FrustumOf(v.viewProj);
            std::vector<std::uint8_t> states;
            grid.Classify(f, states);
            // One state per square. This is an ASSERT because the loop below indexes states by
            // square and would read past the end of a shorter list.
            ASSERT_EQ(static_cast<int>(states.size()), grid.cellCount());
            // The counts feed the check after the loop. Of 6002 spheres, if 1002 are in view, 5000
            // are not, and more than 2500 of those must have gone by a kOutside square.
            int outside = 0, inside = 0, seen = 0;
            for (size_t i = 0; i < spheres.size(); ++i) {
                const bool in = f.SphereInside(spheres[i].c, spheres[i].r);
                seen += in ? 1 : 0;
                const std::uint8_t st = states[static_cast<size_t>(cells[i])];
                if (st == CullGrid::kOutside) {
                    ++outside;
                    EXPECT_FALSE(in) << "sphere " << i << " left out with its square but in view";
                } else if (st == CullGrid::kInside) {
                    ++inside;
                    EXPECT_TRUE(in) << "sphere " << i << " taken with its square but out of view";
                }
            }
            // The grid does its work: most of what is out of view goes by the square.
            EXPECT_GT(outside, static_cast<int>(spheres.size() - static_cast<size_t>(seen)) / 2);
            // A view that holds nothing would pass the checks above without testing much.
            EXPECT_GT(seen, 0);
        }
    }
}

// The same grid serves several frames in turn: ClearBounds, Include for what is there now, then
// Classify. Squares outlive ClearBounds, but their boxes must not.
TEST(CullGrid, SquaresFollowTheSpheresOfTheFrame) {
    CullGrid grid(50);
    const Frustum f = FrustumOf(Matrix4x4::Perspective(60, 1, 0.3f, 500) * LookFrom({0, 2, -10}, {0, 2, 0}));
    // One sphere straight ahead, then moved behind the camera into a square of its own.
    int cell = grid.CellFor({0, 2, 20}, 1);
    grid.ClearBounds();
    grid.Include(cell, {0, 2, 20}, 1);
    std::vector<std::uint8_t> states;
    grid.Classify(f, states);
    // kInside and kPartial are both right for a sphere in view; only kOutside would lose it.
    EXPECT_NE(states[static_cast<size_t>(cell)], CullGrid::kOutside);

    // The two places are 220 m apart, more than four squares of 50 m, so they cannot share one.
    // This may add a square, so states can be indexed with it only after the next Classify.
    const int behind = grid.CellFor({0, 2, -200}, 1);
    EXPECT_NE(behind, cell);
    grid.ClearBounds();
    grid.Include(behind, {0, 2, -200}, 1);
    grid.Classify(f, states);
    EXPECT_EQ(states[static_cast<size_t>(behind)], CullGrid::kOutside);
    EXPECT_EQ(states[static_cast<size_t>(cell)], CullGrid::kOutside) << "an emptied square keeps no old box";

    // Wider than a square, or not a number: always tested one by one.
    for (TestSphere s :
         {TestSphere{{0, 2, -200}, 80}, TestSphere{{NAN, 0, 0}, 1}, TestSphere{{0, 0, 0}, INFINITY}}) {
        // The first sphere lies wholly behind the camera, reaching z = -120 while the camera
        // stands at z = -10, and still must not be kOutside. NaN and infinity fit no square, yet
        // the index returned has to be valid.
        const int c = grid.CellFor(s.c, s.r);
        grid.ClearBounds();
        grid.Include(c, s.c, s.r);
        grid.Classify(f, states);
        EXPECT_EQ(states[static_cast<size_t>(c)], CullGrid::kPartial);
    }
}

// ---------------------------------------------------------------- the renderer's kept bounds

class Culling : public rt::GlSuite {
public:
    // A camera 6 m back and 3 m up looking at the origin, where a red box may stand.
    Camera* MakeCamera() {
        SceneObject* cam = world().CreateObject("Camera");
        cam->transform().SetPosition({0, 3, -6});
        cam->transform().LookAt(Vector3{0, 0.5f, 0});
        auto* c = cam->AddComponent<Camera>();
        // A black background, so that a red pixel can only come from a box.
        c->clearFlags = CameraClearFlags::SolidColor;
        c->backgroundColor = {0, 0, 0, 1};
        return c;
    }
    SceneObject* MakeBox(Vector3 at) {
        SceneObject* box = CreatePrimitive(world(), PrimitiveType::Box, "Box");
        box->transform().SetPosition(at);
        box->GetComponent<MeshRenderer>()->SetSharedMaterial(rt::Flat({1, 0, 0, 1}));
        return box;
    }
    // Draws a whole frame, then reads the pixel where the centre of a box at the origin would
    // appear. Each call moves the world on by a frame. A picture that could not be read counts as
    // not red.
    bool RedAtOrigin(Camera& cam) {
        auto shot = FrameAndRead();
        if (!shot) return false;
        Vector3 p = cam.WorldToScreenPoint({0, 0.5f, 0});
        Color32 c = shot->GetPixel32(static_cast<int>(p.x), static_cast<int>(p.y));
        return c.r > 80 && c.g < 40 && c.b < 40;
    }
};

// Each case sets up a box, draws a frame (so the renderer has kept its bounds), changes something,
// and says whether the box is then seen at the origin.
struct Change {
    // The name becomes part of the test's name, so it may hold only letters and digits.
    const char* name;
    std::function<SceneObject*(Culling&, World&)> setUp;
    // Runs between the two pictures, on the object that setUp returned.
    std::function<void(World&, SceneObject&)> change;
    bool seenAfter;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

Mesh* BoxMeshOf(SceneObject& o) {
    return o.GetComponent<MeshFilter>()->mesh();
}
std::vector<Vector3> Shifted(const std::vector<Vector3>& v, Vector3 by) {
    std::vector<Vector3> out;
    for (Vector3 p : v) out.push_back(p + by);
    return out;
}

class CullingFollows : public Culling, public ::testing::WithParamInterface<Change> {
public:
    static SceneObject* Make(Culling& fixture, Vector3 at) { return fixture.MakeBox(at); }
};

TEST_P(CullingFollows, WhatChangesAboutARenderer) {
    const Change& c = GetParam();
    Camera* cam = MakeCamera();
    SceneObject* box = c.setUp(*this, world());
    // This frame is needed even where the box is out of view: it gives the renderer bounds to
    // keep, which the change must then make stale.
    const bool seenBefore = RedAtOrigin(*cam);
    EXPECT_NE(seenBefore, c.seenAfter) << "the case must change what is seen";
    c.change(world(), *box);
    EXPECT_EQ(RedAtOrigin(*cam), c.seenAfter);
    // Seen in this frame or the last one: one frame more, and it says what this one saw.
    world().Frame(1.0f / 60);
    // By now two frames have been drawn since the change, so what was seen before it no longer
    // counts in isVisible().
    if (MeshRenderer* mr = box->GetComponent<MeshRenderer>(); mr && mr->isActiveAndEnabled()) {
        EXPECT_EQ(mr->isVisible(), c.seenAfter);
    }
}

// kFar is 5 km away (4000 and 3000 along the axes). kRight is near but about 80 degrees to the
// side of the camera's view.
const Vector3 kFar{4000, 0.5f, 3000}, kRight{40, 0.5f, 0};

INSTANTIATE_TEST_SUITE_P(
    Renderer, CullingFollows,
    ::testing::Values(
        Change{"MovedFromAcrossTheCityIntoView",
               [](Culling& fixture, World&) { return CullingFollows::Make(fixture, kFar); },
               [](World&, SceneObject& b) {
                   b.transform().SetPosition({0, 0.5f, 0});
               },
               true},
        Change{"MovedOutOfView",
               [](Culling& fixture, World&) {
                   return CullingFollows::Make(fixture, {0, 0.5f, 0});
               },
               [](World&, SceneObject& b) {
                   b.transform().SetPosition({0, 0.5f, -300});
               },
               false},
        Change{"ItsParentMoved",
               [](Culling& fixture, World& w) {
                   SceneObject* parent = w.CreateObject("Parent");
                   parent->transform().SetPosition(kFar);
                   SceneObject* b = CullingFollows::Make(fixture, kFar);
                   // The case relies on SetParent leaving the box where it stands. Its offset from
                   // the parent is then zero, and moving the parent alone brings it to the origin.
                   b->transform().SetParent(&parent->transform());
                   return b;
               },
               [](World&, SceneObject& b) {
                   b.transform().parent()->SetPosition({0, 0.5f, 0});
               },
               true},
        Change{"ItsMeshVerticesMovedIntoView",
               [](Culling& fixture, World&) { return CullingFollows::Make(fixture, kRight); },
               [](World&, SceneObject& b) {
                   // The shift is (-40, 0, 0) while the transform stays at x = 40: a vertex at
                   // local x 0.5 goes to -39.5 and stands at 0.5 in the world. Only the mesh's
                   // bounds tell of the change.
                   Mesh* m = BoxMeshOf(b);
                   m->SetVertices(Shifted(m->vertices(), Vector3{} - kRight + Vector3{0, 0.5f, 0}));
               },
               true},
        Change{"ItsMeshReplaced",
               [](Culling& fixture, World&) { return CullingFollows::Make(fixture, kRight); },
               [](World&, SceneObject& b) {
                   auto m = Mesh::Box();
                   // The new mesh is shifted before the filter gets it, so the swap itself is the
                   // only change the renderer can notice.
                   m->SetVertices(Shifted(m->vertices(), Vector3{} - kRight + Vector3{0, 0.5f, 0}));
                   b.GetComponent<MeshFilter>()->SetSharedMesh(m);
               },
               true},
        Change{"AFilterAddedAfterTheRenderer",
               [](Culling&, World& w) {
                   SceneObject* b = w.CreateObject("Box");
                   b->transform().SetPosition({0, 0.5f, 0});
                   // With no filter there is no mesh and nothing to bound in the first frame; the
                   // renderer has to notice the filter that arrives later.
                   b->AddComponent<MeshRenderer>()->SetSharedMaterial(rt::Flat({1, 0, 0, 1}));
                   return b;
               },
               [](World&, SceneObject& b) { b.AddComponent<MeshFilter>()->SetSharedMesh(Mesh::Box()); },
               true},
        Change{"ItsFilterDestroyed",
               [](Culling& fixture, World&) {
                   return CullingFollows::Make(fixture, {0, 0.5f, 0});
               },
               [](World& w, SceneObject& b) {
                   w.Destroy(b.GetComponent<MeshFilter>());
                   w.Frame(1.0f / 60);  // gone at the end of this frame
               },
               false},
        Change{"ItsRendererReenabledAfterOthersWent",
               [](Culling& fixture, World& w) {
                   SceneObject* b = CullingFollows::Make(fixture, {0, 0.5f, 0});
                   b->GetComponent<MeshRenderer>()->SetEnabled(false);
                   // These come and go while the box's renderer is off. It must return with its
                   // own bounds, whatever was kept for the others. They stand at x = 3 to 7, clear
                   // of the pixel that is read.
                   for (int i = 0; i < 5; ++i)
                       w.Destroy(CullingFollows::Make(fixture, {3.0f + float(i), 0.5f, 2}));
                   return b;
               },
               [](World&, SceneObject& b) { b.GetComponent<MeshRenderer>()->SetEnabled(true); }, true}),
    [](const ::testing::TestParamInfo<Change>& i) { return std::string(i.param.name); });

TEST_F(Culling, EveryRendererOfACityIsSeenExactlyWhenItsSphereIsInView) {
    // Boxes over two kilometres, of all sizes, some moving every frame; the camera turns round.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(-1000, 1000), s(0.2f, 40);
    std::vector<SceneObject*> boxes;
    for (int i = 0; i < 1500; ++i) {
        SceneObject* b = MakeBox({x(rng), 0, x(rng)});
        // The scale must be the same on all axes, since the expected radius below is worked out
        // from localScale().x alone.
        b->transform().SetLocalScale(Vector3::one() * s(rng));
        boxes.push_back(b);
    }
    Camera* cam = MakeCamera();
    cam->farClipPlane = 700;
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        cam->transform().SetPosition({static_cast<float>(step) * 120 - 300, 2, 50});
        cam->transform().SetRotation(Quaternion::Euler({5, static_cast<float>(step) * 65, 0}));
        // Every seventh box moves, 215 of 1500, so bounds that must be renewed and bounds that may
        // be kept are mixed in one frame.
        for (size_t i = 0; i < boxes.size(); i += 7) boxes[i]->transform().Translate({90, 0, -40});
        // Two frames: isVisible() counts the last frame's view too.
        world().Frame(1.0f / 60);
        world().Frame(1.0f / 60);
        const Matrix4x4 vp = cam->projectionMatrix() * cam->worldToCameraMatrix();
        const Frustum f = FrustumOf(vp);
        int seen = 0;
        for (SceneObject* b : boxes) {
            const Matrix4x4& M = b->transform().localToWorldMatrix();
            const MeshBounds& mb = BoxMeshOf(*b)->bounds();
            const float scale = b->transform().localScale().x;
            // The expected sphere: the mesh's centre taken to the world, and half the box's
            // diagonal times the scale. Half extents of 0.5 give 0.866, or about 34.6 at scale 40.
            const bool in = f.SphereInside(M.MultiplyPoint3x4(mb.center()), mb.extents().magnitude() * scale);
            seen += in ? 1 : 0;
            const Vector3 p = b->transform().position();
            ASSERT_EQ(b->GetComponent<MeshRenderer>()->isVisible(), in) << p.x << ", " << p.y << ", " << p.z;
        }
        EXPECT_GT(seen, 0);
        // The boxes are the only renderers here, so each one is either seen or counted as culled
        // in the last frame.
        EXPECT_EQ(renderer().stats().culled, static_cast<int>(boxes.size()) - seen);
    }
}

}  // namespace
