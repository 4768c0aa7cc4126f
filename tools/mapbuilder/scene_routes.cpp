// What the player uses to put vehicles on the map and on routes: each route's start place with its
// marker post, the route lines, and the spawner and route windows wired to them.
#include "tools/mapbuilder/scene_writer.h"

namespace mapbuilder::writer {

namespace {
constexpr double kRootHeight = 1.0;  // a vehicle's root stands this high above the road
}

// The spawner's test for a trolleybus standing at the spawn place: a box over the longest body, which
// reaches back from the spawn place (a vehicle's front is its local -Z).
Json SceneWriter::SpawnTrigger() {
    Json o = Obj("SpawnTrigger");
    o["id"] = "spawnTrigger";
    ids_.insert("spawnTrigger");
    o["position"] = At(spawnPlace_.p, kRootHeight);
    o["rotation"] = Yaw(YawOfVehicle(spawnPlace_.heading));
    Json box = Trigger(2.4, 2, 16);
    box["center"] = V3(0, 0.5, 7);
    AddComponent(o, std::move(box));
    AddComponent(o, Json{{"type", "SpawnerTrigger"}});
    return o;
}

// The start of every route: a waypoint on a straight stretch under the wires, clear of the vehicles
// the description places and of the other starts, at or after the route's first 60 m.
Json SceneWriter::RouteStarts() {
    Json root = Obj("RouteStarts");
    Json markers = Json::array();
    std::vector<Placed> taken = placed_;
    for (const RoutePlan& plan : net_.routes) {
        Vec2 p, heading;
        if (!RoutePlace(plan, 60, taken, &p, &heading))
            throw BuildError(city_.file + ": routes \"" + plan.name +
                             "\": no free straight place under the wires for the route's start");
        taken.push_back({p, heading, "the start of route " + plan.name});
        const std::vector<double>& wps = routeWaypoints_.at(plan.name);
        size_t at = 0;
        for (size_t i = 0; i < wps.size(); ++i)
            if (Distance(PointAt(plan.lane, wps[i]).p, p) < 1e-6) at = i;
        RouteStart start;
        start.route = plan.name;
        start.id = Id("start_" + plan.name);
        start.firstWaypoint = static_cast<int>((at + 1) % wps.size());
        for (const RoutePlan::Unwired& u : plan.unwired)
            start.needsBattery = start.needsBattery || u.to > u.from;
        routeStarts_.push_back(start);

        Json o = Obj("Start of route " + plan.name);
        o["id"] = start.id;
        o["position"] = At(p, kRootHeight);
        o["rotation"] = Yaw(YawOfVehicle(heading));
        // The marker: a post at the kerb with the route's plate, shown by the "Markers" setting.
        const std::string markerId = Id("startMarker_" + plan.name);
        Json marker = Obj("Route " + plan.name + " start marker");
        marker["id"] = markerId;
        marker["position"] = V3(-2.6, -kRootHeight, 0);  // the kerb is on the vehicle's right, its local -X
        Json post = Obj("Post");
        post["position"] = V3(0, 1.4, 0);
        AddComponent(post, MeshFilter(Cylinder(0.05, 2.8, 8)));
        AddComponent(post, Renderer(M("signalPole")));
        AddChild(marker, post);
        Json plate = Obj("Plate");
        plate["position"] = V3(0, 2.6, 0);
        AddComponent(plate, MeshFilter(BoxMesh(0.06, 0.5, 0.7)));
        AddComponent(plate, Renderer(M("arrow")));
        AddChild(marker, plate);
        AddChild(o, marker);
        markers.push_back(Ref(markerId));
        AddChild(root, o);
    }
    Json c;
    c["type"] = "Markers";
    c["markers"] = std::move(markers);
    AddComponent(root, std::move(c));
    return root;
}

// One line per route along its waypoints, a little above the road; only the line of the route of
// the vehicle under control is shown.
Json SceneWriter::RouteLines() {
    Json root = Obj("RouteLines");
    Json lines = Json::array();
    const Json lineMat = Mat("route line", Col(0.2, 0.75, 1), 0, Col(0.1, 0.45, 0.7));
    for (const RoutePlan& plan : net_.routes) {
        const std::string id = Id("routeLine_" + plan.name);
        Json o = Obj(plan.name);  // named like the route: the navigation shows the line by that name
        o["id"] = id;
        o["active"] = false;
        Json lr;
        lr["type"] = "LineRenderer";
        lr["materials"] = Json::array({lineMat});
        lr["castShadows"] = false;
        lr["loop"] = true;
        AddComponent(o, std::move(lr));
        Json waypoints = Json::array();
        const size_t n = routeWaypoints_.at(plan.name).size();
        for (size_t i = 0; i < n; ++i)
            waypoints.push_back(Ref(waypointIds_.at(plan.name) + "_" + std::to_string(i)));
        Json rl;
        rl["type"] = "RouteLine";
        rl["route"] = std::move(waypoints);
        rl["lineWidth"] = 0.6;
        rl["height"] = 0.08;
        AddComponent(o, std::move(rl));
        lines.push_back(Ref(id));
        AddChild(root, o);
    }
    Json nav;
    nav["type"] = "NavigationLines";
    nav["line"] = std::move(lines);
    AddComponent(root, std::move(nav));
    return root;
}

// The spawner and route windows: every model the map's vehicles use, spawned at the spawn place;
// every route with its start.
Json SceneWriter::MapWindows() {
    Json o;
    o["template"] = "MapWindows";
    o["id"] = Id("mapWindows");
    Json models = Json::array();
    std::set<std::string> seen;
    for (const VehicleDesc& v : city_.vehicles) {
        std::string model = Model(v);
        if (!seen.insert(model).second) continue;
        Json m;
        m["trollName"] = model;
        m["trollTemplate"] = model;
        models.push_back(std::move(m));
    }
    Json& spawner = o["overrides"]["spawnerWindow"]["components"]["SpawnerRemover"];
    spawner["trolleybusProperties"] = std::move(models);
    spawner["spawnZone"] = Ref("spawnZone");
    spawner["spawnerTrigger"] = Ref("spawnTrigger");
    Json routes = Json::array();
    for (const RouteStart& s : routeStarts_) {
        Json r;
        r["routeDecscription"] = "описаниемаршрута" + s.route;
        r["route"] = Ref(RouteId(s.route));
        r["needAX"] = s.needsBattery;
        r["swartWP"] = s.firstWaypoint;
        r["startPosition"] = Ref(s.id);
        routes.push_back(std::move(r));
    }
    Json& menu = o["overrides"]["routesWindow"]["components"]["RoutesMenu"];
    menu["routeProperties"] = std::move(routes);
    menu["switcher"] = Ref("spawnZone");
    return o;
}

std::string SceneWriter::RouteId(const std::string& route) const {
    for (const RoutePlan& plan : net_.routes)
        if (plan.name == route) return plan.id;
    return {};
}

}  // namespace mapbuilder::writer
