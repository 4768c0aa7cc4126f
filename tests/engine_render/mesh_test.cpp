// Mesh builders: sizes, windings that face outwards, normals that agree with the faces.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/render/mesh.h"
#include "tests/support/succeeded.h"

using namespace eng;

namespace {

// Builds meshes in memory and checks their geometry directly, with no window and no drawing. A
// table of shapes drives one parameterised test that walks the triangles of each mesh, while the
// later tests pin exact facts: facing, widths, vertex counts and what validation reports. The face
// normal used for these checks comes from the winding alone, as the cross product of two edges, so
// it can be compared with the normals stored in the mesh. It is not normalised: its length is
// twice the triangle's area, which lets callers detect degenerate triangles but means they must
// divide before comparing angles.
Vector3 FaceNormal(const Mesh& m, size_t t) {
    const auto& idx = m.GetTriangles();
    const auto& v = m.vertices();
    Vector3 a = v[idx[t * 3]], b = v[idx[t * 3 + 1]], c = v[idx[t * 3 + 2]];
    return Vector3::Cross(b - a, c - a);
}

// A row holds a function rather than a finished mesh, so the builder runs inside the test body and
// not while the table is being set up. The unchecked size has to be negative because zero is a
// real extent: the plane expects 0 in y and the quad 0 in z.
struct Shape {
    const char* name;
    std::function<std::shared_ptr<Mesh>()> make;
    Vector3 size;  // expected bounds (x < 0: not checked)
    bool closed;   // every face looks away from the centre
};

// Names, not bytes, in test listings (the bytes hold pointers that change between runs).
void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.name;
}

class RenderMeshBuilders : public ::testing::TestWithParam<Shape> {};

TEST_P(RenderMeshBuilders, FacesLookOutwardsAndNormalsAgree) {
    const Shape& s = GetParam();
    auto m = s.make();
    ASSERT_TRUE(m);
    // These checks stop the test instead of carrying on, because the loop below uses the indices
    // to read vertices and normals without any bounds check of its own.
    ASSERT_TRUE(trolleysim_test::Succeeded(m->Validate()));
    ASSERT_GT(m->triangleCount(), 0);
    ASSERT_EQ(m->normals().size(), m->vertices().size());
    ASSERT_EQ(m->uv().size(), m->vertices().size());
    if (s.size.x >= 0) {
        Vector3 size = m->bounds().size();
        EXPECT_NEAR(size.x, s.size.x, 1e-4);
        EXPECT_NEAR(size.y, s.size.y, 1e-4);
        EXPECT_NEAR(size.z, s.size.z, 1e-4);
    }

    const auto& idx = m->GetTriangles();
    const Vector3 centre = m->bounds().center();
    for (size_t t = 0; t < idx.size() / 3; ++t) {
        Vector3 f = FaceNormal(*m, t);
        // This must stop the test, since the next check divides by this length.
        ASSERT_GT(f.magnitude(), 1e-9f) << s.name << ": degenerate triangle " << t;
        Vector3 avg = m->normals()[idx[t * 3]] + m->normals()[idx[t * 3 + 1]] + m->normals()[idx[t * 3 + 2]];
        // A dot product of 0.3 allows about 72 degrees between the face and the average of its
        // corner normals. Smoothed normals may lean away from a flat face, but flipped ones give a
        // negative value and fail.
        EXPECT_GT(Vector3::Dot(f / f.magnitude(), avg.normalized()), 0.3f) << s.name << ": triangle " << t;
        if (s.closed) {
            const auto& v = m->vertices();
            Vector3 mid = (v[idx[t * 3]] + v[idx[t * 3 + 1]] + v[idx[t * 3 + 2]]) / 3.0f;
            // On a convex body the line from the centre to a face runs the same way as its outward
            // normal. A flat mesh would give 0 here, as that line lies in its own plane, so open
            // shapes leave the flag off.
            EXPECT_GT(Vector3::Dot(f, mid - centre), 0) << s.name << ": triangle " << t << " faces inwards";
        }
    }
    for (const Vector3& n : m->normals()) EXPECT_NEAR(n.magnitude(), 1, 1e-4) << s.name;
}

INSTANTIATE_TEST_SUITE_P(
    Render, RenderMeshBuilders,
    ::testing::Values(Shape{"Box",
                            [] {
                                return Mesh::Box({2, 3, 4});
                            },
                            {2, 3, 4},
                            true},
                      Shape{"RoundedBox",
                            [] {
                                return Mesh::RoundedBox({2, 1, 4}, 0.2f);
                            },
                            {2, 1, 4},
                            true},
                      Shape{"RoundedBoxHugeBevel",
                            [] {
                                // The bevel is ten times half the side, yet the outer size must
                                // stay 1 and no triangle may collapse or turn over.
                                return Mesh::RoundedBox({1, 1, 1}, 5);
                            },
                            {1, 1, 1},
                            true},
                      Shape{"Cylinder", [] { return Mesh::Cylinder(0.5f, 2, 16); }, {1, 2, 1}, true},
                      Shape{"Sphere", [] { return Mesh::Sphere(1, 16, 8); }, {2, 2, 2}, true},
                      Shape{"Plane", [] { return Mesh::Plane(10, 6, 3); }, {10, 0, 6}, false},
                      Shape{"Quad", [] { return Mesh::Quad(2, 1); }, {2, 1, 0}, false},
                      Shape{"Ribbon",
                            [] {
                                return Mesh::Ribbon({{0, 0, 0}, {0, 0, 10}, {5, 0, 15}}, 4);
                            },
                            {-1, 0, 0},
                            false},
                      Shape{"Tube",
                            [] {
                                return Mesh::Tube({{0, 5, 0}, {10, 5, 0}, {20, 6, 3}}, 0.05f);
                            },
                            {-1, 0, 0},
                            false}),
    [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });

TEST(RenderMeshShapes, FacingMatchesTheWorldAxes) {
    // A plane faces up, a quad faces a camera that looks along +Z.
    auto plane = Mesh::Plane(1, 1, 1);
    // Only the sign matters, because the length depends on the triangle's area.
    EXPECT_GT(FaceNormal(*plane, 0).y, 0);
    auto quad = Mesh::Quad();
    EXPECT_LT(FaceNormal(*quad, 0).z, 0);
}

TEST(RenderMeshShapes, RibbonKeepsItsWidthAndFollowsThePath) {
    // A road turning 90 degrees: the mitred corner still leaves 4 m between the edges of each leg.
    std::vector<Vector3> path{{0, 0, 0}, {0, 0, 10}, {10, 0, 10}};
    // The last argument is the uvLength: 2 m of road for each unit of v.
    auto road = Mesh::Ribbon(path, 4, Vector3::up(), 2);
    // Each path point gives a left and a right vertex, so 3 points make 6, and each of the 2 legs
    // is a strip of 2 triangles.
    ASSERT_EQ(road->vertexCount(), 6);
    ASSERT_EQ(road->triangleCount(), 4);
    const auto& v = road->vertices();
    EXPECT_NEAR(Vector3::Distance(v[0], v[1]), 4, 1e-4);  // start, straight across
    EXPECT_NEAR(Vector3::Distance(v[4], v[5]), 4, 1e-4);  // end
    EXPECT_NEAR(v[0].x, -2, 1e-4) << "left is -X when heading +Z";
    for (const Vector3& n : road->normals()) EXPECT_NEAR(n.y, 1, 1e-4);
    // v counts metres along the road over uvLength.
    EXPECT_NEAR(road->uv()[4].y, 10, 1e-4);
    // Repeated and non-finite points are skipped; fewer than two points make an empty mesh.
    auto dup = Mesh::Ribbon({{0, 0, 0}, {0, 0, 0}, {0, 0, 5}, {NAN, 0, 0}}, 1);
    // Two usable points remain, (0,0,0) and (0,0,5), with two vertices each.
    EXPECT_EQ(dup->vertexCount(), 4);
    EXPECT_EQ(Mesh::Ribbon({{1, 2, 3}}, 1)->vertexCount(), 0);
}

TEST(RenderMeshShapes, TubeVerticesSitAtTheRadiusAroundThePath) {
    std::vector<Vector3> path{{0, 5, 0}, {10, 5, 0}, {20, 5, 10}};
    auto wire = Mesh::Tube(path, 0.1f, 8);
    // A ring has one vertex more than the 8 sides, and 3 rings of 9 account for the whole count,
    // so there are no extra vertices for end caps.
    ASSERT_EQ(wire->vertexCount(), 3 * 9);
    for (int ring = 0; ring < 3; ++ring)
        for (int s = 0; s < 9; ++s)
            EXPECT_NEAR(Vector3::Distance(wire->vertices()[ring * 9 + s], path[ring]), 0.1f, 1e-4);
    // Outward normals: from the path point to the vertex.
    Vector3 d = wire->vertices()[3] - path[0];
    EXPECT_NEAR(Vector3::Dot(d.normalized(), wire->normals()[3]), 1, 1e-4);
}

// The steps share one mesh and build on each other: each fault is put right before the next is
// introduced, so that every message can be tied to its own cause.
TEST(RenderMeshData, ValidateFindsWhatCannotBeDrawn) {
    Mesh m;
    m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    m.SetTriangles({0, 1, 2});
    EXPECT_TRUE(trolleysim_test::Succeeded(m.Validate()));
    // One normal for three vertices: the counts disagree.
    m.SetNormals({{0, 0, 1}});
    eng::Result<> fewNormals = m.Validate();
    EXPECT_FALSE(fewNormals);
    EXPECT_NE(fewNormals.error().find("normal"), std::string::npos);
    // An empty list counts as having no normals, which is valid, so the next failure can only come
    // from the indices.
    m.SetNormals({});
    // Index 5 points past the three vertices 0 to 2. It goes into submesh 1, which also shows that
    // validation looks beyond the first submesh.
    m.SetTriangles({0, 1, 5}, 1);
    EXPECT_EQ(m.subMeshCount(), 2);
    eng::Result<> pastTheEnd = m.Validate();
    EXPECT_FALSE(pastTheEnd);
    EXPECT_NE(pastTheEnd.error().find("5"), std::string::npos);
    // A partial triangle is dropped, not drawn.
    m.SetTriangles({0, 1, 2, 0}, 1);
    // Four indices hold one whole triangle, and the odd fourth is left out. The call also replaced
    // the bad list, so the mesh is valid again.
    EXPECT_EQ(m.GetTriangles(1).size(), 3u);
    EXPECT_TRUE(trolleysim_test::Succeeded(m.Validate()));
    auto v0 = m.version();
    m.RecalculateNormals();
    EXPECT_GT(m.version(), v0);
    // The edges (1,0,0) and (0,1,0) have the cross product (0,0,1).
    EXPECT_NEAR(m.normals()[0].z, 1, 1e-5);
}

}  // namespace
