// The frame of every scene: materials, sky, sun and ground, and the order the parts are written in.
#include "tools/mapbuilder/scene.h"

#include <algorithm>

#include "tools/mapbuilder/scene_writer.h"

namespace mapbuilder {

namespace writer {

SceneResult SceneWriter::Write() {
    Materials();
    MakeTerrain();
    Json objects = Json::array();
    objects.push_back(Sun());
    objects.push_back(Sky());
    objects.push_back(Ground());
    // Rivers and bridges only where the description has a river: a map without keeps its bytes.
    if (!city_.terrain.rivers.empty()) objects.push_back(Rivers());
    objects.push_back(Streets());
    if (!city_.terrain.rivers.empty()) objects.push_back(Bridges());
    objects.push_back(Junctions());
    objects.push_back(Wires());
    objects.push_back(Switches());
    objects.push_back(Supports());
    objects.push_back(Separators());
    objects.push_back(Lights());
    objects.push_back(StreetSigns());
    objects.push_back(BatteryMarkers());
    objects.push_back(Stops());
    objects.push_back(BlinkerMarkers());
    objects.push_back(Routes());
    objects.push_back(Depots());
    // Squares keep their ground free of what is built next; a map without keeps its bytes.
    if (!city_.squares.empty()) objects.push_back(Squares());
    objects.push_back(Trams());
    objects.push_back(Buildings());
    objects.push_back(Trees());
    objects.push_back(Vehicles());
    objects.push_back(SpawnTrigger());
    objects.push_back(RouteStarts());
    objects.push_back(RouteLines());
    objects.push_back(MapWindows());
    // Every map brings the log writer, the driving readout, its cameras, the fade and the pause menu.
    for (auto [tmpl, id] : {std::pair{"GameServices", "services"},
                            {"DrivingHUD", "hud"},
                            {"SceneCameras", "sceneCameras"},
                            {"Fade", "fade"},
                            {"PauseMenu", "pause"}}) {
        Json o;
        o["template"] = tmpl;
        o["id"] = id;
        ids_.insert(id);
        // The pause menu hides the driving interface while it is open.
        if (std::string(id) == "pause") {
            o["overrides"][""]["components"]["PauseMenu"]["inGameUI"]["ref"] = "hud";
            // The save window keeps this map's saves in their own folder.
            o["overrides"]["screenSaves"]["components"]["SaveLoadManager"]["mapName"] = city_.map;
        }
        objects.push_back(std::move(o));
    }
    // The season marker the trees and the snow spray read.
    Json season;
    season["type"] = "MapProperties";
    season["season"] = city_.season == "winter" ? "Winter" : (city_.season == "autumn" ? "Autumn" : "Summer");
    Json marker;
    marker["name"] = "MapProperties";
    marker["components"] = Json::array({season});
    objects.push_back(std::move(marker));
    Json doc;
    doc["_note"] = "made by tools/mapbuilder from content/maps/" + city_.map +
                   "/city.json; edit that and build, not this file";
    doc["scene"] = city_.map;
    doc["objects"] = std::move(objects);
    result_.stats.objects = CountObjects(doc["objects"]);
    result_.json = WriteCompact(doc) + "\n";
    return std::move(result_);
}

int SceneWriter::CountObjects(const Json& list) {
    int n = 0;
    for (const Json& o : list) {
        ++n;
        if (o.contains("children")) n += CountObjects(o["children"]);
    }
    return n;
}

std::string SceneWriter::Id(const std::string& want) {
    std::string id;
    for (char c : want) id += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') ? c : '_';
    std::string base = id;
    for (int k = 2; ids_.count(id); ++k) id = base + "_" + std::to_string(k);
    ids_.insert(id);
    return id;
}

// Shared materials: a named description is made once and shared by every renderer using it.
Json SceneWriter::Mat(const std::string& name, Json color, double gloss, Json emission) {
    Json m;
    m["name"] = city_.map + " " + name;
    m["color"] = std::move(color);
    m["glossiness"] = Mm(gloss);
    if (!emission.is_null()) m["emission"] = std::move(emission);
    return m;
}

void SceneWriter::Materials() {
    const std::string& s = city_.season;
    if (s == "winter") {
        // Snow under an overcast sky: grey above, a pale horizon, a low sun behind the cloud, and the
        // fog closer than in summer.
        season_.ground = Col(0.9, 0.91, 0.94);
        season_.sky = Col(0.6, 0.63, 0.67);
        season_.horizon = Col(0.83, 0.84, 0.86);
        season_.ambient = Col(0.58, 0.6, 0.64);
        season_.fog = Col(0.8, 0.81, 0.84);
        season_.sunElevation = 22;
        season_.fogEnd = 1300;
        season_.bare = true;
        // No leaves, but the parks' grass patches use these: snowed-over tufts.
        season_.crown[0] = Col(0.84, 0.86, 0.88);
        season_.crown[1] = Col(0.78, 0.8, 0.8);
        season_.crown[2] = Col(0.88, 0.9, 0.92);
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
    mat_["river"] = Mat("river", w ? Col(0.78, 0.84, 0.9) : Col(0.2, 0.3, 0.36), w ? 0.6 : 0.8);
    mat_["bridge"] = Mat("bridge", Col(0.52, 0.5, 0.47), 0.15);
    mat_["parapet"] = Mat("bridge parapet", Col(0.62, 0.6, 0.56), 0.2);
    mat_["square"] = Mat("square paving", w ? Col(0.86, 0.87, 0.9) : Col(0.6, 0.57, 0.52), 0.1);
    mat_["landmark"] = Mat("landmark walls", Col(0.93, 0.91, 0.86), 0.2);
    mat_["dome"] = Mat("landmark dome", Col(0.85, 0.66, 0.2), 0.8);
    mat_["wire"] = Mat("wire", Col(0.14, 0.11, 0.09), 0.6);
    mat_["support"] = Mat("support", Col(0.36, 0.38, 0.36), 0.3);
    mat_["span"] = Mat("span wire", Col(0.18, 0.18, 0.18), 0.2);
    mat_["crossing"] = Mat("wire crossing", Col(0.25, 0.22, 0.18), 0.3);
    mat_["frog"] = Mat("frog", Col(0.3, 0.3, 0.32), 0.5);
    mat_["arrow"] = Mat("switch arrow", Col(1, 0.8, 0), 0.5, Col(0.5, 0.35, 0));
    mat_["signal"] = Mat("signal housing", Col(0.1, 0.1, 0.1), 0.4);
    mat_["signalRim"] = Mat("signal backplate rim", Col(0.92, 0.92, 0.9), 0.3);
    mat_["lens"] = Mat("signal lens", Col(0.16, 0.16, 0.15), 0.9);
    mat_["signalPole"] = Mat("signal pole", Col(0.3, 0.3, 0.3), 0.3);
    mat_["red"] = Mat("lamp red", Col(1, 0.1, 0.05), 0.8, Col(1, 0.08, 0.03));
    mat_["yellow"] = Mat("lamp yellow", Col(1, 0.75, 0.05), 0.8, Col(1, 0.65, 0.02));
    mat_["green"] = Mat("lamp green", Col(0.1, 1, 0.35), 0.8, Col(0.05, 0.9, 0.3));
    mat_["trunk"] = Mat("tree trunk", Col(0.32, 0.22, 0.14), 0.05);
    for (int i = 0; i < 3; ++i)
        mat_["crown" + std::to_string(i)] = Mat("tree crown " + std::to_string(i), season_.crown[i], 0.05);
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
    const double coats[][3] = {{0.2, 0.35, 0.75}, {0.8, 0.25, 0.2},   {0.25, 0.6, 0.3},  {0.85, 0.7, 0.2},
                               {0.55, 0.3, 0.6},  {0.2, 0.6, 0.65},   {0.9, 0.5, 0.6},   {0.35, 0.3, 0.25},
                               {0.92, 0.92, 0.9}, {0.15, 0.15, 0.18}, {0.95, 0.45, 0.1}, {0.5, 0.55, 0.2}};
    for (int i = 0; i < 12; ++i)
        coatMats_.push_back(
            Mat("coat " + std::to_string(i), Col(coats[i][0], coats[i][1], coats[i][2]), 0.3));
    const double trousers[][3] = {
        {0.15, 0.15, 0.22}, {0.3, 0.32, 0.4}, {0.35, 0.28, 0.2}, {0.1, 0.1, 0.1}, {0.45, 0.45, 0.42}};
    for (int i = 0; i < 5; ++i)
        trouserMats_.push_back(
            Mat("trousers " + std::to_string(i), Col(trousers[i][0], trousers[i][1], trousers[i][2]), 0.2));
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

Json SceneWriter::Sun() {
    Json o = Obj("Sun");
    o["rotation"]["euler"] = Json::array({Mm(season_.sunElevation), -30, 0});
    Json l;
    l["type"] = "Light";
    l["intensity"] = season_.bare ? 0.9 : 1.1;
    AddComponent(o, l);
    return o;
}

Json SceneWriter::Sky() {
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
    light["fogEndDistance"] = Mm(season_.fogEnd);
    AddComponent(o, light);
    return o;
}

void SceneWriter::Bounds(Vec2* lo, Vec2* hi) const {
    *lo = {1e18, 1e18};
    *hi = {-1e18, -1e18};
    for (const EdgeGeo& e : net_.edges)
        for (const Sample& s : e.centre) {
            lo->x = std::min(lo->x, s.p.x);
            lo->z = std::min(lo->z, s.p.z);
            hi->x = std::max(hi->x, s.p.x);
            hi->z = std::max(hi->z, s.p.z);
        }
    // However small the description's margin, a vehicle that leaves the outermost street (or the
    // depot yard beside it) still has ground under it.
    constexpr double kMinGroundMargin = 120;
    double m = std::max(city_.scenery.groundMargin, kMinGroundMargin);
    *lo = {std::floor((lo->x - m) / 50) * 50, std::floor((lo->z - m) / 50) * 50};
    *hi = {std::ceil((hi->x + m) / 50) * 50, std::ceil((hi->z + m) / 50) * 50};
}

// The ground collides as a grid of 50 m cells (rays are not exact on one huge box); a plane shows it.
Json SceneWriter::Ground() {
    Vec2 lo, hi;
    Bounds(&lo, &hi);
    const double cell = 50;
    // The description's checks keep a city well inside this; the grid is never built from
    // anything larger (or from an empty extent).
    constexpr double kMaxCells = 1000;
    const double cellsX = (hi.x - lo.x) / cell, cellsZ = (hi.z - lo.z) / cell;
    if (!(cellsX >= 1 && cellsX <= kMaxCells && cellsZ >= 1 && cellsZ <= kMaxCells))
        throw BuildError(city_.file + ": the ground would not be 50 m to 50 km across");
    int nx = static_cast<int>(std::lround(cellsX)), nz = static_cast<int>(std::lround(cellsZ));
    Json verts = Json::array(), tris = Json::array();
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            double y = Flat() ? 0.0 : terrain_.ground[static_cast<size_t>(j * (nx + 1) + i)];
            verts.push_back(V3(lo.x + i * cell, y, lo.z + j * cell));
        }
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
            for (int k : {a, c, d, a, d, b}) tris.push_back(k);
        }
    Json o = Obj("Ground");
    Json mc;
    mc["type"] = "MeshCollider";
    mc["vertices"] = verts;
    mc["triangles"] = tris;
    // The tyres' grip on this map's roads and ground (snow, rain) when it is not dry asphalt's.
    if (city_.surfaceFriction != 1) mc["friction"] = Mm(city_.surfaceFriction);
    AddComponent(o, mc);
    if (!Flat()) {
        // Hills and river beds: the ground is shown by its own mesh, 2 cm below the collider as the
        // flat plane is.
        Json shown = Obj("Ground surface");
        shown["position"] = V3(0, -0.02, 0);
        // A drawn mesh lists its vertices as one run of numbers.
        Json flat = Json::array();
        for (const Json& v : verts)
            for (const Json& c : v) flat.push_back(c);
        Json mesh;
        mesh["vertices"] = std::move(flat);
        mesh["triangles"] = std::move(tris);
        AddComponent(shown, MeshFilter(mesh));
        AddComponent(shown, Renderer(M("grass"), false));
        AddChild(o, shown);
        return o;
    }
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

}  // namespace writer

SceneResult BuildScene(const City& city, const Network& net, const SceneOptions& options) {
    SceneResult r = writer::SceneWriter(city, net, options).Write();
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
