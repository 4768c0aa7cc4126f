/*
 * Builds body sections and boxes as indexed triangle meshes with normals and texture coordinates.
 * SectionMesh lines up cross-section rings from front to rear, spans them with AddGrid strips and
 * closes both ends with AddCap. Everything passes through MeshData::Add, which hands out vertex
 * indices, and MeshData::Triangle, which takes them and turns each triangle away from a given
 * inside point. Callers therefore need not think about winding, but the point must lie behind
 * every face.
 */
#include "tools/vehiclegen/mesh.h"

#include <algorithm>
#include <cmath>

#include "tools/vehiclegen/json_out.h"

namespace vehiclegen {

// A vector too short to have a direction becomes straight up instead of being divided by zero, so
// collapsed grid points still get a usable normal.
P3 Normalized(P3 a) {
    double l = std::sqrt(Dot(a, a));
    return l > 1e-12 ? a * (1.0 / l) : P3{0, 1, 0};
}

// The four lists grow together and share one index, which is returned for use in Triangle. Equal
// points are not merged.
int MeshData::Add(P3 p, P3 n, double tu, double tv) {
    positions.push_back(p);
    normals.push_back(Normalized(n));
    u.push_back(tu);
    v.push_back(tv);
    return static_cast<int>(positions.size()) - 1;
}

// The corners may come in any order. For (0,0,0), (1,0,0), (0,1,0) the cross product points to +z:
// an inside point at z = -1 keeps the order, one at z = 1 swaps the last two corners.
void MeshData::Triangle(int a, int b, int c, P3 inside) {
    const P3 pa = positions[a], pb = positions[b], pc = positions[c];
    const P3 n = Cross(pb - pa, pc - pa);
    if (Dot(n, n) < 1e-16) return;  // degenerate: nothing to draw
    const P3 centroid = (pa + pb + pc) * (1.0 / 3);
    if (Dot(n, centroid - inside) < 0) std::swap(b, c);
    triangles.insert(triangles.end(), {a, b, c});
}

// The base is taken before anything is inserted: with 10 vertices present, the other mesh's index
// 2 becomes 12. A mesh must not be appended to itself, as inserting would invalidate the ranges
// being read.
void MeshData::Append(const MeshData& o) {
    const int base = static_cast<int>(positions.size());
    positions.insert(positions.end(), o.positions.begin(), o.positions.end());
    normals.insert(normals.end(), o.normals.begin(), o.normals.end());
    u.insert(u.end(), o.u.begin(), o.u.end());
    v.insert(v.end(), o.v.begin(), o.v.end());
    for (int t : o.triangles) triangles.push_back(base + t);
}

// Normals are directions, so a move leaves them as they are.
void MeshData::Translate(P3 d) {
    for (P3& p : positions) p = p + d;
}

// The lists are flat: vertex i has three numbers from 3i in vertices and normals and two from 2i
// in uv, and every three entries of triangles make one triangle.
eng::Json MeshData::ToJson() const {
    eng::Json vs = eng::Json::array(), ns = eng::Json::array(), uv = eng::Json::array(),
              tr = eng::Json::array();
    for (size_t i = 0; i < positions.size(); ++i) {
        for (double c : {positions[i].x, positions[i].y, positions[i].z}) vs.push_back(R4(c));
        for (double c : {normals[i].x, normals[i].y, normals[i].z}) ns.push_back(R4(c));
        uv.push_back(R4(u[i]));
        uv.push_back(R4(v[i]));
    }
    for (int t : triangles) tr.push_back(t);
    eng::Json j = eng::Json::object();
    j["vertices"] = vs;
    j["normals"] = ns;
    j["uv"] = uv;
    j["triangles"] = tr;
    return j;
}

namespace {

struct GridPoint {
    P3 p;
    double u, v;
};
using Grid = std::vector<std::vector<GridPoint>>;  // [ring][column]

// A surface through a grid of points, smooth inside the grid, with normals facing away from `inside`.
void AddGrid(MeshData& mesh, const Grid& g, P3 inside) {
    const int rows = static_cast<int>(g.size());
    const int cols = static_cast<int>(g[0].size());
    std::vector<std::vector<int>> idx(rows, std::vector<int>(cols));
    for (int k = 0; k < rows; ++k) {
        for (int c = 0; c < cols; ++c) {
            // The tangents run between the neighbours on either side, or from the point itself at
            // the border: row 2 uses rows 3 and 1, row 0 uses rows 1 and 0. Strips added
            // separately do not see each other, so the edge between them stays sharp.
            const P3 along = g[std::min(k + 1, rows - 1)][c].p - g[std::max(k - 1, 0)][c].p;
            const P3 across = g[k][std::min(c + 1, cols - 1)].p - g[k][std::max(c - 1, 0)].p;
            P3 n = Normalized(Cross(along, across));
            if (Dot(n, g[k][c].p - inside) < 0) n = n * -1.0;
            idx[k][c] = mesh.Add(g[k][c].p, n, g[k][c].u, g[k][c].v);
        }
    }
    for (int k = 0; k + 1 < rows; ++k) {
        for (int c = 0; c + 1 < cols; ++c) {
            mesh.Triangle(idx[k][c], idx[k + 1][c], idx[k + 1][c + 1], inside);
            mesh.Triangle(idx[k][c], idx[k + 1][c + 1], idx[k][c + 1], inside);
        }
    }
}

// RegionUv would carry a fraction beyond 0 to 1 across the gutter into the next region; clamping
// stops it at the edge of the mapped area.
void Uv(Region r, RegionPoint p, double& u, double& v) {
    p.a = std::clamp(p.a, 0.0, 1.0);
    p.b = std::clamp(p.b, 0.0, 1.0);
    RegionUv(r, p, u, v);
}

GridPoint At(P3 p, Region r, RegionPoint rp) {
    GridPoint g{p, 0, 0};
    Uv(r, rp, g.u, g.v);
    return g;
}

// A flat end face: the ring closed along its bottom edge, fanned from its middle.
void AddCap(MeshData& mesh, const std::vector<Pt2>& ring, double s, double facing, Region region,
            const Model& m, P3 inside, const std::function<double(double)>& lean) {
    // The frame is measured from the ring itself, so the texture fits the face's actual width and
    // height.
    CapFrame f;
    f.bottom = m.clearance;
    f.halfWidth = 0;
    f.top = m.clearance;
    for (const Pt2& p : ring) {
        f.halfWidth = std::max(f.halfWidth, std::fabs(p.x));
        f.top = std::max(f.top, p.y);
    }
    auto uvOf = [&](double x, double y, double& u, double& v) {
        // Regions other than Front and Rear keep this middle point, which gives the whole face one
        // colour.
        RegionPoint rp{0.5, 0.5};
        if (region == Region::Front) rp = f.Front(x, y);
        if (region == Region::Rear) rp = f.Rear(x, y);
        Uv(region, rp, u, v);
    };
    const P3 normal{0, 0, facing};
    double cx = 0, cy = 0;
    for (const Pt2& p : ring) cx += p.x, cy += p.y;
    cx /= static_cast<double>(ring.size());
    cy /= static_cast<double>(ring.size());
    double u, v;
    uvOf(cx, cy, u, v);
    // A leaning face tilts its normal back by the lean's slope.
    auto normalAt = [&](double y) {
        // The slope is taken over 0.1 m around y. A shift growing by 0.01 over that distance is a
        // slope of 0.1, and the front normal becomes (0, 0.1, -1) before scaling, tipped upwards.
        const double dy = 0.05, slope = (lean(y + dy) - lean(y - dy)) / (2 * dy);
        return Normalized(P3{0, -facing * slope, facing});
    };
    const int centre = mesh.Add({cx, cy, s + lean(cy)}, normalAt(cy), u, v);
    std::vector<int> idx;
    for (const Pt2& p : ring) {
        uvOf(p.x, p.y, u, v);
        // Points at or below the middle keep the flat normal, though their position still follows
        // the lean.
        idx.push_back(mesh.Add({p.x, p.y, s + lean(p.y)}, p.y > cy ? normalAt(p.y) : normal, u, v));
    }
    for (size_t i = 0; i < idx.size(); ++i) mesh.Triangle(centre, idx[i], idx[(i + 1) % idx.size()], inside);
}

// Distances from the end at which rings are placed, spaced by equal angles of a quarter circle:
// radius 0.4 with 2 segments gives 0, 0.117 and 0.4. A square end needs just one ring.
std::vector<double> EndSteps(const EndShape& e) {
    if (e.segments <= 0 || e.radius <= 0) return {0.0};
    std::vector<double> d;
    for (int j = 0; j <= e.segments; ++j) d.push_back(e.radius * (1 - std::cos(M_PI / 2 * j / e.segments)));
    return d;
}

}  // namespace

MeshData SectionMesh(const Model& m, const Section& sec) {
    // Rings from the front end to the rear end.
    struct Ring {
        double s;
        std::vector<Pt2> pts;
        bool front = false;  // belongs to the front end (leans with the windscreen)
    };
    std::vector<Ring> rings;
    for (double d : EndSteps(sec.frontEnd))
        rings.push_back({sec.s0 + d, SectionRing(m, sec, sec.frontEnd, d), true});
    std::vector<double> rear = EndSteps(sec.rearEnd);
    // Walked backwards so that s keeps rising from ring to ring; otherwise the skin would fold
    // back on itself. The two end radii have to fit within the section's length.
    for (auto it = rear.rbegin(); it != rear.rend(); ++it)
        rings.push_back({sec.s1 - *it, SectionRing(m, sec, sec.rearEnd, *it)});

    const P3 inside{0, (m.clearance + sec.top) / 2, (sec.s0 + sec.s1) / 2};
    const BodyMap map(m);
    const std::vector<double> t = RoofFractions(m, sec);
    // Every ring must have this many points in the same order: 0 and 1 bound the right wall, n - 2
    // and n - 1 the left, and those from 1 to n - 2 the roof. The roof fractions are indexed the
    // same way.
    const int n = static_cast<int>(rings[0].pts.size());
    MeshData mesh;

    // Each call makes its own vertices. Column 1, for one, is needed twice, with right-side
    // coordinates for the wall and roof coordinates above it.
    auto grid = [&](const std::vector<int>& cols, auto pointUv) {
        Grid g;
        for (const Ring& r : rings) {
            std::vector<GridPoint> row;
            for (int c : cols) row.push_back(pointUv(r, c));
            g.push_back(row);
        }
        AddGrid(mesh, g, inside);
    };
    auto lean = [&](double y) { return RakeShift(m, sec, y); };
    auto noLean = [](double) { return 0.0; };
    auto p3 = [&](const Ring& r, int c) {
        // Only the position leans. The texture coordinates use the unshifted r.s, so the lean does
        // not slide the picture along the side.
        return P3{r.pts[c].x, r.pts[c].y, r.s + (r.front ? lean(r.pts[c].y) : 0)};
    };

    grid({0, 1},
         [&](const Ring& r, int c) { return At(p3(r, c), Region::Right, map.Right(r.s, r.pts[c].y)); });
    grid({n - 2, n - 1},
         [&](const Ring& r, int c) { return At(p3(r, c), Region::Left, map.Left(r.s, r.pts[c].y)); });
    auto roofUv = [&](const Ring& r, int c) { return At(p3(r, c), Region::Roof, map.Roof(r.s, t[c])); };
    if (sec.smoothRoof) {
        std::vector<int> cols;
        for (int c = 1; c <= n - 2; ++c) cols.push_back(c);
        grid(cols, roofUv);
    } else {
        // One strip per pair of columns gives each facet its own normals: with 6 points the strips
        // are 1-2, 2-3 and 3-4, where a smooth roof is a single grid over 1 to 4.
        for (int c = 1; c + 1 <= n - 2; ++c) grid({c, c + 1}, roofUv);
    }
    grid({n - 1, 0}, [&](const Ring& r, int c) { return At(p3(r, c), Region::Inner, {0.5, 0.5}); });

    // The front cap takes the same lean as the front rings and the rear cap none, so both meet the
    // walls without a gap.
    AddCap(mesh, rings.front().pts, rings.front().s, -1, sec.frontCap, m, inside, lean);
    AddCap(mesh, rings.back().pts, rings.back().s, 1, sec.rearCap, m, inside, noLean);
    return mesh;
}

// Each face gets four vertices of its own, for its own normal and texture coordinates. lo must be
// below hi on every axis, because the normals follow from the sign alone.
MeshData BoxMesh(P3 lo, P3 hi, const FaceUv& uvOf) {
    MeshData mesh;
    const P3 c = (lo + hi) * 0.5;
    const P3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a) {
        for (double sign : {-1.0, 1.0}) {
            const P3 n = axes[a] * sign;
            const int b = (a + 1) % 3, d = (a + 2) % 3;
            int idx[4];
            for (int k = 0; k < 4; ++k) {
                double coord[3];
                coord[a] = sign < 0 ? (a == 0   ? lo.x
                                       : a == 1 ? lo.y
                                                : lo.z)
                                    : (a == 0   ? hi.x
                                       : a == 1 ? hi.y
                                                : hi.z);
                const double bl = b == 0   ? lo.x
                                  : b == 1 ? lo.y
                                           : lo.z,
                             bh = b == 0   ? hi.x
                                  : b == 1 ? hi.y
                                           : hi.z;
                const double dl = d == 0   ? lo.x
                                  : d == 1 ? lo.y
                                           : lo.z,
                             dh = d == 0   ? hi.x
                                  : d == 1 ? hi.y
                                           : hi.z;
                // The corners go round the face, (low, low), (high, low), (high, high), (low,
                // high), so the triangles 0-1-2 and 0-2-3 share a diagonal and fill it.
                coord[b] = (k == 1 || k == 2) ? bh : bl;
                coord[d] = (k >= 2) ? dh : dl;
                const P3 p{coord[0], coord[1], coord[2]};
                double u, v;
                uvOf(n, p, u, v);
                idx[k] = mesh.Add(p, n, u, v);
            }
            mesh.Triangle(idx[0], idx[1], idx[2], c);
            mesh.Triangle(idx[0], idx[2], idx[3], c);
        }
    }
    return mesh;
}

}  // namespace vehiclegen
