#include "tools/mapbuilder/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

#include "tools/mapbuilder/json_out.h"

namespace mapbuilder {

namespace {

// ---------------------------------------------------------------------------- small helpers

// A seeded generator whose numbers depend on nothing but the seed (std distributions may differ
// between standard libraries, so the conversion to doubles is done here).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    std::uint64_t Next() {
        // splitmix64
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double U() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
    double Range(double a, double b) { return a + (b - a) * U(); }
    int Int(int a, int b) { return a + static_cast<int>(U() * (b - a + 1) - 1e-12); }  // [a, b]

private:
    std::uint64_t s_;
};

Json V3(double x, double y, double z) {
    return Json::array({Mm(x), Mm(y), Mm(z)});
}
Json V3(Vec2 p, double y) {
    return V3(p.x, y, p.z);
}
Json Col(double r, double g, double b) {
    return Json::array({Mm(r), Mm(g), Mm(b)});
}
Json Yaw(double deg) {
    Json r;
    r["euler"] = Json::array({0, Mm(deg), 0});
    return r;
}

Json Obj(const std::string& name) {
    Json o;
    o["name"] = name;
    return o;
}

void AddChild(Json& parent, Json child) {
    if (!parent.contains("children")) parent["children"] = Json::array();
    parent["children"].push_back(std::move(child));
}
void AddComponent(Json& obj, Json c) {
    if (!obj.contains("components")) obj["components"] = Json::array();
    obj["components"].push_back(std::move(c));
}

Json MeshFilter(Json mesh) {
    Json c;
    c["type"] = "MeshFilter";
    c["mesh"] = std::move(mesh);
    return c;
}
Json Renderer(const Json& material, bool shadows = true) {
    Json c;
    c["type"] = "MeshRenderer";
    if (!shadows) c["castShadows"] = false;
    c["materials"] = Json::array({material});
    return c;
}
Json Prim(const char* primitive) {
    Json m;
    m["primitive"] = primitive;
    return m;
}
Json BoxMesh(double x, double y, double z) {
    Json m = Prim("Box");
    m["size"] = V3(x, y, z);
    return m;
}
Json Box(const std::string& name, Vec2 at, double y, double yaw, double sx, double sy, double sz,
         const Json& mat, bool shadows = true) {
    Json o = Obj(name);
    o["position"] = V3(at, y);
    if (yaw != 0) o["rotation"] = Yaw(yaw);
    AddComponent(o, MeshFilter(BoxMesh(sx, sy, sz)));
    AddComponent(o, Renderer(mat, shadows));
    return o;
}
Json Cylinder(double radius, double height, int segments) {
    Json m = Prim("Cylinder");
    m["radius"] = Mm(radius);
    m["height"] = Mm(height);
    m["segments"] = segments;
    return m;
}
Json Sphere(double radius, int segments) {
    Json m = Prim("Sphere");
    m["radius"] = Mm(radius);
    m["segments"] = segments;
    return m;
}
Json PathJson(const Path& p, double y) {
    Json a = Json::array();
    for (const Sample& s : p) a.push_back(V3(s.p, y));
    return a;
}
Json Ribbon(const Path& p, double y, double width) {
    Json m = Prim("Ribbon");
    m["width"] = Mm(width);
    m["path"] = PathJson(p, y);
    return m;
}
Json Trigger(double sx, double sy, double sz, double cy = 0) {
    Json c;
    c["type"] = "BoxCollider";
    c["isTrigger"] = true;
    if (cy != 0) c["center"] = V3(0, cy, 0);
    c["size"] = V3(sx, sy, sz);
    return c;
}
Json Ref(const std::string& id) {
    Json r;
    r["ref"] = id;
    return r;
}

std::string Fmt(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// A flat mesh of quads at height y, for markings and junction surfaces.
struct FlatMesh {
    Json vertices = Json::array();
    Json triangles = Json::array();
    int count = 0;
    int Add(Vec2 p, double y) {
        vertices.push_back(Mm(p.x));
        vertices.push_back(Mm(y));
        vertices.push_back(Mm(p.z));
        return count++;
    }
    // Corners along a strip: l0, r0 at the back, l1, r1 at the front (left/right of travel).
    void Quad(Vec2 l0, Vec2 r0, Vec2 l1, Vec2 r1, double y) {
        int a = Add(l0, y), b = Add(r0, y), c = Add(l1, y), d = Add(r1, y);
        // Front faces wind clockwise seen from above.
        for (int i : {a, c, d, a, d, b}) triangles.push_back(i);
    }
    bool empty() const { return count == 0; }
    Json Mesh() const {
        Json m;
        m["vertices"] = vertices;
        m["triangles"] = triangles;
        return m;
    }
};

// An oriented rectangle on the ground.
struct Rect {
    Vec2 c, axis;  // centre, unit direction of the length
    double hl = 0, hw = 0;
    Vec2 Corner(int i) const {
        Vec2 a = axis * (i & 1 ? hl : -hl), b = axis.Right() * (i & 2 ? hw : -hw);
        return c + a + b;
    }
    bool Contains(Vec2 p, double grow) const {
        Vec2 d = p - c;
        return std::fabs(Dot(d, axis)) <= hl + grow && std::fabs(Dot(d, axis.Right())) <= hw + grow;
    }
};
bool Overlap(const Rect& a, const Rect& b, double gap) {
    for (const Rect* r : {&a, &b})
        for (Vec2 ax : {r->axis, r->axis.Right()}) {
            double amin = 1e18, amax = -1e18, bmin = 1e18, bmax = -1e18;
            for (int i = 0; i < 4; ++i) {
                double pa = Dot(a.Corner(i), ax), pb = Dot(b.Corner(i), ax);
                amin = std::min(amin, pa);
                amax = std::max(amax, pa);
                bmin = std::min(bmin, pb);
                bmax = std::max(bmax, pb);
            }
            if (amax + gap < bmin || bmax + gap < amin) return false;
        }
    return true;
}

// Splits straight stretches of a wire into pieces no longer than `maxStraight` (wires hang straight
// between hangers); curve samples are already close together.
std::vector<Vec2> WirePoints(const Path& p, double maxStraight) {
    std::vector<Vec2> out;
    for (size_t i = 0; i < p.size(); ++i) {
        if (i > 0) {
            double d = Distance(p[i - 1].p, p[i].p);
            int n = static_cast<int>(std::ceil(d / maxStraight - 1e-9));
            for (int k = 1; k < n; ++k)
                out.push_back(p[i - 1].p + (p[i].p - p[i - 1].p) * (static_cast<double>(k) / n));
        }
        if (out.empty() || Distance(out.back(), p[i].p) > 1e-4) out.push_back(p[i].p);
    }
    return out;
}

// ---------------------------------------------------------------------------- the writer

struct Season {
    Json ground, crown[3], sky, horizon, ambient, fog;
    bool bare = false;
};

class SceneWriter {
public:
    SceneWriter(const City& city, const Network& net, const SceneOptions& opt)
        : city_(city), net_(net), opt_(opt), rng_(city.seed) {}

    SceneResult Write() {
        Materials();
        Json objects = Json::array();
        objects.push_back(Sun());
        objects.push_back(Sky());
        objects.push_back(Ground());
        objects.push_back(Streets());
        objects.push_back(Junctions());
        objects.push_back(Wires());
        objects.push_back(Switches());
        objects.push_back(Supports());
        objects.push_back(Separators());
        objects.push_back(Lights());
        objects.push_back(BatteryMarkers());
        objects.push_back(Stops());
        objects.push_back(BlinkerMarkers());
        objects.push_back(Routes());
        objects.push_back(Depots());
        objects.push_back(Buildings());
        objects.push_back(Trees());
        objects.push_back(Vehicles());
        // Every map brings the log writer and the driving readout along.
        for (auto [tmpl, id] : {std::pair{"GameServices", "services"}, {"DrivingHUD", "hud"}}) {
            Json o;
            o["template"] = tmpl;
            o["id"] = id;
            ids_.insert(id);
            objects.push_back(std::move(o));
        }
        Json doc;
        doc["_note"] = "made by tools/mapbuilder from content/maps/" + city_.map +
                       "/city.json; edit that and build, not this file";
        doc["scene"] = city_.map;
        doc["objects"] = std::move(objects);
        result_.stats.objects = CountObjects(doc["objects"]);
        result_.json = WriteCompact(doc) + "\n";
        return std::move(result_);
    }

private:
    const City& city_;
    const Network& net_;
    const SceneOptions& opt_;
    Rng rng_;
    SceneResult result_;
    std::map<std::string, Json> mat_;
    std::vector<Json> buildingMats_, coatMats_, trouserMats_, skinMats_;
    std::vector<Rect> stopAreas_;  // platforms of the stops: no pavement trees there
    Season season_;
    std::vector<Rect> blocked_;  // depot yards and buildings: nothing else goes there
    std::vector<Rect> buildings_;
    std::vector<Vec2> supportsAt_;
    std::set<std::string> ids_;

    static int CountObjects(const Json& list) {
        int n = 0;
        for (const Json& o : list) {
            ++n;
            if (o.contains("children")) n += CountObjects(o["children"]);
        }
        return n;
    }

    std::string Id(const std::string& want) {
        std::string id;
        for (char c : want)
            id += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') ? c : '_';
        std::string base = id;
        for (int k = 2; ids_.count(id); ++k) id = base + "_" + std::to_string(k);
        ids_.insert(id);
        return id;
    }

    // Shared materials: a named description is made once and shared by every renderer using it.
    Json Mat(const std::string& name, Json color, double gloss = 0.2, Json emission = nullptr) {
        Json m;
        m["name"] = city_.map + " " + name;
        m["color"] = std::move(color);
        m["glossiness"] = Mm(gloss);
        if (!emission.is_null()) m["emission"] = std::move(emission);
        return m;
    }
    const Json& M(const std::string& key) const { return mat_.at(key); }

    void Materials() {
        const std::string& s = city_.season;
        if (s == "winter") {
            season_.ground = Col(0.9, 0.91, 0.94);
            season_.sky = Col(0.55, 0.62, 0.72);
            season_.horizon = Col(0.85, 0.87, 0.9);
            season_.ambient = Col(0.55, 0.57, 0.62);
            season_.fog = Col(0.82, 0.84, 0.88);
            season_.bare = true;
        } else if (s == "autumn") {
            season_.ground = Col(0.42, 0.42, 0.24);
            season_.crown[0] = Col(0.8, 0.45, 0.12);
            season_.crown[1] = Col(0.85, 0.68, 0.2);
            season_.crown[2] = Col(0.55, 0.42, 0.15);
            season_.sky = Col(0.45, 0.56, 0.72);
            season_.horizon = Col(0.8, 0.8, 0.82);
            season_.ambient = Col(0.45, 0.45, 0.48);
            season_.fog = Col(0.75, 0.76, 0.78);
        } else {
            season_.ground = Col(0.32, 0.5, 0.24);
            season_.crown[0] = Col(0.2, 0.45, 0.16);
            season_.crown[1] = Col(0.28, 0.52, 0.2);
            season_.crown[2] = Col(0.16, 0.38, 0.14);
            season_.sky = Col(0.36, 0.56, 0.86);
            season_.horizon = Col(0.78, 0.85, 0.93);
            season_.ambient = Col(0.42, 0.45, 0.5);
            season_.fog = Col(0.72, 0.78, 0.85);
        }
        bool w = season_.bare;
        mat_["asphalt"] = Mat("asphalt", w ? Col(0.38, 0.38, 0.4) : Col(0.26, 0.26, 0.28), 0.15);
        mat_["junction"] = Mat("junction asphalt", w ? Col(0.4, 0.4, 0.42) : Col(0.28, 0.28, 0.3), 0.15);
        mat_["marking"] = Mat("marking", Col(0.92, 0.92, 0.9), 0.3);
        mat_["kerb"] = Mat("kerb", Col(0.68, 0.68, 0.66), 0.1);
        mat_["pavement"] = Mat("pavement", w ? Col(0.82, 0.83, 0.86) : Col(0.55, 0.54, 0.52), 0.1);
        mat_["grass"] = Mat("ground", season_.ground, 0.05);
        mat_["wire"] = Mat("wire", Col(0.14, 0.11, 0.09), 0.6);
        mat_["support"] = Mat("support", Col(0.36, 0.38, 0.36), 0.3);
        mat_["span"] = Mat("span wire", Col(0.18, 0.18, 0.18), 0.2);
        mat_["crossing"] = Mat("wire crossing", Col(0.25, 0.22, 0.18), 0.3);
        mat_["frog"] = Mat("frog", Col(0.3, 0.3, 0.32), 0.5);
        mat_["arrow"] = Mat("switch arrow", Col(1, 0.8, 0), 0.5, Col(0.5, 0.35, 0));
        mat_["signal"] = Mat("signal housing", Col(0.1, 0.1, 0.1), 0.4);
        mat_["signalPole"] = Mat("signal pole", Col(0.3, 0.3, 0.3), 0.3);
        mat_["red"] = Mat("lamp red", Col(1, 0.1, 0.05), 0.8, Col(1, 0.08, 0.03));
        mat_["yellow"] = Mat("lamp yellow", Col(1, 0.75, 0.05), 0.8, Col(1, 0.65, 0.02));
        mat_["green"] = Mat("lamp green", Col(0.1, 1, 0.35), 0.8, Col(0.05, 0.9, 0.3));
        mat_["trunk"] = Mat("tree trunk", Col(0.32, 0.22, 0.14), 0.05);
        for (int i = 0; i < 3; ++i)
            if (!w)
                mat_["crown" + std::to_string(i)] =
                    Mat("tree crown " + std::to_string(i), season_.crown[i], 0.05);
        mat_["apron"] = Mat("depot yard", w ? Col(0.7, 0.71, 0.74) : Col(0.33, 0.33, 0.34), 0.1);
        mat_["hall"] = Mat("depot hall", Col(0.62, 0.52, 0.42), 0.2);
        mat_["roof"] = Mat("roof", w ? Col(0.92, 0.93, 0.95) : Col(0.3, 0.26, 0.24), 0.1);
        mat_["shelterGlass"] = Mat("shelter glass", Col(0.55, 0.66, 0.72), 0.85);
        mat_["shelterFrame"] = Mat("shelter frame", Col(0.28, 0.3, 0.33), 0.4);
        mat_["bench"] = Mat("bench", Col(0.45, 0.3, 0.18), 0.2);
        mat_["plate"] = Mat("stop plate", Col(0.95, 0.95, 0.92), 0.3);
        mat_["markerRed"] = Mat("stop marker red", Col(0.85, 0.1, 0.1), 0.5, Col(0.5, 0.02, 0.02));
        mat_["markerYellow"] = Mat("stop marker yellow", Col(0.95, 0.8, 0.1), 0.5, Col(0.5, 0.4, 0.02));
        mat_["markerGreen"] = Mat("stop marker green", Col(0.15, 0.8, 0.2), 0.5, Col(0.05, 0.4, 0.05));
        const double coats[][3] = {{0.2, 0.35, 0.75},  {0.8, 0.25, 0.2},  {0.25, 0.6, 0.3},
                                   {0.85, 0.7, 0.2},   {0.55, 0.3, 0.6},  {0.2, 0.6, 0.65},
                                   {0.9, 0.5, 0.6},    {0.35, 0.3, 0.25}, {0.92, 0.92, 0.9},
                                   {0.15, 0.15, 0.18}, {0.95, 0.45, 0.1}, {0.5, 0.55, 0.2}};
        for (int i = 0; i < 12; ++i)
            coatMats_.push_back(
                Mat("coat " + std::to_string(i), Col(coats[i][0], coats[i][1], coats[i][2]), 0.3));
        const double trousers[][3] = {
            {0.15, 0.15, 0.22}, {0.3, 0.32, 0.4}, {0.35, 0.28, 0.2}, {0.1, 0.1, 0.1}, {0.45, 0.45, 0.42}};
        for (int i = 0; i < 5; ++i)
            trouserMats_.push_back(Mat("trousers " + std::to_string(i),
                                       Col(trousers[i][0], trousers[i][1], trousers[i][2]), 0.2));
        const double skins[][3] = {{0.92, 0.76, 0.62}, {0.8, 0.62, 0.48}, {0.6, 0.45, 0.33}};
        for (int i = 0; i < 3; ++i)
            skinMats_.push_back(
                Mat("skin " + std::to_string(i), Col(skins[i][0], skins[i][1], skins[i][2]), 0.3));
        const double palette[][3] = {{0.82, 0.78, 0.66}, {0.7, 0.7, 0.74},  {0.72, 0.46, 0.36},
                                     {0.9, 0.88, 0.82},  {0.58, 0.62, 0.5}, {0.86, 0.74, 0.56},
                                     {0.62, 0.66, 0.72}, {0.78, 0.6, 0.58}};
        for (int i = 0; i < 8; ++i)
            buildingMats_.push_back(
                Mat("building " + std::to_string(i), Col(palette[i][0], palette[i][1], palette[i][2]), 0.25));
    }

    // ------------------------------------------------------------------ sky, sun, ground

    Json Sun() {
        Json o = Obj("Sun");
        o["rotation"]["euler"] = Json::array({50, -30, 0});
        Json l;
        l["type"] = "Light";
        l["intensity"] = season_.bare ? 0.9 : 1.1;
        AddComponent(o, l);
        return o;
    }

    Json Sky() {
        Json o = Obj("Sky");
        Json sky;
        sky["type"] = "Skybox";
        sky["topColor"] = season_.sky;
        sky["horizonColor"] = season_.horizon;
        AddComponent(o, sky);
        Json light;
        light["type"] = "SceneLighting";
        light["ambientLight"] = season_.ambient;
        light["fog"] = true;
        light["fogColor"] = season_.fog;
        light["fogStartDistance"] = 350;
        light["fogEndDistance"] = 1800;
        AddComponent(o, light);
        return o;
    }

    void Bounds(Vec2* lo, Vec2* hi) const {
        *lo = {1e18, 1e18};
        *hi = {-1e18, -1e18};
        for (const EdgeGeo& e : net_.edges)
            for (const Sample& s : e.centre) {
                lo->x = std::min(lo->x, s.p.x);
                lo->z = std::min(lo->z, s.p.z);
                hi->x = std::max(hi->x, s.p.x);
                hi->z = std::max(hi->z, s.p.z);
            }
        double m = city_.scenery.groundMargin;
        *lo = {std::floor((lo->x - m) / 50) * 50, std::floor((lo->z - m) / 50) * 50};
        *hi = {std::ceil((hi->x + m) / 50) * 50, std::ceil((hi->z + m) / 50) * 50};
    }

    // The ground collides as a grid of 50 m cells (rays are not exact on one huge box); a plane shows it.
    Json Ground() {
        Vec2 lo, hi;
        Bounds(&lo, &hi);
        const double cell = 50;
        int nx = static_cast<int>(std::lround((hi.x - lo.x) / cell)),
            nz = static_cast<int>(std::lround((hi.z - lo.z) / cell));
        Json verts = Json::array(), tris = Json::array();
        for (int j = 0; j <= nz; ++j)
            for (int i = 0; i <= nx; ++i) verts.push_back(V3(lo.x + i * cell, 0, lo.z + j * cell));
        for (int j = 0; j < nz; ++j)
            for (int i = 0; i < nx; ++i) {
                int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
                for (int k : {a, c, d, a, d, b}) tris.push_back(k);
            }
        Json o = Obj("Ground");
        Json mc;
        mc["type"] = "MeshCollider";
        mc["vertices"] = std::move(verts);
        mc["triangles"] = std::move(tris);
        AddComponent(o, mc);
        Json plane = Obj("Ground surface");
        plane["position"] = V3((lo + hi) * 0.5, -0.02);
        Json mesh = Prim("Plane");
        mesh["size"] = V3(hi.x - lo.x, 1, hi.z - lo.z);
        mesh["subdivisions"] = 8;
        AddComponent(plane, MeshFilter(mesh));
        Json r = Renderer(M("grass"), false);
        AddComponent(plane, r);
        AddChild(o, plane);
        return o;
    }

    // ------------------------------------------------------------------ streets

    std::string EdgeLabel(int e) const {
        const EdgeDesc& d = city_.edges[static_cast<size_t>(e)];
        return d.street + " " + city_.NodeName(d.from) + "-" + city_.NodeName(d.to);
    }

    Json Streets() {
        Json root = Obj("Streets");
        for (size_t i = 0; i < net_.edges.size(); ++i) {
            const EdgeGeo& g = net_.edges[i];
            const EdgeDesc& d = city_.edges[i];
            int e = static_cast<int>(i);
            Json street = Obj(EdgeLabel(e));
            double width = g.halfLeft + g.halfRight + 1.0;
            Json road = Obj(d.street + " road " + city_.NodeName(d.from) + "-" + city_.NodeName(d.to));
            AddComponent(road,
                         MeshFilter(Ribbon(Offset(g.trimmed, (g.halfRight - g.halfLeft) / 2), 0.02, width)));
            AddComponent(road, Renderer(M("asphalt"), false));
            AddChild(street, road);
            if (d.yard) {
                AddChild(root, street);
                continue;
            }
            FlatMesh marks = Markings(e);
            if (!marks.empty()) {
                Json m = Obj(d.street + " markings " + city_.NodeName(d.from) + "-" + city_.NodeName(d.to));
                AddComponent(m, MeshFilter(marks.Mesh()));
                AddComponent(m, Renderer(M("marking"), false));
                AddChild(street, m);
            }
            for (int side : {1, -1}) {
                double edgeOff = side > 0 ? g.halfRight + 0.5 : -(g.halfLeft + 0.5);
                const char* sideName = side > 0 ? "right" : "left";
                Json kerb = Obj(d.street + " kerb " + sideName + " " + city_.NodeName(d.from) + "-" +
                                city_.NodeName(d.to));
                AddComponent(kerb, MeshFilter(Ribbon(Offset(g.trimmed, edgeOff + side * 0.15), 0.15, 0.3)));
                AddComponent(kerb, Renderer(M("kerb"), false));
                AddChild(street, kerb);
                Json walk = Obj(d.street + " pavement " + sideName + " " + city_.NodeName(d.from) + "-" +
                                city_.NodeName(d.to));
                AddComponent(walk, MeshFilter(Ribbon(Offset(g.trimmed, edgeOff + side * 2.3), 0.12, 3.6)));
                AddComponent(walk, Renderer(M("pavement"), false));
                AddChild(street, walk);
            }
            AddChild(root, street);
        }
        return root;
    }

    // Centre line (double solid on wide streets, dashed on narrow ones) and dashed lane lines.
    FlatMesh Markings(int e) const {
        const EdgeDesc& d = city_.edges[static_cast<size_t>(e)];
        const EdgeGeo& g = net_.edges[static_cast<size_t>(e)];
        FlatMesh mesh;
        double w = city_.laneWidth;
        struct Line {
            double offset;
            bool dashed;
        };
        std::vector<Line> lines;
        bool twoWay = d.lanesForward > 0 && d.lanesBackward > 0;
        if (twoWay) {
            if (d.lanesForward + d.lanesBackward >= 4) {
                lines.push_back({0.12, false});
                lines.push_back({-0.12, false});
            } else {
                lines.push_back({0, true});
            }
            for (int j = 1; j < d.lanesForward; ++j) lines.push_back({j * w, true});
            for (int j = 1; j < d.lanesBackward; ++j) lines.push_back({-j * w, true});
        } else {
            int n = std::max(d.lanesForward, d.lanesBackward);
            for (int j = 1; j < n; ++j) lines.push_back({(j - n / 2.0) * w, true});
        }
        double len = PathLength(g.trimmed);
        const double half = 0.075, y = 0.03;
        for (const Line& l : lines) {
            Path p = Offset(g.trimmed, l.offset);
            double plen = PathLength(p);
            if (l.dashed) {
                for (double s = 2; s + 3 <= plen - 1; s += 9) {
                    Sample a = PointAt(p, s), b = PointAt(p, s + 3);
                    mesh.Quad(a.p - a.t.Right() * half, a.p + a.t.Right() * half, b.p - b.t.Right() * half,
                              b.p + b.t.Right() * half, y);
                }
            } else {
                std::vector<Vec2> pts = WirePoints(p, 10);
                (void)len;
                for (size_t i = 1; i < pts.size(); ++i) {
                    Vec2 t = (pts[i] - pts[i - 1]).Normalized();
                    mesh.Quad(pts[i - 1] - t.Right() * half, pts[i - 1] + t.Right() * half,
                              pts[i] - t.Right() * half, pts[i] + t.Right() * half, y);
                }
            }
        }
        return mesh;
    }

    // Road ends at a node: the centre point and heading (away from the node) of every edge there.
    struct EndAt {
        int edge;
        Vec2 p, away;
        double halfR, halfL;  // right / left of `away`
    };
    std::vector<EndAt> EndsAt(int node) const {
        std::vector<EndAt> out;
        for (int e : net_.nodes[static_cast<size_t>(node)].edges) {
            const EdgeGeo& g = net_.edges[static_cast<size_t>(e)];
            const EdgeDesc& d = city_.edges[static_cast<size_t>(e)];
            if (d.from == node)
                out.push_back({e, g.trimmed.front().p, g.trimmed.front().t, g.halfRight, g.halfLeft});
            else
                out.push_back({e, g.trimmed.back().p, -g.trimmed.back().t, g.halfLeft, g.halfRight});
        }
        return out;
    }

    Json Junctions() {
        Json root = Obj("Junctions");
        for (size_t n = 0; n < city_.nodes.size(); ++n) {
            const NodeGeo& ng = net_.nodes[n];
            int node = static_cast<int>(n);
            std::vector<EndAt> ends = EndsAt(node);
            if (ends.size() < 2) continue;
            Json j = Obj(city_.nodes[n].name + " junction");
            if (ends.size() == 2) {
                // A bend: the road surface follows the curve joining the two road ends.
                double minR = 0;
                Path c = Connector(ends[0].p, -ends[0].away, ends[1].p, ends[1].away, 2.5, &minR);
                double halfR = std::max(ends[0].halfL, ends[1].halfR),
                       halfL = std::max(ends[0].halfR, ends[1].halfL);
                AddComponent(j,
                             MeshFilter(Ribbon(Offset(c, (halfR - halfL) / 2), 0.02, halfR + halfL + 1.0)));
                AddComponent(j, Renderer(M("asphalt"), false));
            } else {
                ++result_.stats.junctions;
                std::vector<Vec2> pts;
                for (const EndAt& e : ends) {
                    pts.push_back(e.p + e.away.Right() * (e.halfR + 0.5));
                    pts.push_back(e.p - e.away.Right() * (e.halfL + 0.5));
                }
                std::vector<Vec2> hull = ConvexHull(pts);
                FlatMesh m;
                for (Vec2 p : hull) m.Add(p, 0.021);
                for (int i = 1; i + 1 < static_cast<int>(hull.size()); ++i)
                    for (int k : {0, i + 1, i}) m.triangles.push_back(k);
                AddComponent(j, MeshFilter(m.Mesh()));
                AddComponent(j, Renderer(M("junction"), false));
            }
            (void)ng;
            AddChild(root, j);
        }
        return root;
    }

    // ------------------------------------------------------------------ wires

    struct Section {
        std::string name;
        Path lane;
        std::string idPlus, idMinus;
    };
    std::vector<Section> sections_;
    std::map<int, size_t> movementSection_;  // movement -> section index

    Path TrunkLane(Run r) const {
        Path lane = net_.RunLane(r);
        for (const Fork& f : net_.forks)
            if (f.in == r) return SubPath(lane, 0, PathLength(lane) - f.lead);
        return lane;
    }

    std::string MovementName(const Movement& m) const {
        const std::string& a = city_.edges[static_cast<size_t>(m.in.edge)].street;
        const std::string& b = city_.edges[static_cast<size_t>(m.out.edge)].street;
        std::string s = city_.NodeName(m.node) + " " + a + " " + net_.Heading(m.in) + " to " + b + " " +
                        net_.Heading(m.out);
        if (m.fork >= 0) s += m.left ? " (left branch)" : " (right branch)";
        return s;
    }

    Json WireObject(const std::string& id, const std::string& name, const Path& wire) {
        const double half = 0.02, y = city_.wireHeight;
        std::vector<Vec2> pts = WirePoints(wire, 10);
        for (size_t i = 1; i < pts.size(); ++i) result_.stats.wireKm += Distance(pts[i - 1], pts[i]) / 1000;
        Json verts = Json::array(), tris = Json::array(), path = Json::array();
        for (size_t i = 0; i < pts.size(); ++i) {
            Vec2 dir = i + 1 < pts.size() ? pts[i + 1] - pts[i] : pts[i] - pts[i - 1];
            if (i > 0 && i + 1 < pts.size()) dir = pts[i + 1] - pts[i - 1];
            Vec2 side = dir.Normalized().Right();
            for (auto [cs, cu] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
                verts.push_back(
                    V3(pts[i].x + side.x * cs * half, y + cu * half, pts[i].z + side.z * cs * half));
            path.push_back(V3(pts[i], y));
        }
        int rings = static_cast<int>(pts.size());
        for (int i = 0; i + 1 < rings; ++i)
            for (int s = 0; s < 4; ++s) {
                int a = 4 * i + s, b = 4 * i + (s + 1) % 4, c = a + 4, d = b + 4;
                for (int k : {a, b, d, a, d, c}) tris.push_back(k);
            }
        for (int base : {0, 4 * (rings - 1)})
            for (int k : {0, 1, 2, 0, 2, 3}) tris.push_back(base + k);
        Json o;
        o["id"] = id;
        o["name"] = name;
        o["tag"] = "WireR";
        Json mc;
        mc["type"] = "MeshCollider";
        mc["vertices"] = std::move(verts);
        mc["triangles"] = std::move(tris);
        AddComponent(o, mc);
        Json tube = Prim("Tube");
        tube["radius"] = 0.012;
        tube["segments"] = 4;
        tube["path"] = std::move(path);
        AddComponent(o, MeshFilter(tube));
        AddComponent(o, Renderer(M("wire"), false));
        return o;
    }

    void CollectSections() {
        for (size_t e = 0; e < net_.edges.size(); ++e)
            for (bool fwd : {true, false}) {
                Run r{static_cast<int>(e), fwd};
                if (net_.LanesOf(r) == 0 || !net_.Wired(r)) continue;
                sections_.push_back({net_.RunName(r), TrunkLane(r), "", ""});
            }
        for (size_t i = 0; i < net_.movements.size(); ++i) {
            const Movement& m = net_.movements[i];
            if (!m.wired) continue;
            Path lane;
            if (m.fork >= 0) {
                // A branch starts at the fork point and shares the last metres of the in-lane with its
                // twin, so the switch decides while both branches are still under the poles.
                Path in = net_.RunLane(m.in);
                double len = PathLength(in);
                lane = SubPath(in, len - net_.forks[static_cast<size_t>(m.fork)].lead, len);
            }
            Append(lane, m.lane);
            movementSection_[static_cast<int>(i)] = sections_.size();
            sections_.push_back({MovementName(m), lane, "", ""});
        }
    }

    Json Wires() {
        CollectSections();
        Json root = Obj("Overhead wires");
        std::map<std::string, Json> groups;
        std::vector<std::string> order;
        for (size_t i = 0; i < sections_.size(); ++i) {
            Section& s = sections_[i];
            s.idPlus = Id("wire" + std::to_string(i) + "p");
            s.idMinus = Id("wire" + std::to_string(i) + "m");
            Json a = WireObject(s.idPlus, s.name + " wire plus", Offset(s.lane, -city_.wireGap / 2));
            Json b = WireObject(s.idMinus, s.name + " wire minus", Offset(s.lane, city_.wireGap / 2));
            AddChild(root, std::move(a));
            AddChild(root, std::move(b));
        }
        // The insulated crossings where two lines' wires cross inside a junction.
        int k = 0;
        for (size_t a = 0; a < net_.movements.size(); ++a) {
            const Movement& ma = net_.movements[a];
            if (!ma.wired) continue;
            for (size_t b = a + 1; b < net_.movements.size(); ++b) {
                const Movement& mb = net_.movements[b];
                if (!mb.wired || mb.node != ma.node || mb.in == ma.in || mb.out == ma.out) continue;
                for (double oa : {-city_.wireGap / 2, city_.wireGap / 2})
                    for (double ob : {-city_.wireGap / 2, city_.wireGap / 2}) {
                        Path pa = Offset(ma.lane, oa), pb = Offset(mb.lane, ob);
                        for (size_t i = 1; i < pa.size(); ++i)
                            for (size_t j = 1; j < pb.size(); ++j) {
                                Vec2 at;
                                if (!SegmentsCross(pa[i - 1].p, pa[i].p, pb[j - 1].p, pb[j].p, &at)) continue;
                                Vec2 dir = (pa[i].p - pa[i - 1].p).Normalized() +
                                           (pb[j].p - pb[j - 1].p).Normalized();
                                AddChild(root, Box(city_.NodeName(ma.node) + " wire crossing " +
                                                       std::to_string(++k),
                                                   at, city_.wireHeight + 0.06, YawAlong(dir), 0.5, 0.06, 0.5,
                                                   M("crossing"), false));
                                ++result_.stats.crossings;
                            }
                    }
            }
        }
        return root;
    }

    Json Switches() {
        Json root = Obj("Wire switches");
        for (size_t i = 0; i < net_.forks.size(); ++i) {
            const Fork& f = net_.forks[i];
            const Movement& l = net_.movements[static_cast<size_t>(f.left)];
            const Movement& r = net_.movements[static_cast<size_t>(f.right)];
            const Section& ls = sections_[movementSection_.at(f.left)];
            const Section& rs = sections_[movementSection_.at(f.right)];
            Path in = net_.RunLane(f.in);
            // The volume sits where the pole heads pass 1 to 2 m after the fork point.
            Sample at = PointAt(in, PathLength(in) - f.lead + 1.5);
            std::string name = city_.NodeName(f.node) + " switch " + net_.RunName(f.in) + " (left to " +
                               city_.NodeName(net_.EndNode(l.out)) + ", right to " +
                               city_.NodeName(net_.EndNode(r.out)) + ")";
            Json o = Obj(name);
            std::string arrowId = Id("switch" + std::to_string(i) + "_arrow");
            o["position"] = V3(at.p, city_.wireHeight);
            o["rotation"] = Yaw(YawOfVehicle(at.t));
            AddComponent(o, Trigger(city_.wireGap + 1.2, 1.2, 2.0));
            Json audio;
            audio["type"] = "AudioSource";
            audio["playOnAwake"] = false;
            audio["spatialBlend"] = 1.0;
            AddComponent(o, audio);
            Json s;
            s["type"] = "Strelka";
            s["switchType"] = 0;
            s["toLeft"] = Json::array({Ref(ls.idPlus), Ref(ls.idMinus)});
            s["toRight"] = Json::array({Ref(rs.idPlus), Ref(rs.idMinus)});
            s["routesToLeft"] = l.routes;
            s["routesToRight"] = r.routes;
            s["arrow"] = Ref(arrowId);
            s["clip"] = "sounds/switch.wav";
            AddComponent(o, s);
            // Scale (1, 1, 1) points to the driver's right (local -X), (-1, 1, 1) to the left.
            Json arrow;
            arrow["id"] = arrowId;
            arrow["name"] = "Arrow";
            arrow["position"] = V3(0, 0.7, 0);
            AddChild(arrow, Box("Shaft", {0, 0}, 0, 0, 0.7, 0.08, 0.08, M("arrow"), false));
            AddChild(arrow, Box("Head", {-0.4, 0}, 0, 0, 0.2, 0.2, 0.2, M("arrow"), false));
            AddChild(o, arrow);
            AddChild(o, Box("Frog", {0, 1.5}, 0.05, 0, 0.9, 0.08, 0.5, M("frog"), false));
            AddChild(root, o);
            ++result_.stats.forks;
        }
        return root;
    }

    // Poles at both kerbs every 30 m with a span wire across, on every street that carries wires.
    Json Supports() {
        Json root = Obj("Wire supports");
        for (size_t e = 0; e < net_.edges.size(); ++e) {
            const EdgeGeo& g = net_.edges[e];
            const EdgeDesc& d = city_.edges[e];
            if (!g.anyWires || d.yard) continue;
            Json group = Obj(d.street + " supports " + city_.NodeName(d.from) + "-" + city_.NodeName(d.to));
            double len = PathLength(g.trimmed);
            int n = std::max(1, static_cast<int>(std::floor((len - 10) / 30)));
            double step = (len - 10) / n;
            for (int i = 0; i <= n; ++i) {
                Sample s = PointAt(g.trimmed, 5 + i * step);
                Vec2 right = s.t.Right();
                double offR = g.halfRight + 1.0, offL = g.halfLeft + 1.0;
                std::string base = d.street + " support " + std::to_string(i + 1);
                for (int side : {1, -1}) {
                    Vec2 at = s.p + right * (side > 0 ? offR : -offL);
                    Json pole = Obj(base + (side > 0 ? " R" : " L"));
                    pole["position"] = V3(at, 3.6);
                    AddComponent(pole, MeshFilter(Cylinder(0.13, 7.2, 8)));
                    AddComponent(pole, Renderer(M("support")));
                    AddChild(group, pole);
                    supportsAt_.push_back(at);
                }
                Vec2 mid = s.p + right * ((offR - offL) / 2);
                AddChild(group, Box(base + " span", mid, city_.wireHeight + 0.35, YawAlong(s.t), offR + offL,
                                    0.03, 0.03, M("span"), false));
            }
            AddChild(root, group);
        }
        return root;
    }

    // Thin tall triggers along the centre of two-way streets: the AI's look-ahead rays stop there and
    // never see the traffic of the other direction.
    Json Separators() {
        Json root = Obj("Separators");
        for (size_t e = 0; e < net_.edges.size(); ++e) {
            const EdgeDesc& d = city_.edges[e];
            if (d.lanesForward == 0 || d.lanesBackward == 0) continue;
            const Path& p = net_.edges[e].trimmed;
            double len = PathLength(p);
            Path c = SubPath(p, 1.0, len - 1.0);
            std::vector<Vec2> pts;
            for (const Sample& s : c) pts.push_back(s.p);
            size_t i = 0;
            int k = 0;
            while (i + 1 < pts.size()) {
                // Extend the box while the centre line stays within 0.3 m of its chord.
                size_t j = i + 1;
                while (j + 1 < pts.size() && Distance(pts[i], pts[j + 1]) <= 60) {
                    bool straight = true;
                    for (size_t m = i + 1; m <= j && straight; ++m)
                        straight = SegmentDistance(pts[m], pts[i], pts[j + 1]) <= 0.3;
                    if (!straight) break;
                    ++j;
                }
                Vec2 a = pts[i], b = pts[j];
                double l = Distance(a, b);
                // Long straight chords are split so no box is longer than 60 m.
                int parts = std::max(1, static_cast<int>(std::ceil(l / 60)));
                for (int q = 0; q < parts; ++q) {
                    Vec2 pa = a + (b - a) * (static_cast<double>(q) / parts);
                    Vec2 pb = a + (b - a) * (static_cast<double>(q + 1) / parts);
                    Json o = Obj(d.street + " separator " + city_.NodeName(d.from) + "-" +
                                 city_.NodeName(d.to) + " " + std::to_string(++k));
                    o["tag"] = "Separator";
                    o["position"] = V3((pa + pb) * 0.5, 1.5);
                    o["rotation"] = Yaw(YawAlong(pb - pa));
                    AddComponent(o, Trigger(0.1, 3.0, Distance(pa, pb)));
                    AddChild(root, o);
                }
                i = j;
            }
        }
        return root;
    }

    // ------------------------------------------------------------------ traffic lights

    Json Lights() {
        Json root = Obj("Traffic lights");
        for (size_t li = 0; li < city_.lights.size(); ++li) {
            const LightDesc& ld = city_.lights[li];
            int node = ld.node;
            const std::string& nodeName = city_.NodeName(node);
            std::vector<Run> approaches;
            for (int e : net_.nodes[static_cast<size_t>(node)].edges) {
                Run r{e, city_.edges[static_cast<size_t>(e)].to == node};
                if (net_.LanesOf(r) > 0) approaches.push_back(r);
            }
            if (approaches.size() < 2)
                throw BuildError(city_.file + ": " + ld.where +
                                 ": traffic lights need two approaches or more");
            std::string xStreet = ld.xStreet;
            if (xStreet.empty()) {
                std::map<std::string, int> count;
                for (Run r : approaches) ++count[city_.edges[static_cast<size_t>(r.edge)].street];
                int best = 0;
                for (Run r : approaches) {
                    const std::string& s = city_.edges[static_cast<size_t>(r.edge)].street;
                    if (count[s] > best) {
                        best = count[s];
                        xStreet = s;
                    }
                }
            }
            bool anyX = false;
            for (Run r : approaches)
                anyX = anyX || city_.edges[static_cast<size_t>(r.edge)].street == xStreet;
            if (!anyX)
                throw BuildError(city_.file + ": " + ld.where + ": no street " + xStreet +
                                 " meets at this node");
            Json tl = Obj(nodeName + " traffic lights");
            // The junction's object stands on the node; its parts are placed relative to it.
            const Vec2 base = city_.nodes[static_cast<size_t>(node)].at;
            tl["position"] = V3(base, 0);
            Json groups[5] = {Json::array(), Json::array(), Json::array(), Json::array(), Json::array()};
            enum { kRedX, kGreenX, kRedZ, kGreenZ, kYellow };
            for (size_t a = 0; a < approaches.size(); ++a) {
                Run r = approaches[a];
                bool isX = city_.edges[static_cast<size_t>(r.edge)].street == xStreet;
                const EdgeGeo& g = net_.edges[static_cast<size_t>(r.edge)];
                Path c = r.forward ? g.trimmed : Reversed(g.trimmed);
                Sample stop = PointAt(c, PathLength(c) - 2.5);
                Vec2 right = stop.t.Right();
                double from = net_.LaneOffset(r, net_.LanesOf(r) - 1) - city_.laneWidth / 2;
                double to = net_.LaneOffset(r, 0) + city_.laneWidth / 2;
                double kerb = (r.forward ? g.halfRight : g.halfLeft) + 0.5;
                std::string from_ = city_.NodeName(net_.StartNode(r));
                std::string label = nodeName + " approach from " + from_;
                std::string gid = Id("tl" + std::to_string(li) + "_" + std::to_string(a));
                // The stop signal for the AI: a trigger across the approach lanes, switched with the red
                // lamp.
                Json stopObj;
                stopObj["id"] = gid + "_stop";
                stopObj["name"] = label + " red stop";
                stopObj["tag"] = "RedLight";
                stopObj["position"] = V3(stop.p + right * ((from + to) / 2) - base, 1.2);
                stopObj["rotation"] = Yaw(YawAlong(stop.t));
                AddComponent(stopObj, Trigger(to - from - 0.2, 2.0, 0.5));
                AddChild(tl, stopObj);
                Json line = Box(label + " stop line", stop.p + right * ((from + to) / 2) - base, 0.03,
                                YawAlong(stop.t), to - from - 0.2, 0.01, 0.4, M("marking"), false);
                AddChild(tl, line);
                Json pole = Obj(label + " signal");
                pole["position"] = V3(stop.p + right * (kerb + 0.8) - base, 0);
                pole["rotation"] = Yaw(YawAlong(-stop.t));
                Json mast = Obj("Mast");
                mast["position"] = V3(0, 1.6, 0);
                AddComponent(mast, MeshFilter(Cylinder(0.08, 3.2, 8)));
                AddComponent(mast, Renderer(M("signalPole")));
                AddChild(pole, mast);
                AddChild(pole, Box("Housing", {0, 0.05}, 3.6, 0, 0.4, 1.1, 0.25, M("signal")));
                const char* lampNames[3] = {"Red", "Yellow", "Green"};
                const char* lampMats[3] = {"red", "yellow", "green"};
                for (int k = 0; k < 3; ++k) {
                    Json lamp;
                    lamp["id"] = gid + "_" + lampMats[k];
                    lamp["name"] = lampNames[k];
                    lamp["position"] = V3(0, 3.95 - 0.35 * k, 0.1);  // on the face towards the approach
                    AddComponent(lamp, MeshFilter(Sphere(0.12, 10)));
                    AddComponent(lamp, Renderer(M(lampMats[k]), false));
                    AddChild(pole, lamp);
                }
                AddChild(tl, pole);
                groups[isX ? kRedX : kRedZ].push_back(Ref(gid + "_red"));
                groups[isX ? kRedX : kRedZ].push_back(Ref(gid + "_stop"));
                groups[isX ? kGreenX : kGreenZ].push_back(Ref(gid + "_green"));
                groups[kYellow].push_back(Ref(gid + "_yellow"));
                ids_.insert(gid + "_stop");
                for (const char* m : lampMats) ids_.insert(gid + "_" + m);
            }
            Json c;
            c["type"] = "TrafficLight";
            c["redLightX"] = groups[kRedX];
            c["greenLightX"] = groups[kGreenX];
            c["redLightZ"] = groups[kRedZ];
            c["greenLightZ"] = groups[kGreenZ];
            c["yellowLight"] = groups[kYellow];
            c["XTime"] = Mm(ld.xTime);
            c["ZTime"] = Mm(ld.zTime);
            c["bufferTime"] = Mm(ld.bufferTime);
            if (ld.notWorking) c["notWorking"] = true;
            AddComponent(tl, c);
            AddChild(root, tl);
            ++result_.stats.lights;
        }
        return root;
    }

    // ------------------------------------------------------------------ battery markers

    Json BatteryMarkers() {
        Json root = Obj("Battery markers");
        for (const RoutePlan& plan : net_.routes) {
            double total = PathLength(plan.lane);
            for (const RoutePlan::Unwired& u : plan.unwired) {
                for (int down = 1; down >= 0; --down) {
                    double s = down ? u.from - 12 : u.to + 15;
                    s = std::fmod(s + 2 * total, total);
                    Sample at = PointAt(plan.lane, s);
                    Json o = Obj(u.stretch + (down ? " battery Down" : " battery Up") + " (route " +
                                 plan.name + ")");
                    o["position"] = V3(at.p, 1.5);
                    o["rotation"] = Yaw(YawAlong(at.t));
                    AddComponent(o, Trigger(city_.laneWidth - 0.4, 3.0, 1.0));
                    Json m;
                    m["type"] = "AXShtangiTrigger";
                    m["markerType"] = down;  // 1 Down: poles down for the stretch; 0 Up: raise again
                    m["routes"] = Json::array({plan.name});
                    AddComponent(o, m);
                    AddChild(root, o);
                }
            }
        }
        return root;
    }

    // ------------------------------------------------------------------ stops

    // Distance from the centre of a run's lane to its right-hand kerb line.
    double KerbFromLane(Run run, int lane) const {
        const EdgeGeo& g = net_.edges[static_cast<size_t>(run.edge)];
        return (run.forward ? g.halfRight : g.halfLeft) + 0.5 - net_.LaneOffset(run, lane);
    }

    // A box-shaped marker across a lane at height 1.5 m, as the AI's bodies pass through it.
    Json LaneMarker(const std::string& name, Sample at) const {
        Json o = Obj(name);
        o["position"] = V3(at.p, 1.5);
        o["rotation"] = Yaw(YawAlong(at.t));
        AddComponent(o, Trigger(city_.laneWidth - 0.4, 3.0, 2.0));
        return o;
    }

    static Json PassengerController() {
        return Json::parse(R"({"name": "Passenger",
            "parameters": [{"name": "Idle", "defaultValue": 1}, {"name": "Walk"}],
            "states": [
                {"name": "Idle", "tracks": [{"target": "Figure", "property": "localPosition",
                                             "from": [0, 0, 0], "to": [0, 0, 0]}]},
                {"name": "Walk", "duration": 0.4, "loop": true, "tracks": [
                    {"target": "Figure", "property": "localPosition", "from": [0, 0, 0], "to": [0, 0.06, 0],
                     "curve": "smooth"}]}],
            "transitions": [
                {"from": "Idle", "to": "Walk", "duration": 0.15, "conditions": [{"parameter": "Walk"}]},
                {"from": "Walk", "to": "Idle", "duration": 0.15, "conditions": [{"parameter": "Idle"}]}]})");
    }

    // One waiting person: a capsule that walks, an animator, and a figure of legs, coat and head.
    Json PassengerFigure(const std::string& id, int n, Vec2 local, double yaw, int coatIndex, Rng& rng) {
        double h = rng.Range(0.92, 1.08);
        // About one in six walks slowly (and is sent to the front door).
        double speed = rng.U() < 0.17 ? 0.5 : rng.Range(0.9, 1.3);
        const Json& coat = coatMats_[static_cast<size_t>(coatIndex)];
        const Json& legs =
            trouserMats_[static_cast<size_t>(rng.Int(0, static_cast<int>(trouserMats_.size()) - 1))];
        const Json& skin = skinMats_[static_cast<size_t>(rng.Int(0, static_cast<int>(skinMats_.size()) - 1))];
        Json o;
        o["id"] = id;
        o["name"] = "Passenger " + std::to_string(n);
        o["tag"] = "Player";
        o["position"] = V3(local, 0);
        o["rotation"] = Yaw(yaw);
        Json cc;
        cc["type"] = "CharacterController";
        cc["center"] = V3(0, 0.9, 0);
        cc["radius"] = 0.3;
        cc["height"] = 1.8;
        cc["stepOffset"] = 0.2;
        AddComponent(o, cc);
        Json anim;
        anim["type"] = "Animator";
        anim["controller"] = PassengerController();
        AddComponent(o, anim);
        Json p;
        p["type"] = "Passenger";
        p["moveSpeed"] = Mm(speed);
        AddComponent(o, p);
        Json figure = Obj("Figure");
        auto part = [&](const char* name, Json mesh, double y, const Json& mat) {
            Json q = Obj(name);
            q["position"] = V3(0, y, 0);
            AddComponent(q, MeshFilter(std::move(mesh)));
            AddComponent(q, Renderer(mat));
            AddChild(figure, q);
        };
        part("Legs", Cylinder(0.15, 0.64 * h, 12), 0.32 * h, legs);
        part("Body", Cylinder(0.22, 0.7 * h, 12), 0.98 * h, coat);
        part("Head", Sphere(0.14, 12), 1.5 * h, skin);
        AddChild(o, figure);
        return o;
    }

    // A stop in its own frame: arriving vehicles drive towards its local -Z, the pavement lies on its
    // local -X (the driver's right). The zone starts at the stop's point and reaches kStopZoneLength
    // ahead, where a vehicle halts with its doors beside the waiting people.
    Json StopObject(const StopPlace& st, int index) {
        const StopDesc& d = city_.stops[static_cast<size_t>(st.desc)];
        Rng rng(city_.seed * 1000003ull + static_cast<std::uint64_t>(index) * 7919ull + 17);
        const double k = KerbFromLane(st.run, st.lane);
        std::string routes;
        for (const std::string& r : st.routes) routes += (routes.empty() ? "" : ", ") + r;
        std::string sid = Id("stop" + std::to_string(index));
        Json o = Obj(d.name + " stop (" + (st.routes.size() == 1 ? "route " : "routes ") + routes + ")");
        o["id"] = sid;
        o["position"] = V3(st.at.p, 0);
        if (Mm(YawOfVehicle(st.at.t)) != 0) o["rotation"] = Yaw(YawOfVehicle(st.at.t));
        Json zone = Trigger(3.0, 3.0, kStopZoneLength);
        zone["center"] = V3(0, 1.5, -kStopZoneLength / 2);
        AddComponent(o, zone);
        Json c;
        c["type"] = "Stop";
        Json mr;
        mr["ref"] = sid + "_sign";
        mr["component"] = "MeshRenderer";
        c["meshRenderer"] = mr;
        c["red"] = M("markerRed");
        c["yellow"] = M("markerYellow");
        c["green"] = M("markerGreen");
        AddComponent(o, c);

        // The sign at the kerb ahead, where the driver looks: its plate shows the stop's state.
        Json marker = Obj("Marker");
        marker["position"] = V3(-(k + 0.45), 0, -9);
        Json pole = Obj("Pole");
        pole["position"] = V3(0, 1.3, 0);
        AddComponent(pole, MeshFilter(Cylinder(0.05, 2.6, 8)));
        AddComponent(pole, Renderer(M("signalPole")));
        AddChild(marker, pole);
        Json sign = Box("Sign", {0, 0}, 2.65, 0, 0.5, 0.5, 0.06, M("markerGreen"), false);
        sign["id"] = sid + "_sign";
        ids_.insert(sid + "_sign");
        AddChild(marker, sign);
        AddChild(marker, Box("Route plate", {0, 0}, 2.2, 0, 0.45, 0.3, 0.05, M("plate"), false));
        AddChild(o, marker);

        if (d.shelter) {
            Json sh = Obj("Shelter");
            sh["position"] = V3(-(k + 3.0), 0, 1.0);
            AddChild(sh, Box("Back", {-0.55, 0}, 1.2, 0, 0.08, 2.2, 4.6, M("shelterGlass")));
            AddChild(sh, Box("Roof", {0.1, 0}, 2.35, 0, 1.6, 0.1, 4.8, M("shelterFrame")));
            for (int side : {1, -1})
                AddChild(sh, Box(side > 0 ? "Side 1" : "Side 2", {0, 2.3 * side}, 1.15, 0, 1.2, 2.1, 0.06,
                                 M("shelterGlass")));
            AddChild(sh, Box("Bench", {-0.25, 0}, 0.23, 0, 0.45, 0.46, 2.6, M("bench")));
            AddChild(o, sh);
        }

        // The people wait in one row at the kerb, facing the road, beside where the doors will be. The
        // doors stop in line with the kerb, so each walks along the row: two who meet see each other
        // head-on (and one gives way) rather than pressing side by side and blocking each other.
        int n = d.passengers > 0 ? d.passengers : rng.Int(3, 6);
        const double from = -4.5, to = 5.5, row = -(k + 0.4);
        double step = (to - from) / n;
        const Vec2 back = -st.at.t, right = st.at.t.Right();  // the stop's local +Z and -X in the world
        std::vector<int> coats;
        for (int i = 0; i < n; ++i) {
            double z = from + step * (i + 0.5) + rng.Range(-0.2, 0.2) * (step - 1.4);
            // Not inside a wire support at the kerb.
            for (int tries = 0; tries < 3; ++tries) {
                Vec2 w = st.at.p + back * z + right * -row;
                bool clear = true;
                for (Vec2 q : supportsAt_) clear = clear && Distance(q, w) > 0.6;
                if (clear) break;
                z += z < (from + to) / 2 ? 0.5 : -0.5;
            }
            double yaw = 90 + rng.Range(-25, 25);
            // Nobody at one stop wears the same coat as another.
            int coat = rng.Int(0, static_cast<int>(coatMats_.size()) - 1);
            while (std::find(coats.begin(), coats.end(), coat) != coats.end())
                coat = (coat + 1) % static_cast<int>(coatMats_.size());
            coats.push_back(coat);
            AddChild(o, PassengerFigure(sid + "_p" + std::to_string(i + 1), i + 1, {row, z}, yaw, coat, rng));
        }
        result_.stats.passengers += n;

        // The platform keeps its pavement clear of trees.
        stopAreas_.push_back({st.at.p + st.at.t * 2.0 + right * (k + 2.2), st.at.t, 10.5, 2.3});

        // The stop switches the left blinker on as it lets an AI vehicle go; off again further on.
        Path lane = net_.RunLane(st.run);
        Json off =
            LaneMarker(d.name + " stop pull-out blinkers off", PointAt(lane, st.s + kStopZoneLength + 15));
        Json b;
        b["type"] = "BlinkerActivator";
        b["toDisable"] = true;
        AddComponent(off, b);
        pullOutMarkers_.push_back(std::move(off));
        return o;
    }

    std::vector<Json> pullOutMarkers_;  // written with the other blinker markers

    Json Stops() {
        Json root = Obj("Stops");
        for (size_t i = 0; i < net_.stops.size(); ++i)
            AddChild(root, StopObject(net_.stops[i], static_cast<int>(i)));
        result_.stats.stops = static_cast<int>(net_.stops.size());
        return root;
    }

    // Before every junction where a route turns, a marker on its lane switches the AI's blinker on
    // for that side (by route name); past the junction another switches it off.
    Json BlinkerMarkers() {
        Json root = Obj("Blinker markers");
        constexpr double kTurn = 30.0 * kPi / 180.0;
        struct Approach {
            int node;
            Run in;
            std::vector<std::string> left, right;
        };
        std::vector<Approach> approaches;
        std::vector<std::pair<int, Run>> exits;
        for (const Movement& m : net_.movements) {
            if (m.routes.empty() || net_.nodes[static_cast<size_t>(m.node)].edges.size() < 3) continue;
            double angle = TurnAngle(net_.RunLane(m.in).back().t, net_.RunLane(m.out).front().t);
            if (std::fabs(angle) < kTurn) continue;
            Approach* a = nullptr;
            for (Approach& x : approaches)
                if (x.node == m.node && x.in == m.in) a = &x;
            if (!a) {
                approaches.push_back({m.node, m.in, {}, {}});
                a = &approaches.back();
            }
            for (const std::string& r : m.routes) (angle > 0 ? a->left : a->right).push_back(r);
            bool seen = false;
            for (const auto& e : exits) seen = seen || (e.first == m.node && e.second == m.out);
            if (!seen) exits.push_back({m.node, m.out});
        }
        for (const Approach& a : approaches) {
            Path lane = net_.RunLane(a.in);
            double len = PathLength(lane);
            Json o = LaneMarker(city_.NodeName(a.node) + " turn blinkers " + net_.RunName(a.in),
                                PointAt(lane, len > 60 ? len - 30 : len / 2));
            Json b;
            b["type"] = "BlinkerActivator";
            b["routesToLeft"] = a.left;
            b["routesToRight"] = a.right;
            AddComponent(o, b);
            AddChild(root, o);
            ++result_.stats.turnMarkers;
        }
        for (const auto& [node, out] : exits) {
            Path lane = net_.RunLane(out);
            double len = PathLength(lane);
            Json o = LaneMarker(city_.NodeName(node) + " blinkers off " + net_.RunName(out),
                                PointAt(lane, std::min(15.0, len / 3)));
            Json b;
            b["type"] = "BlinkerActivator";
            b["toDisable"] = true;
            AddComponent(o, b);
            AddChild(root, o);
        }
        for (Json& m : pullOutMarkers_) AddChild(root, std::move(m));
        return root;
    }

    // ------------------------------------------------------------------ routes

    // Waypoints along a route's lane: every 15 m on straight stretches, closer in curves.
    std::vector<double> waypointAt_;
    std::map<std::string, std::vector<double>> routeWaypoints_;

    static double WaypointStep(double radius) {
        if (radius == 0) return 15;
        return std::clamp(std::fabs(radius) * 0.2, 4.0, 15.0);
    }

    std::vector<double> WaypointPlaces(const Path& lane) const {
        std::vector<double> out{0};
        double acc = 0, since = 0;
        for (size_t i = 1; i < lane.size(); ++i) {
            double seg = Distance(lane[i - 1].p, lane[i].p);
            // A segment lies on a curve only when both its ends do.
            double r = lane[i].radius != 0 && lane[i - 1].radius != 0 ? lane[i].radius : 0;
            double step = WaypointStep(r);
            // Long straight segments get evenly spread points.
            while (since + seg >= step) {
                double take = step - since;
                acc += take;
                seg -= take;
                out.push_back(acc);
                since = 0;
            }
            acc += seg;
            since += seg;
        }
        double total = PathLength(lane);
        while (out.size() > 1 && total - out.back() < 4) out.pop_back();
        return out;
    }

    Json Routes() {
        Json root = Obj("Routes");
        for (const RoutePlan& plan : net_.routes) {
            ids_.insert(plan.id);
            Json path;
            path["id"] = plan.id;
            path["name"] = plan.name;
            std::vector<double> places = WaypointPlaces(plan.lane);
            routeWaypoints_[plan.name] = places;
            Json refs = Json::array();
            std::string prefix = Id("wp_" + plan.name);
            for (size_t i = 0; i < places.size(); ++i) {
                Sample s = PointAt(plan.lane, places[i]);
                char name[32];
                std::snprintf(name, sizeof name, "WP%03zu", i);
                Json wp;
                wp["id"] = prefix + "_" + std::to_string(i);
                wp["name"] = name;
                wp["position"] = V3(s.p, 0);
                Json c;
                c["type"] = "Waypoint";
                AddComponent(wp, c);
                refs.push_back(Ref(prefix + "_" + std::to_string(i)));
                AddChild(path, wp);
            }
            Json c;
            c["type"] = "Path";
            c["waypoints"] = std::move(refs);
            AddComponent(path, c);
            // Components first, children after, as in hand-written files.
            Json ordered;
            for (const char* k : {"id", "name", "components", "children"}) ordered[k] = path[k];
            AddChild(root, ordered);
            result_.stats.routes.push_back(plan.name + " (" + Fmt(PathLength(plan.lane) / 1000, 2) + " km, " +
                                           std::to_string(places.size()) + " waypoints)");
        }
        return root;
    }

    // ------------------------------------------------------------------ depot

    Json Depots() {
        Json root = Obj("Depots");
        for (const DepotDesc& d : city_.depots) {
            Vec2 gate = city_.nodes[static_cast<size_t>(d.gate)].at;
            Vec2 h = d.heading;
            double across = (d.tracks + 1) * d.spacing + 12;
            double along = d.throat + d.length + 10;
            Vec2 centre = gate - h * (along / 2 + 5);
            Json o = Obj(d.name);
            Json apron = Obj(d.name + " yard");
            apron["position"] = V3(centre, 0.015);
            apron["rotation"] = Yaw(YawAlong(h));
            Json plane = Prim("Plane");
            plane["size"] = V3(across, 1, along);
            AddComponent(apron, MeshFilter(plane));
            AddComponent(apron, Renderer(M("apron"), false));
            AddChild(o, apron);
            blocked_.push_back({centre, h, along / 2 + 6, across / 2 + 6});
            // The hall stands behind the tracks' far ends.
            Vec2 hallAt = gate - h * (d.throat + d.length + 22);
            Json hall = Box(d.name + " hall", hallAt, 6, YawAlong(h), across, 12, 30, M("hall"));
            AddChild(hall, Box("Roof", {0, 0}, 6.2, 0, across + 1, 0.4, 31, M("roof")));
            AddChild(o, hall);
            blocked_.push_back({hallAt, h, 20, across / 2 + 4});
            // Portals over the standing tracks: a pole at each side of the yard and one span across.
            Json portals = Obj(d.name + " wire supports");
            Vec2 left = h.Left();
            double side = (d.tracks / 2.0) * d.spacing + 3.5;
            int k = 0;
            for (double s = d.throat + 8; s <= d.throat + d.length - 4; s += 30) {
                Vec2 c = gate - h * s;
                std::string base = d.name + " portal " + std::to_string(++k);
                for (int sgn : {1, -1}) {
                    Json pole = Obj(base + (sgn > 0 ? " L" : " R"));
                    pole["position"] = V3(c + left * (side * sgn), 3.6);
                    AddComponent(pole, MeshFilter(Cylinder(0.15, 7.2, 8)));
                    AddComponent(pole, Renderer(M("support")));
                    AddChild(portals, pole);
                }
                AddChild(portals, Box(base + " span", c, city_.wireHeight + 0.35, YawAlong(h), 2 * side, 0.03,
                                      0.03, M("span"), false));
            }
            AddChild(o, portals);
            AddChild(root, o);
        }
        return root;
    }

    // ------------------------------------------------------------------ buildings and trees

    struct EdgeBox {
        Vec2 lo, hi;
    };
    std::vector<EdgeBox> edgeBoxes_;

    void EdgeBoxes() {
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
    bool OffRoad(Vec2 p, double clearance) {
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
        return true;
    }

    bool RectOffRoad(const Rect& r, double clearance) {
        int nl = std::max(1, static_cast<int>(std::ceil(r.hl / 2.5))),
            nw = std::max(1, static_cast<int>(std::ceil(r.hw / 2.5)));
        for (int i = -nl; i <= nl; ++i)
            for (int j = -nw; j <= nw; ++j) {
                Vec2 p = r.c + r.axis * (r.hl * i / nl) + r.axis.Right() * (r.hw * j / nw);
                if (!OffRoad(p, clearance)) return false;
            }
        return true;
    }

    Vec2 lo_, hi_;

    Json Buildings() {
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
                        if (r.c.x < lo_.x + 20 || r.c.x > hi_.x - 20 || r.c.z < lo_.z + 20 ||
                            r.c.z > hi_.z - 20)
                            continue;
                        buildings_.push_back(r);
                        double h = storeys * 3.0 + 1.0;
                        Json b = Box("Building " + d.street + " " + std::to_string(++count) + " (" +
                                         std::to_string(storeys) + " storeys)",
                                     r.c, h / 2, YawAlong(at.t), depth, h, front,
                                     buildingMats_[static_cast<size_t>(colour)]);
                        Json collider;
                        collider["type"] = "BoxCollider";
                        collider["size"] = V3(depth, h, front);
                        b["components"].insert(b["components"].begin(), collider);
                        AddChild(b, Box("Roof", {0, 0}, h / 2 + 0.15, 0, depth + 0.4, 0.3, front + 0.4,
                                        M("roof"), false));
                        AddChild(root, b);
                    }
                }
        }
        result_.stats.buildings = count;
        return root;
    }

    bool TreeFits(Vec2 p, double clearance) {
        if (!OffRoad(p, clearance)) return false;
        for (const Rect& r : stopAreas_)
            if (r.Contains(p, 1.0)) return false;
        for (const Rect& b : buildings_)
            if (Distance(b.c, p) < 40 && b.Contains(p, 2.5)) return false;
        return true;
    }

    Json Tree(int n, Vec2 at) {
        double h = rng_.Range(2.6, 3.6);
        Json t = Obj("Tree " + std::to_string(n));
        t["position"] = V3(at, h / 2);
        AddComponent(t, MeshFilter(Cylinder(0.18, h, 6)));
        AddComponent(t, Renderer(M("trunk")));
        if (season_.bare) {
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
            AddChild(t, crown);
        }
        return t;
    }

    Json Trees() {
        Json root = Obj("Trees");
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
                    AddChild(root, Tree(++count, p));
                }
            }
        }
        // Parks: trees scattered over the open ground between the streets.
        int park = 0;
        for (int attempt = 0; attempt < city_.scenery.parkTrees * 4 && park < city_.scenery.parkTrees;
             ++attempt) {
            Vec2 p{rng_.Range(lo_.x + 30, hi_.x - 30), rng_.Range(lo_.z + 30, hi_.z - 30)};
            if (!TreeFits(p, 6) || !farFromTrees(p, 7)) continue;
            placed.push_back(p);
            AddChild(root, Tree(++count, p));
            ++park;
        }
        result_.stats.trees = count;
        return root;
    }

    // ------------------------------------------------------------------ vehicles

    std::string Model(const VehicleDesc& v) {
        if (opt_.templatesDir.empty()) return v.model;
        std::filesystem::path p = std::filesystem::path(opt_.templatesDir) / (v.model + ".json");
        if (std::filesystem::exists(p)) return v.model;
        std::string note = city_.file + ": " + v.where + ": no template \"" + v.model + "\" yet; using \"" +
                           city_.fallbackModel + "\"";
        if (std::find(result_.notes.begin(), result_.notes.end(), note) == result_.notes.end())
            result_.notes.push_back(note);
        return city_.fallbackModel;
    }

    struct Placed {
        Vec2 p, heading;
        std::string where;
    };

    // The object is named exactly after its model: the mileage statistic is "Probeg_" + that name.
    // `label` keeps which vehicle of the description it is, as a note.
    Json Instance(const std::string& id, const std::string& label, const std::string& model, Vec2 p,
                  Vec2 heading, const Placed& zone, Json trolleybus) {
        // Positions are local to the spawn zone, which turns only about the vertical axis.
        double zoneYaw = YawOfVehicle(zone.heading) * kPi / 180;
        Vec2 d = p - zone.p;
        double c = std::cos(-zoneYaw), s = std::sin(-zoneYaw);
        Vec2 local{d.x * c + d.z * s, -d.x * s + d.z * c};
        double yaw = YawOfVehicle(heading) - YawOfVehicle(zone.heading);
        while (yaw > 180) yaw -= 360;
        while (yaw <= -180) yaw += 360;
        Json o;
        o["template"] = model;
        o["id"] = id;
        o["name"] = model;
        o["_label"] = label;
        o["position"] = V3(local.x, 0, local.z);
        if (Mm(yaw) != 0) o["rotation"] = Yaw(yaw);
        Json ov;
        ov[""]["components"]["Trolleybus"] = std::move(trolleybus);
        o["overrides"] = std::move(ov);
        return o;
    }

    Json Vehicles() {
        if (city_.depots.empty())
            throw BuildError(city_.file + ": depots: a map needs a depot with the spawn place");
        const DepotDesc& spawnDepot = city_.depots[0];
        auto slotPlace = [&](const DepotDesc& d, int track, int slot) {
            Vec2 front = d.fronts[static_cast<size_t>(track)];
            return Placed{front - d.heading * (10 + 22.0 * slot), d.heading, ""};
        };
        Placed zone = slotPlace(spawnDepot, spawnDepot.spawnTrack, 0);
        Json root = Obj("SpawnZone");
        root["position"] = V3(zone.p, 1.0);
        if (Mm(YawOfVehicle(zone.heading)) != 0) root["rotation"] = Yaw(YawOfVehicle(zone.heading));

        std::vector<Placed> placed{{zone.p, zone.heading, "the spawn place"}};
        int controlled = 0;
        std::map<std::string, int> perRoute, seenOnRoute;
        for (const VehicleDesc& v : city_.vehicles)
            if (!v.route.empty()) ++perRoute[v.route];
        int index = 0;
        for (const VehicleDesc& v : city_.vehicles) {
            ++index;
            std::string model = Model(v);
            Json tb;
            Vec2 p, heading;
            std::string label;
            if (!v.depot.empty()) {
                const DepotDesc* d = nullptr;
                for (const DepotDesc& dd : city_.depots)
                    if (dd.name == v.depot) d = &dd;
                if (!d) throw BuildError(city_.file + ": " + v.where + ": unknown depot \"" + v.depot + "\"");
                if (v.track < 1 || v.track > d->tracks || v.slot < 0 || 10 + 22.0 * v.slot + 12 > d->length)
                    throw BuildError(city_.file + ": " + v.where + ": no such track or place in depot \"" +
                                     v.depot + "\"");
                Placed at = slotPlace(*d, v.track, v.slot);
                p = at.p;
                heading = at.heading;
                label = d->name + " track " + std::to_string(v.track) + " slot " + std::to_string(v.slot);
                tb["AI"] = false;
                tb["activeControl"] = v.control;
            } else {
                const RoutePlan* plan = nullptr;
                for (const RoutePlan& r : net_.routes)
                    if (r.name == v.route) plan = &r;
                if (!plan)
                    throw BuildError(city_.file + ": " + v.where + ": unknown route \"" + v.route + "\"");
                int k = seenOnRoute[v.route]++;
                double total = PathLength(plan->lane);
                double want = v.at ? *v.at : total * (k + 0.5) / perRoute[v.route];
                if (!RoutePlace(*plan, want, placed, &p, &heading))
                    throw BuildError(city_.file + ": " + v.where +
                                     ": no free straight place under the wires near " + Fmt(want, 0) +
                                     " m along route \"" + v.route + "\"");
                label = "route " + v.route + " #" + std::to_string(k + 1);
                tb["AI"] = true;
                tb["activeControl"] = v.control;
                tb["path"] = Ref(plan->id);
                ++result_.stats.aiVehicles;
            }
            // Room for the longest (articulated) body behind the origin.
            auto footprint = [](Vec2 at, Vec2 h) { return Rect{at - h * 8.0, h, 9.5, 1.4}; };
            for (const Placed& o : placed)
                if (Overlap(footprint(o.p, o.heading), footprint(p, heading), 0.5))
                    throw BuildError(city_.file + ": " + v.where + ": stands on " + o.where);
            placed.push_back({p, heading, v.where});
            if (v.control) ++controlled;
            AddChild(root, Instance(Id("bus" + std::to_string(index)), label, model, p, heading, zone, tb));
            ++result_.stats.vehicles;
        }
        if (controlled != 1)
            throw BuildError(city_.file + ": vehicles: exactly one vehicle has \"control\": true (found " +
                             std::to_string(controlled) + ")");
        return root;
    }

    // A waypoint of the route at or after `want` metres with a straight, wired lane under the whole
    // body and nobody within 25 m. The vehicle stands on the waypoint itself, so the AI's first target
    // (the nearest waypoint) is already reached and it drives on to the next one.
    bool RoutePlace(const RoutePlan& plan, double want, const std::vector<Placed>& placed, Vec2* p,
                    Vec2* heading) {
        const std::vector<double>& wps = routeWaypoints_.at(plan.name);
        double total = PathLength(plan.lane);
        want = std::fmod(std::fmod(want, total) + total, total);
        size_t start = 0;
        while (start < wps.size() && wps[start] < want) ++start;
        for (size_t n = 0; n < wps.size(); ++n) {
            double s = wps[(start + n) % wps.size()];
            bool ok = s > 16 && s < total - 4;
            for (const RoutePlan::Unwired& u : plan.unwired)
                ok = ok && !(s > u.from - 20 && s < u.to + 20) &&
                     !(s + total > u.from - 20 && s + total < u.to + 20);
            for (double q = s - 14; q <= s + 4 && ok; q += 1) ok = PointAt(plan.lane, q).radius == 0;
            Sample at = PointAt(plan.lane, s);
            for (const Placed& o : placed) ok = ok && Distance(o.p, at.p) >= 25;
            if (!ok) continue;
            *p = at.p;
            *heading = at.t;
            return true;
        }
        return false;
    }
};

}  // namespace

SceneResult BuildScene(const City& city, const Network& net, const SceneOptions& options) {
    SceneResult r = SceneWriter(city, net, options).Write();
    for (size_t e = 0; e < city.edges.size(); ++e)
        if (city.edges[e].wiredForward && city.edges[e].wiredBackward)
            r.stats.wiredStreetKm += net.edges[e].length / 1000;
    return r;
}

SceneResult BuildMapFile(const std::string& cityPath, const SceneOptions& options) {
    City city = LoadCity(cityPath);
    Network net = BuildNetwork(city);
    return BuildScene(city, net, options);
}

}  // namespace mapbuilder
