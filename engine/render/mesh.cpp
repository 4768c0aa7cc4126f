/*
 * Holds triangle data on the CPU and builds ready-made shapes. The setters replace a whole array
 * and raise the version counter, which the GPU copy follows; they do not compare array lengths or
 * index values, so that check is left to Validate. The shape functions gather vertices and
 * triangles in a Builder, which settles the winding from a facing direction, and then hand the
 * arrays to the same setters through Make. Normals are not derived automatically: after new
 * vertices and triangles are set, RecalculateNormals has to be called, or normals supplied.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/gl_device.h"

namespace eng {

// Starts with one empty submesh, a minimum that SetSubMeshCount and Clear also keep, and allocates
// the handles at once so gpuHandles() is not null.
Mesh::Mesh() : submeshes_(1), gpu_(std::make_unique<gpu::MeshHandles>()) {}

// Defined here because the header only forward-declares MeshHandles, and unique_ptr needs the full
// type to delete it. The GPU objects are released before the struct that holds their handles goes
// away.
Mesh::~Mesh() {
    gpu::Release(*gpu_);
}

// Normals, uvs, colours and indices stay as they were, so a caller that changes the vertex count
// must replace those too.
void Mesh::SetVertices(std::vector<Vector3> v) {
    vertices_ = std::move(v);
    RecalculateBounds();
    Touch();
}
void Mesh::SetNormals(std::vector<Vector3> n) {
    normals_ = std::move(n);
    Touch();
}
void Mesh::SetUVs(std::vector<Vector2> uv) {
    uv_ = std::move(uv);
    Touch();
}
void Mesh::SetColors(std::vector<Color> c) {
    colors_ = std::move(c);
    Touch();
}

// Shrinking drops the index lists at the end; growing adds empty ones. A count below 1 becomes 1.
void Mesh::SetSubMeshCount(int n) {
    submeshes_.resize(static_cast<size_t>(std::max(1, n)));
    Touch();
}

// A negative submesh is ignored and one past the end grows the list: submesh 3 on a new mesh gives
// four submeshes, with 0 to 2 empty. Index values are not checked here, so triangles may be set
// before their vertices.
void Mesh::SetTriangles(std::vector<std::uint32_t> indices, int submesh) {
    if (submesh < 0) return;
    if (submesh >= subMeshCount()) submeshes_.resize(static_cast<size_t>(submesh) + 1);
    // Integer division rounds down, so 8 indices become 8 / 3 * 3 = 6.
    indices.resize(indices.size() / 3 * 3);  // a partial triangle cannot be drawn
    submeshes_[static_cast<size_t>(submesh)] = std::move(indices);
    Touch();
}

// An out-of-range submesh yields a shared static empty list, so the returned reference is still
// valid. A reference to a real list must not be kept across calls that resize the submeshes.
const std::vector<std::uint32_t>& Mesh::GetTriangles(int submesh) const {
    static const std::vector<std::uint32_t> none;
    if (submesh < 0 || submesh >= subMeshCount()) return none;
    return submeshes_[static_cast<size_t>(submesh)];
}

int Mesh::triangleCount() const {
    size_t n = 0;
    for (auto& s : submeshes_) n += s.size() / 3;
    return static_cast<int>(n);
}

// The name stays, and the version goes on rising instead of restarting, so the emptied mesh still
// counts as a change.
void Mesh::Clear() {
    vertices_.clear();
    normals_.clear();
    uv_.clear();
    colors_.clear();
    submeshes_.assign(1, {});
    bounds_ = {};
    Touch();
}

// Does not raise the version, since no vertex data changes. A mesh without vertices gets a zero
// box.
void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    // Starting from the first vertex, not from zero, keeps the origin out of the box when the mesh
    // lies away from it.
    Vector3 lo = vertices_[0], hi = vertices_[0];
    for (const Vector3& p : vertices_) {
        lo = Vector3::Min(lo, p);
        hi = Vector3::Max(hi, p);
    }
    bounds_ = {lo, hi};
}

// Sums face normals per vertex. Triangles that share a vertex index blend smoothly, while vertices
// duplicated at the same position keep a hard edge.
void Mesh::RecalculateNormals() {
    std::vector<Vector3> n(vertices_.size());
    for (auto& s : submeshes_)
        for (size_t i = 0; i + 2 < s.size(); i += 3) {
            std::uint32_t a = s[i], b = s[i + 1], c = s[i + 2];
            // Skips a triangle with a bad index, which would otherwise read and write past the
            // arrays.
            if (a >= n.size() || b >= n.size() || c >= n.size()) continue;
            // The unnormalised cross product weighs each face by its area.
            Vector3 f = Vector3::Cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
            n[a] += f;
            n[b] += f;
            n[c] += f;
        }
    for (auto& v : n) v = v.normalized();
    normals_ = std::move(n);
    Touch();
}

// Reports the first problem found. Empty normals, uvs or colours pass because they are optional,
// and so does a mesh with no vertices and no indices.
Result<> Mesh::Validate() const {
    size_t nv = vertices_.size();
    if (!normals_.empty() && normals_.size() != nv)
        return Result<>::Fail("normal count differs from vertex count");
    if (!uv_.empty() && uv_.size() != nv) return Result<>::Fail("uv count differs from vertex count");
    if (!colors_.empty() && colors_.size() != nv)
        return Result<>::Fail("colour count differs from vertex count");
    for (auto& s : submeshes_)
        for (std::uint32_t i : s)
            if (i >= nv) return Result<>::Fail("index " + std::to_string(i) + " is past the last vertex");
    return Result<>::Ok();
}

// ---------------------------------------------------------------- builders

namespace {

// Collects vertices and triangles, turning each triangle to face the expected side, so builders only
// say which way a face looks and never get a winding wrong.
struct Builder {
    // The three vertex arrays grow together in Add, so one index addresses the same vertex in each
    // of them.
    std::vector<Vector3> pos, nrm;
    std::vector<Vector2> uv;
    std::vector<std::uint32_t> idx;

    std::uint32_t Add(Vector3 p, Vector3 n, Vector2 t) {
        pos.push_back(p);
        nrm.push_back(n);
        uv.push_back(t);
        return static_cast<std::uint32_t>(pos.size() - 1);
    }
    // Swapping b and c reverses the cross product. For a = (0,0,0), b = (1,0,0), c = (0,0,1) it is
    // (0,-1,0); with facing +Y the dot product is -1, so the order becomes a, c, b and the face
    // points up. The vertices must already be added, because their positions are read here.
    void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c, Vector3 facing) {
        Vector3 f = Vector3::Cross(pos[b] - pos[a], pos[c] - pos[a]);
        if (Vector3::Dot(f, facing) < 0) std::swap(b, c);
        idx.insert(idx.end(), {a, b, c});
    }
    // Corners in order around the quad.
    void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, Vector3 facing) {
        // Both halves share the diagonal a-c, and each is turned to face the right way on its own.
        Tri(a, b, c, facing);
        Tri(a, c, d, facing);
    }
    // Moves the arrays out, so a Builder makes one mesh and is then used up.
    std::shared_ptr<Mesh> Make(const char* name) {
        auto m = std::make_shared<Mesh>();
        m->name = name;
        m->SetVertices(std::move(pos));
        m->SetNormals(std::move(nrm));
        m->SetUVs(std::move(uv));
        m->SetTriangles(std::move(idx));
        return m;
    }
};

Vector3 Axis(int a, float s) {
    Vector3 v;
    v[a] = s;
    return v;
}

// Texture coordinates by projecting along the dominant axis of the normal.
Vector2 PlanarUV(Vector3 p, Vector3 n, Vector3 size) {
    float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // Maps -s/2..s/2 to 0..1: with size 4, -2 gives 0 and 1 gives 0.75. A flat dimension gives 0.5
    // instead of dividing by zero.
    auto u = [&](float v, float s) { return s > 0 ? v / s + 0.5f : 0.5f; };
    // Ties go to X, then Y, so a bevel strip between an X and a Y face is projected along X.
    if (ax >= ay && ax >= az) return {u(p.z, size.z), u(p.y, size.y)};
    if (ay >= az) return {u(p.x, size.x), u(p.z, size.z)};
    return {u(p.x, size.x), u(p.y, size.y)};
}

}  // namespace

std::shared_ptr<Mesh> Mesh::Box(Vector3 size) {
    return RoundedBox(size, 0.0f);
}

// Each face, strip and corner has its own vertices with one flat normal, so the edges stay crisp.
// With a bevel that makes 24 + 48 + 24 = 96 vertices and 12 + 24 + 8 = 44 triangles.
std::shared_ptr<Mesh> Mesh::RoundedBox(Vector3 size, float bevel) {
    Builder b;
    Vector3 h = size * 0.5f;
    float smallest = std::min({h.x, h.y, h.z});
    // Stopping just short of half the smallest side keeps the flat faces from collapsing: a unit
    // box allows at most 0.4995.
    bevel = mathf::Clamp(bevel, 0.0f, smallest * 0.999f);
    Vector3 in = h - Vector3::one() * bevel;

    // Six faces, inset by the bevel.
    for (int a = 0; a < 3; ++a)
        for (float s : {-1.0f, 1.0f}) {
            // The two axes that span the face: for a = 1 they are 2 and 0.
            int u = (a + 1) % 3, w = (a + 2) % 3;
            Vector3 n = Axis(a, s);
            std::uint32_t c[4];
            // The signs walk around the square, (-1,-1), (1,-1), (1,1), (-1,1), because Quad needs
            // its corners in ring order.
            const float su[4] = {-1, 1, 1, -1}, sw[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                Vector3 p = n * h[a] + Axis(u, su[k] * in[u]) + Axis(w, sw[k] * in[w]);
                c[k] = b.Add(p, n, PlanarUV(p, n, size));
            }
            b.Quad(c[0], c[1], c[2], c[3], n);
        }
    // Without a bevel the six faces already meet, and strips and corners would have no area. Box
    // ends here.
    if (bevel <= 0.0f) return b.Make("Box");

    // Twelve edge strips between neighbouring faces.
    for (int a = 0; a < 3; ++a)
        for (int c = a + 1; c < 3; ++c) {
            // The axis numbers add up to 3, so this is the remaining one, along which the strip
            // runs: a = 0, c = 2 gives 1.
            int t = 3 - a - c;
            for (float sa : {-1.0f, 1.0f})
                for (float sc : {-1.0f, 1.0f}) {
                    Vector3 n = (Axis(a, sa) + Axis(c, sc)).normalized();
                    std::uint32_t q[4];
                    const float st[4] = {-1, 1, 1, -1};
                    for (int k = 0; k < 4; ++k) {
                        // The first two corners lie on the edge of face a and the last two on face
                        // c; together with st this keeps ring order.
                        bool onA = k < 2;
                        Vector3 p = Axis(a, sa * (onA ? h[a] : in[a])) + Axis(c, sc * (onA ? in[c] : h[c])) +
                                    Axis(t, st[k] * in[t]);
                        q[k] = b.Add(p, n, PlanarUV(p, n, size));
                    }
                    b.Quad(q[0], q[1], q[2], q[3], n);
                }
        }
    // Eight corner triangles.
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f}) {
                Vector3 n = Vector3(sx, sy, sz).normalized();
                // One corner from each of the three inset faces that meet here, closing the gap
                // between the strips.
                Vector3 p0{sx * h.x, sy * in.y, sz * in.z}, p1{sx * in.x, sy * h.y, sz * in.z},
                    p2{sx * in.x, sy * in.y, sz * h.z};
                std::uint32_t i0 = b.Add(p0, n, PlanarUV(p0, n, size));
                std::uint32_t i1 = b.Add(p1, n, PlanarUV(p1, n, size));
                std::uint32_t i2 = b.Add(p2, n, PlanarUV(p2, n, size));
                b.Tri(i0, i1, i2, n);
            }
    return b.Make("RoundedBox");
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
    segments = std::max(3, segments);
    Builder b;
    float hy = height * 0.5f;
    // Side: a column of two vertices per step, the seam doubled so u runs 0..1 without a jump.
    std::vector<std::uint32_t> bottom, top;
    for (int i = 0; i <= segments; ++i) {
        float a = 2.0f * mathf::Pi * static_cast<float>(i) / static_cast<float>(segments);
        Vector3 n{std::cos(a), 0, std::sin(a)};
        float u = static_cast<float>(i) / static_cast<float>(segments);
        bottom.push_back(b.Add(Vector3(n.x * radius, -hy, n.z * radius), n, {u, 0}));
        top.push_back(b.Add(Vector3(n.x * radius, hy, n.z * radius), n, {u, 1}));
    }
    for (int i = 0; i < segments; ++i) {
        // Half a step on, so the facing direction points out of the middle of the flat segment:
        // with 4 segments the first spans 0 to 90 degrees and faces 45.
        float a = 2.0f * mathf::Pi * (static_cast<float>(i) + 0.5f) / static_cast<float>(segments);
        Vector3 n{std::cos(a), 0, std::sin(a)};
        b.Quad(bottom[i], bottom[i + 1], top[i + 1], top[i], n);
    }
    // The caps repeat the rim vertices because their normals point along Y; sharing the side's
    // vertices would shade the rim as if it were round. Each cap is a fan around its centre.
    for (float s : {-1.0f, 1.0f}) {
        Vector3 n{0, s, 0};
        std::uint32_t centre = b.Add(Vector3(0, s * hy, 0), n, {0.5f, 0.5f});
        std::vector<std::uint32_t> ring;
        for (int i = 0; i <= segments; ++i) {
            float a = 2.0f * mathf::Pi * static_cast<float>(i) / static_cast<float>(segments);
            float c = std::cos(a), sn = std::sin(a);
            ring.push_back(
                b.Add(Vector3(c * radius, s * hy, sn * radius), n, {0.5f + c * 0.5f, 0.5f + sn * 0.5f}));
        }
        for (int i = 0; i < segments; ++i) b.Tri(centre, ring[i], ring[i + 1], n);
    }
    return b.Make("Cylinder");
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    Builder b;
    std::vector<std::uint32_t> grid;
    for (int r = 0; r <= rings; ++r) {
        float v = static_cast<float>(r) / static_cast<float>(rings);
        // Runs from the bottom pole (phi 0, y = -radius) to the top, so v grows upwards.
        float phi = v * mathf::Pi;
        for (int s = 0; s <= segments; ++s) {
            float u = static_cast<float>(s) / static_cast<float>(segments);
            float th = u * 2.0f * mathf::Pi;
            Vector3 n{std::sin(phi) * std::cos(th), -std::cos(phi), std::sin(phi) * std::sin(th)};
            grid.push_back(b.Add(n * radius, n, {u, v}));
        }
    }
    // Each ring holds segments + 1 vertices because the seam is doubled, so vertex s of ring r is
    // at r * row + s.
    int row = segments + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            std::uint32_t i0 = grid[r * row + s], i1 = grid[r * row + s + 1];
            std::uint32_t i2 = grid[(r + 1) * row + s + 1], i3 = grid[(r + 1) * row + s];
            // The sphere is centred on the origin, so the average of the corner positions points
            // outwards.
            Vector3 facing = (b.pos[i0] + b.pos[i1] + b.pos[i2] + b.pos[i3]) * 0.25f;
            // Degenerate triangles at the poles are harmless; skip them to keep counts honest.
            if (r > 0) b.Tri(i0, i1, i2, facing);
            // On the first ring i0 and i1 meet at the pole, on the last i2 and i3 do, so one
            // triangle is left out in each. The default 24 by 12 sphere has 576 - 48 = 528
            // triangles.
            if (r < rings - 1) b.Tri(i0, i2, i3, facing);
        }
    return b.Make("Sphere");
}

std::shared_ptr<Mesh> Mesh::Plane(float width, float depth, int subdivisions) {
    // The upper limit bounds the size: 512 cells a side already need 513 * 513 = 263169 vertices.
    subdivisions = std::clamp(subdivisions, 1, 512);
    Builder b;
    Vector3 n = Vector3::up();
    int row = subdivisions + 1;
    for (int z = 0; z <= subdivisions; ++z)
        for (int x = 0; x <= subdivisions; ++x) {
            float u = static_cast<float>(x) / static_cast<float>(subdivisions);
            float v = static_cast<float>(z) / static_cast<float>(subdivisions);
            b.Add(Vector3((u - 0.5f) * width, 0, (v - 0.5f) * depth), n, {u, v});
        }
    for (int z = 0; z < subdivisions; ++z)
        for (int x = 0; x < subdivisions; ++x) {
            // Vertices were added row by row, so the index follows from the position: with 2
            // subdivisions, cell (1,1) starts at 4 and uses 4, 5, 8, 7.
            auto i = static_cast<std::uint32_t>(z * row + x);
            b.Quad(i, i + 1, i + 1 + row, i + row, n);
        }
    return b.Make("Plane");
}

std::shared_ptr<Mesh> Mesh::Quad(float width, float height) {
    Builder b;
    Vector3 n = Vector3::back();
    float hw = width * 0.5f, hh = height * 0.5f;
    std::uint32_t a = b.Add({-hw, -hh, 0}, n, {0, 0}), c = b.Add({hw, -hh, 0}, n, {1, 0});
    std::uint32_t d = b.Add({hw, hh, 0}, n, {1, 1}), e = b.Add({-hw, hh, 0}, n, {0, 1});
    b.Quad(a, c, d, e, n);
    return b.Make("Quad");
}

namespace {
// Tangent at point i of a polyline: the direction through its neighbours.
Vector3 PathTangent(const std::vector<Vector3>& p, size_t i) {
    // The end points have one neighbour, so they take the direction of their single segment.
    size_t a = i > 0 ? i - 1 : i, c = i + 1 < p.size() ? i + 1 : i;
    Vector3 t = (p[c] - p[a]).normalized();
    // A path that goes out and straight back to the same point leaves no direction at the turn,
    // hence the fixed fallback.
    return t.sqrMagnitude() > 0 ? t : Vector3::forward();
}

// A polyline without repeated points (they have no direction).
std::vector<Vector3> CleanPath(const std::vector<Vector3>& path) {
    std::vector<Vector3> p;
    for (const Vector3& v : path) {
        if (!v.isFinite()) continue;
        // Compares with the last point kept, at a distance of about 0.00001. Only consecutive
        // repeats go, so a closed loop may end where it began.
        if (p.empty() || (v - p.back()).sqrMagnitude() > 1e-10f) p.push_back(v);
    }
    return p;
}
}  // namespace

// A path with fewer than two usable points gives an empty mesh, not null.
std::shared_ptr<Mesh> Mesh::Ribbon(const std::vector<Vector3>& path, float width, Vector3 up,
                                   float uvLength) {
    std::vector<Vector3> p = CleanPath(path);
    Builder b;
    if (p.size() < 2) return b.Make("Ribbon");
    // Zero would divide by zero below, and a negative length would run v backwards.
    if (uvLength <= 0) uvLength = 1;
    up = up.normalized();
    if (up.sqrMagnitude() == 0) up = Vector3::up();
    float half = width * 0.5f, dist = 0;
    std::vector<std::uint32_t> left, right;
    for (size_t i = 0; i < p.size(); ++i) {
        if (i > 0) dist += Vector3::Distance(p[i - 1], p[i]);
        Vector3 t = PathTangent(p, i);
        // For up +Y and a path along +Z this is +X, so left and right are as seen when travelling
        // along the path. It has no direction where the path runs parallel to up, which the next
        // line covers.
        Vector3 side = Vector3::Cross(up, t).normalized();
        if (side.sqrMagnitude() == 0) side = Vector3::right();
        // Mitre at corners so the strip keeps its width; capped so hairpins do not spike.
        float k = 1.0f;
        if (i > 0 && i + 1 < p.size()) {
            Vector3 segSide = Vector3::Cross(up, (p[i + 1] - p[i]).normalized()).normalized();
            float d = Vector3::Dot(side, segSide);
            // d is the cosine between the mitre and the segment's own side. A right-angle turn
            // between equal segments gives d = 0.707 and k = 1.41; from d = 0.25 down, the factor
            // stays at 4.
            k = d > 0.25f ? 1.0f / d : 4.0f;
        }
        // Taken from the path instead of copying up, so the normal tilts with a slope.
        Vector3 n = Vector3::Cross(t, side).normalized();
        float v = dist / uvLength;
        left.push_back(b.Add(p[i] - side * (half * k), n, {0, v}));
        right.push_back(b.Add(p[i] + side * (half * k), n, {1, v}));
    }
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        Vector3 n = (b.nrm[left[i]] + b.nrm[left[i + 1]]).normalized();
        b.Quad(left[i], right[i], right[i + 1], left[i + 1], n);
    }
    return b.Make("Ribbon");
}

// Sweeps a ring of vertices along the path and joins neighbouring rings. As with Ribbon, fewer
// than two usable points give an empty mesh.
std::shared_ptr<Mesh> Mesh::Tube(const std::vector<Vector3>& path, float radius, int sides) {
    std::vector<Vector3> p = CleanPath(path);
    Builder b;
    if (p.size() < 2) return b.Make("Tube");
    sides = std::clamp(sides, 3, 64);
    // Parallel transport keeps the rings from twisting along a curving wire.
    Vector3 t = PathTangent(p, 0);
    // The reference must not be nearly parallel to the path, or the cross product loses its
    // direction; a steep wire therefore starts from right instead of up.
    Vector3 ref = std::fabs(t.y) < 0.9f ? Vector3::up() : Vector3::right();
    Vector3 normal = Vector3::Cross(t, ref).normalized();
    float dist = 0;
    std::vector<std::vector<std::uint32_t>> rings;
    for (size_t i = 0; i < p.size(); ++i) {
        Vector3 nt = PathTangent(p, i);
        if (i > 0) {
            dist += Vector3::Distance(p[i - 1], p[i]);
            Vector3 axis = Vector3::Cross(t, nt);
            // When the direction hardly changes there is no usable rotation axis, and the previous
            // normal is carried over.
            if (axis.magnitude() > 1e-6f) {
                float ang = Vector3::Angle(t, nt);
                // Applies the turn that takes the old tangent to the new one, so the normal stays
                // at right angles to the path.
                normal = (Quaternion::AngleAxis(ang, axis.normalized()) * normal).normalized();
            }
            t = nt;
        }
        Vector3 binormal = Vector3::Cross(t, normal).normalized();
        std::vector<std::uint32_t> ring;
        // The first vertex is repeated at the end so u reaches 1 at the seam. Here v is the plain
        // distance along the path.
        for (int s = 0; s <= sides; ++s) {
            float a = 2.0f * mathf::Pi * static_cast<float>(s) / static_cast<float>(sides);
            Vector3 n = normal * std::cos(a) + binormal * std::sin(a);
            ring.push_back(
                b.Add(p[i] + n * radius, n, {static_cast<float>(s) / static_cast<float>(sides), dist}));
        }
        rings.push_back(std::move(ring));
    }
    for (size_t i = 0; i + 1 < rings.size(); ++i)
        for (int s = 0; s < sides; ++s) {
            auto& r0 = rings[i];
            auto& r1 = rings[i + 1];
            // The sum of the four corner normals points away from the wire, which is enough for
            // Quad to choose the outer side.
            Vector3 n = (b.nrm[r0[s]] + b.nrm[r0[s + 1]] + b.nrm[r1[s]] + b.nrm[r1[s + 1]]).normalized();
            b.Quad(r0[s], r0[s + 1], r1[s + 1], r1[s], n);
        }
    return b.Make("Tube");
}

}  // namespace eng
