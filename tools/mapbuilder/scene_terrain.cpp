// The lie of the land: hills the streets climb, river beds cut into the ground, and the bridges
// that carry the streets over them.
#include "tools/mapbuilder/scene_writer.h"

namespace mapbuilder::writer {

namespace {
// A river's bed reaches this far beyond its banks: every grid point closer than that is lowered,
// so that a bed narrower than a cell still cuts through the ground mesh.
constexpr double kBedReach = 36;
// Beyond the cut bed the ice lies under the ground; it reaches as far as the sloping cells.
constexpr double kIceReach = kBedReach + 50;
constexpr double kParapetHeight = 1.1;
}  // namespace

double SceneWriter::SmoothHeight(Vec2 p) const {
    double h = 0;
    for (const HillDesc& hill : city_.terrain.hills) {
        double d = Distance(p, hill.at);
        if (d < hill.radius) h += hill.height * 0.5 * (1 + std::cos(kPi * d / hill.radius));
    }
    return h;
}

double SceneWriter::RiverReach(const RiverDesc& r) const {
    return r.width / 2 + kBedReach;
}

double SceneWriter::RiverDistance(Vec2 p) const {
    double best = std::numeric_limits<double>::infinity();
    for (const RiverDesc& r : city_.terrain.rivers)
        for (size_t i = 1; i < r.points.size(); ++i)
            best = std::min(best, SegmentDistance(p, r.points[i - 1], r.points[i]) - RiverReach(r));
    return best;
}

void SceneWriter::MakeTerrain() {
    if (city_.terrain.Flat()) return;
    Vec2 lo, hi;
    Bounds(&lo, &hi);
    Terrain& t = terrain_;
    t.lo = lo;
    t.nx = static_cast<int>(std::lround((hi.x - lo.x) / t.cell));
    t.nz = static_cast<int>(std::lround((hi.z - lo.z) / t.cell));
    for (int j = 0; j <= t.nz; ++j)
        for (int i = 0; i <= t.nx; ++i) {
            Vec2 p{lo.x + i * t.cell, lo.z + j * t.cell};
            double h = SmoothHeight(p);
            double cut = 0;
            for (const RiverDesc& r : city_.terrain.rivers)
                for (size_t k = 1; k < r.points.size(); ++k)
                    if (SegmentDistance(p, r.points[k - 1], r.points[k]) <= RiverReach(r))
                        cut = std::max(cut, r.depth);
            t.road.push_back(h);
            t.ground.push_back(h - cut);
        }
}

// The ground mesh's triangles of a cell (a, c, d) and (a, d, b), a at the cell's south-west
// corner, c north of it, b east of it.
double SceneWriter::GridHeight(const std::vector<double>& h, Vec2 p) const {
    const Terrain& t = terrain_;
    double fx = std::clamp((p.x - t.lo.x) / t.cell, 0.0, static_cast<double>(t.nx));
    double fz = std::clamp((p.z - t.lo.z) / t.cell, 0.0, static_cast<double>(t.nz));
    int i = std::min(static_cast<int>(fx), t.nx - 1), j = std::min(static_cast<int>(fz), t.nz - 1);
    double u = fx - i, v = fz - j;
    auto at = [&](int di, int dj) { return h[static_cast<size_t>((j + dj) * (t.nx + 1) + i + di)]; };
    double a = at(0, 0), b = at(1, 0), c = at(0, 1), d = at(1, 1);
    return v >= u ? a + u * (d - c) + v * (c - a) : a + u * (b - a) + v * (d - b);
}

Json SceneWriter::PathOn(const Path& p, double y) const {
    if (Flat()) return PathJson(p, y);
    Json a = Json::array();
    for (size_t i = 0; i < p.size(); ++i) {
        if (i > 0) {
            double d = Distance(p[i - 1].p, p[i].p);
            int n = static_cast<int>(std::ceil(d / 5 - 1e-9));
            for (int k = 1; k < n; ++k) {
                Vec2 q = p[i - 1].p + (p[i].p - p[i - 1].p) * (static_cast<double>(k) / n);
                a.push_back(At(q, y));
            }
        }
        a.push_back(At(p[i].p, y));
    }
    return a;
}

Json SceneWriter::RibbonOn(const Path& p, double y, double width) const {
    if (Flat()) return Ribbon(p, y, width);
    Json m = Prim("Ribbon");
    m["width"] = Mm(width);
    m["path"] = PathOn(p, y);
    return m;
}

FlatMesh SceneWriter::MeshOn() const {
    FlatMesh m;
    if (!Flat()) m.lift = [this](Vec2 p) { return H(p); };
    return m;
}

bool SceneWriter::InRiver(Vec2 p, double clearance) const {
    return !city_.terrain.rivers.empty() && RiverDistance(p) < clearance;
}

bool SceneWriter::Level(const Path& lane, double from, double to) const {
    if (Flat()) return true;
    double lo = 1e18, hi = -1e18;
    for (double q = from; q <= to; q += 1) {
        double h = H(PointAt(lane, q).p);
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    return hi - lo < 0.1;
}

// The ice of the frozen rivers (open water on other seasons), under the banks of the cut bed.
Json SceneWriter::Rivers() {
    Json root = Obj("Rivers");
    for (const RiverDesc& r : city_.terrain.rivers) {
        Path centre;
        for (size_t i = 1; i < r.points.size(); ++i) Append(centre, Line(r.points[i - 1], r.points[i]));
        Json o = Obj(r.name);
        Json a = Json::array();
        for (const Sample& s : centre) a.push_back(At(s.p, -r.depth * 0.6));
        Json m = Prim("Ribbon");
        m["width"] = Mm(r.width + 2 * kIceReach);
        m["path"] = std::move(a);
        AddComponent(o, MeshFilter(m));
        AddComponent(o, Renderer(M("river"), false));
        AddChild(root, o);
    }
    MarkStill(root);
    return root;
}

// Where a street's centre line runs above the cut ground of a river bed, a deck at the road's
// level carries it (a collider the wheels roll on, the whole width of the road and its pavements),
// with parapets that keep vehicles on it and piers down to the bed.
Json SceneWriter::Bridges() {
    Json root = Obj("Bridges");
    int count = 0;
    for (size_t e = 0; e < net_.edges.size(); ++e) {
        const EdgeGeo& g = net_.edges[e];
        const EdgeDesc& d = city_.edges[e];
        const double len = PathLength(g.centre);
        // The stretches where the ground lies lower than the road, grown by a few metres at each end.
        std::vector<std::pair<double, double>> spans;
        for (double s = 0; s <= len; s += 1) {
            Vec2 p = PointAt(g.centre, s).p;
            bool low = GroundHeight(p) < H(p) - 0.02;
            if (!low) continue;
            if (!spans.empty() && s - spans.back().second <= 2)
                spans.back().second = s;
            else
                spans.push_back({s, s});
        }
        for (auto [a, b] : spans) {
            a = std::max(0.0, a - 4);
            b = std::min(len, b + 4);
            const std::string name = d.street + " bridge " + std::to_string(++count);
            const double right = g.halfRight + 4.6, left = g.halfLeft + 4.6;
            Path deck = SubPath(g.centre, a, b);
            std::vector<Vec2> pts = WirePoints(deck, 2);
            Json o = Obj(name);
            FlatMesh surface = MeshOn();
            for (size_t i = 1; i < pts.size(); ++i) {
                Vec2 t0 = (i > 1 ? pts[i] - pts[i - 2] : pts[i] - pts[i - 1]).Normalized();
                Vec2 t1 = (i + 1 < pts.size() ? pts[i + 1] - pts[i - 1] : pts[i] - pts[i - 1]).Normalized();
                surface.Quad(pts[i - 1] - t0.Right() * left, pts[i - 1] + t0.Right() * right,
                             pts[i] - t1.Right() * left, pts[i] + t1.Right() * right, 0);
            }
            Json deckObj = Obj(name + " deck");
            Json mc;
            mc["type"] = "MeshCollider";
            // A collider lists its vertices as triples.
            Json triples = Json::array();
            for (size_t k = 0; k + 2 < surface.vertices.size(); k += 3)
                triples.push_back(
                    Json::array({surface.vertices[k], surface.vertices[k + 1], surface.vertices[k + 2]}));
            mc["vertices"] = std::move(triples);
            mc["triangles"] = surface.triangles;
            if (city_.surfaceFriction != 1) mc["friction"] = Mm(city_.surfaceFriction);
            AddComponent(deckObj, mc);
            AddChild(o, deckObj);
            // The deck's edge beams and parapets, in straight pieces between the points.
            for (int side : {1, -1}) {
                double off = side > 0 ? right : -left;
                Path edge = Offset(deck, off);
                std::vector<Vec2> e2 = WirePoints(edge, 8);
                for (size_t i = 1; i < e2.size(); ++i) {
                    Vec2 mid = (e2[i - 1] + e2[i]) * 0.5;
                    double l = Distance(e2[i - 1], e2[i]);
                    Vec2 dir = (e2[i] - e2[i - 1]).Normalized();
                    Json beam = Box(name + (side > 0 ? " beam R " : " beam L ") + std::to_string(i), mid,
                                    H(mid) - 0.7, YawAlong(dir), 0.5, 1.4, l + 0.2, M("bridge"));
                    AddChild(o, beam);
                    Json parapet = Box(name + (side > 0 ? " parapet R " : " parapet L ") + std::to_string(i),
                                       mid, H(mid) + kParapetHeight / 2, YawAlong(dir), 0.3, kParapetHeight,
                                       l + 0.1, M("parapet"));
                    Json box;
                    box["type"] = "BoxCollider";
                    box["size"] = V3(0.3, kParapetHeight, l + 0.1);
                    parapet["components"].insert(parapet["components"].begin(), box);
                    AddChild(o, parapet);
                }
            }
            // Piers every 30 m or so where the bed lies below.
            double span = b - a;
            int piers = std::max(1, static_cast<int>(std::round(span / 30)) - 1);
            for (int k = 1; k <= piers; ++k) {
                Sample s = PointAt(deck, span * k / (piers + 1));
                double top = H(s.p) - 1.4, foot = GroundHeight(s.p) - 1.0;
                if (top - foot < 0.5) continue;
                Json pier = Box(name + " pier " + std::to_string(k), s.p, (top + foot) / 2, YawAlong(s.t),
                                right + left - 2, top - foot, 2.0, M("bridge"));
                AddChild(o, pier);
            }
            AddChild(root, o);
        }
    }
    result_.stats.bridges = count;
    MarkStill(root);
    return root;
}

// Open squares: paving in cells of 10 m (so that it follows the ground), nothing else built on them,
// and the landmark at the centre: walls, a drum and a dome with its spire.
Json SceneWriter::Squares() {
    Json root = Obj("Squares");
    for (const SquareDesc& q : city_.squares) {
        Json o = Obj(q.name);
        FlatMesh paving = MeshOn();
        const int nx = std::max(1, static_cast<int>(std::ceil(q.width / 10))),
                  nz = std::max(1, static_cast<int>(std::ceil(q.depth / 10)));
        const Vec2 lo = q.at - Vec2{q.width / 2, q.depth / 2};
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < nz; ++j) {
                // Along +z, left is -x: the quad's back corners are at z0, its front at z1.
                const double x0 = lo.x + q.width * i / nx, x1 = lo.x + q.width * (i + 1) / nx;
                const double z0 = lo.z + q.depth * j / nz, z1 = lo.z + q.depth * (j + 1) / nz;
                paving.Quad({x0, z0}, {x1, z0}, {x0, z1}, {x1, z1}, 0.04);
            }
        Json ground = Obj(q.name + " paving");
        AddComponent(ground, MeshFilter(paving.Mesh()));
        AddComponent(ground, Renderer(M("square"), false));
        AddChild(o, ground);
        blocked_.push_back({q.at, {0, 1}, q.depth / 2, q.width / 2});
        if (q.landmarkHeight > 0) {
            const double w = q.landmarkWidth, d = q.landmarkDepth, h = q.landmarkHeight;
            double foot = H(q.at);
            for (Vec2 c :
                 {Vec2{-w / 2, -d / 2}, Vec2{w / 2, -d / 2}, Vec2{-w / 2, d / 2}, Vec2{w / 2, d / 2}})
                foot = std::min(foot, H(q.at + c));
            const double walls = h * 0.55, drum = std::min(w, d) * 0.45;
            Json b = Box(q.name + " landmark", q.at, foot + walls / 2, 0, w, walls, d, M("landmark"));
            Json collider;
            collider["type"] = "BoxCollider";
            collider["size"] = V3(w, walls, d);
            b["components"].insert(b["components"].begin(), collider);
            Json drumObj = Obj("Drum");
            drumObj["position"] = V3(0, walls / 2 + h * 0.1, 0);
            AddComponent(drumObj, MeshFilter(Cylinder(drum / 2, h * 0.2, 16)));
            AddComponent(drumObj, Renderer(M("landmark")));
            AddChild(b, drumObj);
            Json dome = Obj("Dome");
            dome["position"] = V3(0, walls / 2 + h * 0.2, 0);
            AddComponent(dome, MeshFilter(Sphere(drum / 2 + 0.3, 16)));
            AddComponent(dome, Renderer(M("dome")));
            AddChild(b, dome);
            Json spire = Obj("Spire");
            spire["position"] = V3(0, walls / 2 + h * 0.2 + drum / 2 + h * 0.1, 0);
            AddComponent(spire, MeshFilter(Cylinder(0.25, h * 0.25, 6)));
            AddComponent(spire, Renderer(M("dome")));
            AddChild(b, spire);
            AddChild(o, b);
        }
        AddChild(root, o);
    }
    MarkStill(root);
    return root;
}

}  // namespace mapbuilder::writer
