// Buildings and trees, kept clear of the roads.
#include "tools/mapbuilder/scene_writer.h"

namespace mapbuilder::writer {

void SceneWriter::EdgeBoxes() {
    if (!edgeBoxes_.empty()) return;
    for (const EdgeGeo& g : net_.edges) {
        EdgeBox b{{1e18, 1e18}, {-1e18, -1e18}};
        for (const Sample& s : g.centre) {
            b.lo = {std::min(b.lo.x, s.p.x), std::min(b.lo.z, s.p.z)};
            b.hi = {std::max(b.hi.x, s.p.x), std::max(b.hi.z, s.p.z)};
        }
        edgeBoxes_.push_back(b);
    }
}

// Clear of every road surface, pavement and junction by `clearance` metres.
bool SceneWriter::OffRoad(Vec2 p, double clearance) {
    EdgeBoxes();
    for (size_t e = 0; e < net_.edges.size(); ++e) {
        const EdgeGeo& g = net_.edges[e];
        double half = std::max(g.halfLeft, g.halfRight) + 0.5 + clearance;
        const EdgeBox& b = edgeBoxes_[e];
        if (p.x < b.lo.x - half || p.x > b.hi.x + half || p.z < b.lo.z - half || p.z > b.hi.z + half)
            continue;
        if (PathDistance(g.centre, p) < half) return false;
    }
    for (size_t n = 0; n < net_.nodes.size(); ++n)
        if (net_.nodes[n].edges.size() >= 2 &&
            Distance(p, city_.nodes[n].at) < net_.nodes[n].setback + clearance + 4)
            return false;
    for (const Rect& r : blocked_)
        if (r.Contains(p, clearance)) return false;
    if (InRiver(p, clearance)) return false;
    return true;
}

bool SceneWriter::RectOffRoad(const Rect& r, double clearance) {
    int nl = std::max(1, static_cast<int>(std::ceil(r.hl / 2.5))),
        nw = std::max(1, static_cast<int>(std::ceil(r.hw / 2.5)));
    for (int i = -nl; i <= nl; ++i)
        for (int j = -nw; j <= nw; ++j) {
            Vec2 p = r.c + r.axis * (r.hl * i / nl) + r.axis.Right() * (r.hw * j / nw);
            if (!OffRoad(p, clearance)) return false;
        }
    return true;
}

Json SceneWriter::Buildings() {
    Bounds(&lo_, &hi_);
    Json root = Obj("Buildings");
    double density = std::clamp(city_.scenery.buildings, 0.0, 1.0);
    int count = 0;
    for (size_t e = 0; e < net_.edges.size(); ++e) {
        const EdgeGeo& g = net_.edges[e];
        const EdgeDesc& d = city_.edges[e];
        double len = PathLength(g.centre);
        // A first row 5 to 15 m behind the kerb, a thinner second row behind it.
        for (int row = 0; row < 2; ++row)
            for (int side : {1, -1}) {
                double kerb = (side > 0 ? g.halfRight : g.halfLeft) + 0.5;
                double s = 8 + rng_.Range(0, 10);
                while (s < len - 8) {
                    double front = rng_.Range(14, 36), depth = rng_.Range(10, 20);
                    double setback = row == 0 ? rng_.Range(5, 15) : rng_.Range(38, 70);
                    bool place = rng_.U() < (row == 0 ? density : density * 0.55);
                    int storeys =
                        std::clamp(static_cast<int>(std::round(3 + 13 * std::pow(rng_.U(), 1.6))), 3, 16);
                    int colour = rng_.Int(0, 7);
                    double gap = rng_.Range(3, 12);
                    Sample at = PointAt(g.centre, s + front / 2);
                    s += front + gap;
                    if (!place) continue;
                    Vec2 out = at.t.Right() * side;
                    Rect r{at.p + out * (kerb + setback + depth / 2), at.t, front / 2, depth / 2};
                    if (!RectOffRoad(r, 3)) continue;
                    bool clash = false;
                    for (const Rect& b : buildings_)
                        clash = clash || (Distance(b.c, r.c) < 60 && Overlap(b, r, 3));
                    if (clash) continue;
                    if (r.c.x < lo_.x + 20 || r.c.x > hi_.x - 20 || r.c.z < lo_.z + 20 || r.c.z > hi_.z - 20)
                        continue;
                    buildings_.push_back(r);
                    // On a slope the building stands on its lowest corner and reaches into the hill.
                    double foot = H(r.c), sunk = 0;
                    if (!Flat()) {
                        for (int c = 0; c < 4; ++c) foot = std::min(foot, H(r.Corner(c)));
                        for (int c = 0; c < 4; ++c) sunk = std::max(sunk, H(r.Corner(c)) - foot);
                    }
                    double h = storeys * 3.0 + 1.0 + sunk;
                    Json b = Box("Building " + d.street + " " + std::to_string(++count) + " (" +
                                     std::to_string(storeys) + " storeys)",
                                 r.c, foot + h / 2, YawAlong(at.t), depth, h, front,
                                 buildingMats_[static_cast<size_t>(colour)]);
                    Json collider;
                    collider["type"] = "BoxCollider";
                    collider["size"] = V3(depth, h, front);
                    b["components"].insert(b["components"].begin(), collider);
                    AddChild(b, Box("Roof", {0, 0}, h / 2 + 0.15, 0, depth + 0.4, 0.3, front + 0.4, M("roof"),
                                    false));
                    AddChild(root, b);
                }
            }
    }
    result_.stats.buildings = count;
    MarkStill(root);
    return root;
}

bool SceneWriter::TreeFits(Vec2 p, double clearance) {
    if (!OffRoad(p, clearance)) return false;
    for (const Rect& r : stopAreas_)
        if (r.Contains(p, 1.0)) return false;
    for (const Rect& b : buildings_)
        if (Distance(b.c, p) < 40 && b.Contains(p, 2.5)) return false;
    return true;
}

Json SceneWriter::Tree(int n, Vec2 at) {
    double h = rng_.Range(2.6, 3.6);
    Json t = Obj("Tree " + std::to_string(n));
    t["position"] = At(at, h / 2);
    AddComponent(t, MeshFilter(Cylinder(0.18, h, 6)));
    AddComponent(t, Renderer(M("trunk")));
    // The part that takes the season's picture (the map's TreeManager sets it): the crown, or on a
    // bare winter tree its trunk, snowed over.
    Json seasonal;
    seasonal["type"] = "Tree";
    if (season_.bare) {
        AddComponent(t, seasonal);
        for (int k = 0; k < 3; ++k) {
            Json branch = Obj("Branch");
            double yaw = k * 120 + rng_.Range(-20, 20);
            branch["position"] = V3(0, h / 2 + 0.8, 0);
            branch["rotation"]["euler"] = Json::array({Mm(rng_.Range(25, 40)), Mm(yaw), 0});
            AddComponent(branch, MeshFilter(Cylinder(0.07, 2.4, 5)));
            AddComponent(branch, Renderer(M("trunk")));
            AddChild(t, branch);
        }
    } else {
        double r = rng_.Range(1.8, 3.0);
        Json crown = Obj("Crown");
        crown["position"] = V3(0, h / 2 + r * 0.7, 0);
        AddComponent(crown, MeshFilter(Sphere(r, 10)));
        AddComponent(crown, Renderer(M("crown" + std::to_string(rng_.Int(0, 2)))));
        AddComponent(crown, seasonal);
        AddChild(t, crown);
    }
    if (opt_.randomizeTrees) {
        const double scale = treeRng_.Range(opt_.minScale, opt_.maxScale);
        t["rotation"]["euler"] = Json::array({0, Mm(treeRng_.Range(0, 360)), 0});
        t["scale"] = Json::array({Mm(scale), Mm(scale), Mm(scale)});
        t["position"] = At(at, h * scale / 2);  // the trunk still stands on the ground
    }
    return t;
}

// A fraction in [0, 1) that depends only on the point: grass draws nothing from the map's random
// sequence, so everything built after it stays where it was.
static double PointFraction(Vec2 p, double salt) {
    double v = std::sin(p.x * 12.9898 + p.z * 78.233 + salt) * 43758.5453;
    return v - std::floor(v);
}

Json SceneWriter::GrassPatch(Vec2 at) {
    Json g = Obj("Grass");
    g["position"] = At(at, 0.03);
    AddComponent(g, MeshFilter(Cylinder(1.2 + PointFraction(at, 1) * 1.0, 0.06, 8)));
    AddComponent(g, Renderer(M("crown" + std::to_string(static_cast<int>(PointFraction(at, 2) * 3) % 3))));
    return g;
}

// The vegetation comes in three layers that the player's vegetation level shows one by one: a third
// of the pavement trees (the streets keep their look at the lowest level), the next third with half
// the park trees, and the rest with the grass of the parks.
Json SceneWriter::Trees() {
    Json root = Obj("Trees");
    Json layers[3] = {Obj("Low"), Obj("Medium"), Obj("High")};
    std::string layerIds[3] = {Id("vegetationLow"), Id("vegetationMedium"), Id("vegetationHigh")};
    for (int i = 0; i < 3; ++i) layers[i]["id"] = layerIds[i];
    double density = std::clamp(city_.scenery.trees, 0.0, 1.0);
    int count = 0;
    std::vector<Vec2> placed;
    auto farFromTrees = [&](Vec2 p, double d) {
        for (Vec2 q : placed)
            if (Distance(p, q) < d) return false;
        return true;
    };
    for (size_t e = 0; e < net_.edges.size(); ++e) {
        const EdgeGeo& g = net_.edges[e];
        double len = PathLength(g.centre);
        for (int side : {1, -1}) {
            double off = ((side > 0 ? g.halfRight : g.halfLeft) + 0.5 + 3.2) * side;
            for (double s = rng_.Range(4, 12); s < len - 4; s += rng_.Range(11, 17)) {
                bool place = rng_.U() < density;
                Sample at = PointAt(g.centre, s);
                Vec2 p = at.p + at.t.Right() * off;
                if (!place) continue;
                // The tree stands on the pavement: clear of the carriageway, of poles and of houses.
                bool nearPole = false;
                for (Vec2 q : supportsAt_) nearPole = nearPole || Distance(p, q) < 3;
                if (nearPole || !TreeFits(p, -3.0) || !farFromTrees(p, 6)) continue;
                placed.push_back(p);
                ++count;
                AddChild(layers[count % 3], Tree(count, p));
            }
        }
    }
    // Parks: trees scattered over the open ground between the streets, grass around some of them.
    int park = 0;
    for (int attempt = 0; attempt < city_.scenery.parkTrees * 4 && park < city_.scenery.parkTrees;
         ++attempt) {
        Vec2 p{rng_.Range(lo_.x + 30, hi_.x - 30), rng_.Range(lo_.z + 30, hi_.z - 30)};
        if (!TreeFits(p, 6) || !farFromTrees(p, 7)) continue;
        placed.push_back(p);
        AddChild(layers[1 + park % 2], Tree(++count, p));
        if (park % 3 == 0) {
            Vec2 q{p.x + (PointFraction(p, 3) - 0.5) * 7, p.z + (PointFraction(p, 4) - 0.5) * 7};
            if (TreeFits(q, 4)) AddChild(layers[2], GrassPatch(q));
        }
        ++park;
    }
    // Summer trees keep their look, so they are joined into few draws; on other seasons each tree
    // takes the season's picture on its own material, which a joined tree could not show.
    for (Json& l : layers) {
        if (city_.season == "summer") MarkStill(l);
        AddChild(root, std::move(l));
    }
    Json seasons;
    seasons["type"] = "TreeManager";
    seasons["autumn"] = "textures/trees/autumn.png";
    seasons["winter"] = "textures/trees/winter.png";
    seasons["winter_ng"] = "textures/trees/winter_ng.png";
    AddComponent(root, seasons);
    Json veg;
    veg["type"] = "Vegetation";
    veg["low"] = Ref(layerIds[0]);
    veg["medium"] = Ref(layerIds[1]);
    veg["high"] = Ref(layerIds[2]);
    AddComponent(root, veg);
    result_.stats.trees = count;
    return root;
}

}  // namespace mapbuilder::writer
