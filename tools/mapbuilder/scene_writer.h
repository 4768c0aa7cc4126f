#pragma once
// The scene writer shared by the files that write each part of a map: streets, junctions, wires,
// stops, buildings and vehicles. Only the map builder includes it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/mapbuilder/json_out.h"
#include "tools/mapbuilder/scene.h"

namespace mapbuilder::writer {

// The tags of the two contact wires of a pair, by polarity; a vehicle's left pole takes only plus
// wires and its right pole only minus wires.
constexpr const char* kWirePlusTag = "WirePlus";
constexpr const char* kWireMinusTag = "WireMinus";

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

inline Json V3(double x, double y, double z) {
    return Json::array({Mm(x), Mm(y), Mm(z)});
}
inline Json V3(Vec2 p, double y) {
    return V3(p.x, y, p.z);
}
inline Json Col(double r, double g, double b) {
    return Json::array({Mm(r), Mm(g), Mm(b)});
}
inline Json Yaw(double deg) {
    Json r;
    r["euler"] = Json::array({0, Mm(deg), 0});
    return r;
}

inline Json Obj(const std::string& name) {
    Json o;
    o["name"] = name;
    return o;
}

inline void AddChild(Json& parent, Json child) {
    if (!parent.contains("children")) parent["children"] = Json::array();
    parent["children"].push_back(std::move(child));
}
inline void AddComponent(Json& obj, Json c) {
    if (!obj.contains("components")) obj["components"] = Json::array();
    obj["components"].push_back(std::move(c));
}

// Everything drawn below `obj` stays where it is: the game joins its meshes into a few large ones.
inline void MarkStill(Json& obj) {
    Json c;
    c["type"] = "StaticBatch";
    AddComponent(obj, std::move(c));
}

inline Json MeshFilter(Json mesh) {
    Json c;
    c["type"] = "MeshFilter";
    c["mesh"] = std::move(mesh);
    return c;
}
inline Json Renderer(const Json& material, bool shadows = true) {
    Json c;
    c["type"] = "MeshRenderer";
    if (!shadows) c["castShadows"] = false;
    c["materials"] = Json::array({material});
    return c;
}
inline Json Prim(const char* primitive) {
    Json m;
    m["primitive"] = primitive;
    return m;
}
inline Json BoxMesh(double x, double y, double z) {
    Json m = Prim("Box");
    m["size"] = V3(x, y, z);
    return m;
}
inline Json Box(const std::string& name, Vec2 at, double y, double yaw, double sx, double sy, double sz,
                const Json& mat, bool shadows = true) {
    Json o = Obj(name);
    o["position"] = V3(at, y);
    if (yaw != 0) o["rotation"] = Yaw(yaw);
    AddComponent(o, MeshFilter(BoxMesh(sx, sy, sz)));
    AddComponent(o, Renderer(mat, shadows));
    return o;
}
inline Json Cylinder(double radius, double height, int segments) {
    Json m = Prim("Cylinder");
    m["radius"] = Mm(radius);
    m["height"] = Mm(height);
    m["segments"] = segments;
    return m;
}
inline Json Sphere(double radius, int segments) {
    Json m = Prim("Sphere");
    m["radius"] = Mm(radius);
    m["segments"] = segments;
    return m;
}
inline Json PathJson(const Path& p, double y) {
    Json a = Json::array();
    for (const Sample& s : p) a.push_back(V3(s.p, y));
    return a;
}
inline Json Ribbon(const Path& p, double y, double width) {
    Json m = Prim("Ribbon");
    m["width"] = Mm(width);
    m["path"] = PathJson(p, y);
    return m;
}
inline Json Trigger(double sx, double sy, double sz, double cy = 0) {
    Json c;
    c["type"] = "BoxCollider";
    c["isTrigger"] = true;
    if (cy != 0) c["center"] = V3(0, cy, 0);
    c["size"] = V3(sx, sy, sz);
    return c;
}
inline Json Ref(const std::string& id) {
    Json r;
    r["ref"] = id;
    return r;
}

inline std::string Fmt(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// A flat mesh of quads at height y, for markings and junction surfaces.
struct FlatMesh {
    Json vertices = Json::array();
    Json triangles = Json::array();
    int count = 0;
    // The road level under a point of the mesh (world coordinates); none on a flat map.
    std::function<double(Vec2)> lift;
    int Add(Vec2 p, double y) {
        vertices.push_back(Mm(p.x));
        vertices.push_back(Mm(lift ? y + lift(p) : y));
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
inline bool Overlap(const Rect& a, const Rect& b, double gap) {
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
inline std::vector<Vec2> WirePoints(const Path& p, double maxStraight) {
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
    double sunElevation = 50;  // degrees above the horizon
    double fogEnd = 1800;
};

class SceneWriter {
public:
    SceneWriter(const City& city, const Network& net, const SceneOptions& opt)
        : city_(city), net_(net), opt_(opt), rng_(city.seed), treeRng_(city.seed ^ 0x5472656573ull) {}

    SceneResult Write();

private:
    const City& city_;
    const Network& net_;
    const SceneOptions& opt_;
    Rng rng_;
    Rng treeRng_;  // the trees' turns and sizes (RandomizeTrees), apart from everything else
    SceneResult result_;
    std::map<std::string, Json> mat_;
    std::vector<Json> buildingMats_, coatMats_, trouserMats_, skinMats_;
    std::vector<Rect> stopAreas_;  // platforms of the stops: no pavement trees there
    Season season_;
    std::vector<Rect> blocked_;  // depot yards and buildings: nothing else goes there
    std::vector<Rect> buildings_;
    std::vector<Vec2> supportsAt_;
    std::set<std::string> ids_;

    // ------------------------------------------------------------------ scene.cpp: the frame
    static int CountObjects(const Json& list);
    std::string Id(const std::string& want);
    Json Mat(const std::string& name, Json color, double gloss = 0.2, Json emission = nullptr);
    const Json& M(const std::string& key) const { return mat_.at(key); }
    void Materials();
    Json Sun();
    Json Sky();
    void Bounds(Vec2* lo, Vec2* hi) const;
    Json Ground();

    // ------------------------------------------------------------------ scene_terrain.cpp
    // The ground's heights on the grid of 50 m cells: `road` is the level the streets keep (hills
    // only), `ground` the same with the river beds cut in. Between grid points the heights follow
    // the ground mesh's own triangles, so a road drawn at H lies exactly on the collider the wheels
    // touch. Empty on a flat map, where every height is 0 and nothing of the scene changes.
    struct Terrain {
        Vec2 lo;
        int nx = 0, nz = 0;
        double cell = 50;
        std::vector<double> road, ground;
    } terrain_;

    void MakeTerrain();
    bool Flat() const { return terrain_.road.empty(); }
    double SmoothHeight(Vec2 p) const;            // the hills' heights, between grid points too
    double RiverDistance(Vec2 p) const;           // beyond the nearest river's cut bed (negative inside it)
    double RiverReach(const RiverDesc& r) const;  // how far from its centre line its bed is cut
    double GridHeight(const std::vector<double>& h, Vec2 p) const;
    double H(Vec2 p) const { return Flat() ? 0.0 : GridHeight(terrain_.road, p); }
    double GroundHeight(Vec2 p) const { return Flat() ? 0.0 : GridHeight(terrain_.ground, p); }
    // A position `y` metres above the road at p.
    Json At(Vec2 p, double y) const { return V3(p, y + H(p)); }
    // A path `y` metres above the road, with points every 5 m on a map with hills so that it follows
    // the ground's cells.
    Json PathOn(const Path& p, double y) const;
    Json RibbonOn(const Path& p, double y, double width) const;
    FlatMesh MeshOn() const;
    // Inside a river's cut bed (grown by `clearance`): nothing is built there but bridges.
    bool InRiver(Vec2 p, double clearance) const;
    // Level enough to stand a vehicle on: the road rises less than 10 cm over the body's length.
    bool Level(const Path& lane, double from, double to) const;
    Json Rivers();
    Json Bridges();
    Json Squares();

    // ------------------------------------------------------------------ scene_streets.cpp
    std::string EdgeLabel(int e) const;
    Json Streets();
    FlatMesh Markings(int e) const;
    Json Separators();

    // ------------------------------------------------------------------ scene_junctions.cpp
    // Road ends at a node: the centre point and heading (away from the node) of every edge there.
    struct EndAt {
        int edge;
        Vec2 p, away;
        double halfR, halfL;  // right / left of `away`
    };
    std::vector<EndAt> EndsAt(int node) const;
    // The movements through a junction of three or more streets that routes take, in movement order:
    // the junction's ways, which its drivers give way by.
    std::vector<int> JunctionMovements(int node) const;
    const LightDesc* LightsAt(int node) const;
    // The street whose approaches are the signals' direction X.
    std::string XStreet(const LightDesc& ld) const;
    bool GivesWay(int node, int a, int b) const;  // the way of movement a gives way to that of b
    Json JunctionRules(int node);
    std::map<int, std::string> junctionIds_;  // node -> id of its junction object
    Json Junctions();
    Json Lights();

    // ------------------------------------------------------------------ scene_signs.cpp
    Json SignPlate(const std::string& name, double w, double h, const std::vector<std::string>& lines,
                   Json background, Json ink, int pixelWidth, int pixelHeight);
    Json StreetSigns();

    // ------------------------------------------------------------------ scene_signals.cpp
    Json SignalHead(const std::string& name, const std::string& lampId, double scale);
    Json SignalMast(const std::string& label, const std::string& gid, Vec2 foot, Vec2 over, Vec2 toward);

    // ------------------------------------------------------------------ scene_wires.cpp
    struct Section {
        std::string name;
        Path lane;
        std::string idPlus, idMinus;
    };
    std::vector<Section> sections_;
    std::map<int, size_t> movementSection_;  // movement -> section index

    Path TrunkLane(Run r) const;
    std::string MovementName(const Movement& m) const;
    Json WireObject(const std::string& id, const std::string& name, const Path& wire, const char* polarity);
    void CollectSections();
    Json Wires();
    Json Switches();
    Json Supports();
    Json BatteryMarkers();

    // ------------------------------------------------------------------ scene_stops.cpp
    std::vector<Json> pullOutMarkers_;  // written with the other blinker markers

    double KerbFromLane(Run run, int lane) const;
    Json LaneMarker(const std::string& name, Sample at) const;
    static Json PassengerController();
    Json PassengerFigure(const std::string& id, int n, Vec2 local, double yaw, int coatIndex, Rng& rng);
    Json StopObject(const StopPlace& st, int index);
    Json Stops();
    Json BlinkerMarkers();

    // ------------------------------------------------------------------ scene_vehicles.cpp
    // Waypoints along a route's lane: every 15 m on straight stretches, closer in curves.
    std::vector<double> waypointAt_;
    std::map<std::string, std::vector<double>> routeWaypoints_;
    struct Placed {
        Vec2 p, heading;
        std::string where;
    };

    static double WaypointStep(double radius);
    std::vector<double> WaypointPlaces(const Path& lane) const;
    Json Routes();
    Json JunctionPassages(const RoutePlan& plan, const std::vector<double>& places) const;
    Json Depots();
    std::string Model(const VehicleDesc& v);
    Json Instance(const std::string& id, const std::string& label, const std::string& model, Vec2 p,
                  Vec2 heading, const Placed& zone, Json trolleybus);
    Json Vehicles();
    // `behind`: metres of straight lane needed behind the usual body length (a train's second car).
    bool RoutePlace(const RoutePlan& plan, double want, const std::vector<Placed>& placed, Vec2* p,
                    Vec2* heading, double behind = 0);
    // What a train needs of a vehicle template: where its rear face is, its centre of mass and its
    // axles (body frame, the template's own ids).
    struct TemplateFacts {
        double rearFace = 10.5;
        Json com = Json::array({0, 0, 4});
        Json axes = Json::array();
        double brakeTorque = 5000;
    };
    TemplateFacts FactsOf(const std::string& model) const;
    // The second car of a train behind `lead` (instance id), coupled to it by a joint and driven by
    // its CME.
    Json TrainCar(const std::string& leadId, const std::string& id, const std::string& label,
                  const std::string& model, Vec2 p, Vec2 heading, const Placed& zone);
    Json TrainJoint(const std::string& carId, const TemplateFacts& lead) const;
    std::vector<Placed> placed_;  // the vehicles, once placed
    Placed spawnPlace_;
    std::map<std::string, std::string> waypointIds_;  // route -> id prefix of its waypoints

    // ------------------------------------------------------------------ scene_routes.cpp
    struct RouteStart {
        std::string route, id;
        int firstWaypoint = 0;
        bool needsBattery = false;
    };
    std::vector<RouteStart> routeStarts_;

    Json SpawnTrigger();
    Json RouteStarts();
    Json RouteLines();
    Json MapWindows();
    std::string RouteId(const std::string& route) const;

    // ------------------------------------------------------------------ scene_trams.cpp
    // Where a tram line's centre line crosses a street's.
    struct TramCrossing {
        int edge = -1;
        Vec2 at, lineDir;
        double alongLine = 0, alongStreet = 0;  // arc lengths of the point on each centre line
        const TramSignalDesc* signal = nullptr;
    };
    std::map<std::string, Json> tramMat_;

    bool OnRoadway(Vec2 p, double clearance) const;
    // The pieces of the segment ab left where it keeps clear of every tram line crossing it.
    std::vector<std::pair<Vec2, Vec2>> TramCrossingGaps(Vec2 a, Vec2 b) const;
    std::vector<TramCrossing> TramCrossings(const TramLineDesc& line, const Path& centre) const;
    Json TramSignalHead(const std::string& label, const std::string& gid, Vec2 at, Vec2 facing);
    Json TramStopBox(const std::string& id, const std::string& name, const char* tag, Vec2 at, Vec2 along,
                     double width);
    Json TramCrossingLights(const TramCrossing& x, const std::vector<Path>& tracks, double gap, int index,
                            const std::string& lineName);
    Json TramWiresObject(const TramLineDesc& line, const Path& centre, int li,
                         std::vector<std::vector<Vec2>>* wires);
    Json Trams();

    // ------------------------------------------------------------------ scene_buildings.cpp
    struct EdgeBox {
        Vec2 lo, hi;
    };
    std::vector<EdgeBox> edgeBoxes_;
    Vec2 lo_, hi_;

    void EdgeBoxes();
    bool OffRoad(Vec2 p, double clearance);
    bool RectOffRoad(const Rect& r, double clearance);
    Json Buildings();
    bool TreeFits(Vec2 p, double clearance);
    Json Tree(int n, Vec2 at);
    Json Trees();
    Json GrassPatch(Vec2 at);
};

}  // namespace mapbuilder::writer
