// Routes, depots and the vehicles placed on them.
#include <fstream>
#include <sstream>

#include "engine/core/json_parse.h"
#include "tools/mapbuilder/scene_writer.h"

namespace mapbuilder::writer {

double SceneWriter::WaypointStep(double radius) {
    if (radius == 0) return 15;
    return std::clamp(std::fabs(radius) * 0.2, 4.0, 15.0);
}

std::vector<double> SceneWriter::WaypointPlaces(const Path& lane) const {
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

namespace {
// A route's drivers look at a junction from this far before its entry, and leave it once their
// front is this far past its exit (the body of a long bus is then out of it too).
constexpr double kJunctionApproach = 60;
constexpr double kJunctionLeave = 16;

// The first waypoint at or after `arc` metres along a loop of `length` m.
int WaypointAtOrAfter(const std::vector<double>& places, double arc, double length) {
    arc = std::fmod(arc, length);
    if (arc < 0) arc += length;
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i] >= arc - 1e-6) return static_cast<int>(i);
    return 0;
}
}  // namespace

// Where a route passes the junctions that have ways: the way it takes and its waypoints there.
Json SceneWriter::JunctionPassages(const RoutePlan& plan, const std::vector<double>& places) const {
    Json out = Json::array();
    const double length = PathLength(plan.lane);
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        const int mv = plan.steps[i].movement;
        const int node = net_.movements[static_cast<size_t>(mv)].node;
        auto id = junctionIds_.find(node);
        if (id == junctionIds_.end()) continue;
        const std::vector<int> ways = JunctionMovements(node);
        auto way = std::find(ways.begin(), ways.end(), mv);
        if (way == ways.end()) continue;
        const double entry = plan.runStart[i] + PathLength(net_.RunLane(plan.steps[i].run));
        const double exit = entry + PathLength(net_.movements[static_cast<size_t>(mv)].lane);
        Json p;
        p["junction"] = Ref(id->second);
        p["way"] = static_cast<int>(way - ways.begin());
        p["from"] = WaypointAtOrAfter(places, entry - kJunctionApproach, length);
        p["to"] = WaypointAtOrAfter(places, exit + kJunctionLeave, length);
        out.push_back(std::move(p));
    }
    return out;
}

Json SceneWriter::Routes() {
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
        waypointIds_[plan.name] = prefix;
        for (size_t i = 0; i < places.size(); ++i) {
            Sample s = PointAt(plan.lane, places[i]);
            char name[32];
            std::snprintf(name, sizeof name, "WP%03zu", i);
            Json wp;
            wp["id"] = prefix + "_" + std::to_string(i);
            wp["name"] = name;
            wp["position"] = At(s.p, 0);
            Json c;
            c["type"] = "Waypoint";
            AddComponent(wp, c);
            refs.push_back(Ref(prefix + "_" + std::to_string(i)));
            AddChild(path, wp);
        }
        Json c;
        c["type"] = "Path";
        c["waypoints"] = std::move(refs);
        Json passages = JunctionPassages(plan, places);
        if (!passages.empty()) c["junctions"] = std::move(passages);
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

Json SceneWriter::Depots() {
    Json root = Obj("Depots");
    for (const DepotDesc& d : city_.depots) {
        Vec2 gate = city_.nodes[static_cast<size_t>(d.gate)].at;
        Vec2 h = d.heading;
        double across = (d.tracks + 1) * d.spacing + 12;
        double along = d.throat + d.length + 10;
        Vec2 centre = gate - h * (along / 2 + 5);
        Json o = Obj(d.name);
        Json apron = Obj(d.name + " yard");
        apron["position"] = At(centre, 0.015);
        apron["rotation"] = Yaw(YawAlong(h));
        Json plane = Prim("Plane");
        plane["size"] = V3(across, 1, along);
        AddComponent(apron, MeshFilter(plane));
        AddComponent(apron, Renderer(M("apron"), false));
        AddChild(o, apron);
        blocked_.push_back({centre, h, along / 2 + 6, across / 2 + 6});
        // The hall stands behind the tracks' far ends.
        Vec2 hallAt = gate - h * (d.throat + d.length + 22);
        Json hall = Box(d.name + " hall", hallAt, 6 + H(hallAt), YawAlong(h), across, 12, 30, M("hall"));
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
                pole["position"] = At(c + left * (side * sgn), 3.6);
                AddComponent(pole, MeshFilter(Cylinder(0.15, 7.2, 8)));
                AddComponent(pole, Renderer(M("support")));
                AddChild(portals, pole);
            }
            AddChild(portals, Box(base + " span", c, city_.wireHeight + H(c) + 0.35, YawAlong(h), 2 * side,
                                  0.03, 0.03, M("span"), false));
        }
        AddChild(o, portals);
        AddChild(root, o);
    }
    MarkStill(root);
    return root;
}

namespace {
// The cars of a train: their faces this far apart, the coupling half way; every template's root
// stands this far behind its front face.
constexpr double kTrainGap = 1.2;
constexpr double kFrontOfRoot = 1.3;
constexpr double kCouplerHeight = -0.45;  // below the root, at the tow points
}  // namespace

SceneWriter::TemplateFacts SceneWriter::FactsOf(const std::string& model) const {
    TemplateFacts f;
    if (opt_.templatesDir.empty()) return f;
    std::ifstream in(std::filesystem::path(opt_.templatesDir) / (model + ".json"));
    std::stringstream text;
    text << in.rdbuf();
    if (!in) throw BuildError(city_.file + ": template \"" + model + "\" cannot be read for a train");
    eng::Result<Json> parsed = eng::ParseJsonText<Json>(text.str(), /*comments=*/true);
    if (!parsed)
        throw BuildError(city_.file + ": template \"" + model +
                         "\" cannot be read for a train: " + parsed.error());
    const Json& doc = parsed.value();
    double rear = 0;
    for (const Json& c : doc.value("components", Json::array())) {
        const std::string type = c.value("type", "");
        if (type == "BoxCollider" && !c.value("isTrigger", false) && c.contains("center") &&
            c.contains("size"))
            rear = std::max(rear, c["center"][2].get<double>() + c["size"][2].get<double>() / 2);
        if (type == "Trolleybus") {
            if (c.contains("com")) f.com = c["com"];
            const Json move = c.value("trollMove", Json::object());
            f.axes = move.value("axes", Json::array());
            f.brakeTorque = move.value("brakeTorque", f.brakeTorque);
        }
    }
    if (rear > 0) f.rearFace = rear;
    return f;
}

Json SceneWriter::TrainCar(const std::string& leadId, const std::string& id, const std::string& label,
                           const std::string& model, Vec2 p, Vec2 heading, const Placed& zone) {
    const TemplateFacts own = FactsOf(model);
    // The car's own controller stands aside: the leading car drives it through the CME.
    Json tb{{"AI", false}, {"activeControl", false}, {"thisTrolleybusCanRunOnRoutes", false}};
    Json o = Instance(id, label, model, p, heading, zone, tb);
    o["overrides"][""]["components"]["BotBrake"] = Json{{"isTrailer", true}};
    Json axes = Json::array();
    for (Json axis : own.axes) {
        for (Json& w : axis["wheels"]) w["ref"] = id + "/" + w["ref"].get<std::string>();
        axes.push_back(axis);
    }
    Json cme{{"type", "CME"},
             {"trolleybus", Json{{"ref", leadId}, {"component", "Trolleybus"}}},
             {"axes", axes},
             {"trollAnchor", Ref(leadId + "_coupler")},
             {"com", own.com},
             {"brakeTorque", own.brakeTorque},
             {"audioSource", Json{{"ref", id + "/motorSound"}, {"component", "AudioSource"}}}};
    o["components"] = Json::array({cme});
    return o;
}

// The joint on the leading car of a train that holds the second car by its front, half way across
// the gap (on the leading car, so that the projection moves the car that follows).
Json SceneWriter::TrainJoint(const std::string& carId, const TemplateFacts& lead) const {
    return Json{{"type", "ConfigurableJoint"},
                {"connectedBody", Json{{"ref", carId}, {"component", "Rigidbody"}}},
                {"anchor", Json::array({0, kCouplerHeight, Mm(lead.rearFace + kTrainGap / 2)})},
                {"autoConfigureConnectedAnchor", false},
                {"connectedAnchor", Json::array({0, kCouplerHeight, -(kFrontOfRoot + kTrainGap / 2)})},
                {"xMotion", "Locked"},
                {"yMotion", "Locked"},
                {"zMotion", "Locked"},
                {"angularXMotion", "Limited"},
                {"angularYMotion", "Limited"},
                {"angularZMotion", "Limited"},
                {"lowAngularXLimit", Json{{"limit", -8}}},
                {"highAngularXLimit", Json{{"limit", 8}}},
                {"angularYLimit", Json{{"limit", 50}}},
                {"angularZLimit", Json{{"limit", 5}}},
                {"projectionMode", "PositionAndRotation"}};
}

// The point of the leading car of a train that the second car steers by.
static Json Coupler(const std::string& id, double rearFace) {
    Json c;
    c["id"] = id;
    c["name"] = "TrainCoupler";
    c["position"] = Json::array({0, kCouplerHeight, Mm(rearFace + kTrainGap / 2)});
    return c;
}

std::string SceneWriter::Model(const VehicleDesc& v) {
    if (opt_.templatesDir.empty()) return v.model;
    std::filesystem::path p = std::filesystem::path(opt_.templatesDir) / (v.model + ".json");
    if (std::filesystem::exists(p)) return v.model;
    std::string note = city_.file + ": " + v.where + ": no template \"" + v.model + "\" yet; using \"" +
                       city_.fallbackModel + "\"";
    if (std::find(result_.notes.begin(), result_.notes.end(), note) == result_.notes.end())
        result_.notes.push_back(note);
    return city_.fallbackModel;
}

// The object is named exactly after its model: the mileage statistic is "Probeg_" + that name.
// `label` keeps which vehicle of the description it is, as a note.
Json SceneWriter::Instance(const std::string& id, const std::string& label, const std::string& model, Vec2 p,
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
    o["position"] = V3(local.x, H(p) - H(zone.p), local.z);
    if (Mm(yaw) != 0) o["rotation"] = Yaw(yaw);
    Json ov;
    ov[""]["components"]["Trolleybus"] = std::move(trolleybus);
    o["overrides"] = std::move(ov);
    return o;
}

Json SceneWriter::Vehicles() {
    if (city_.depots.empty())
        throw BuildError(city_.file + ": depots: a map needs a depot with the spawn place");
    const DepotDesc& spawnDepot = city_.depots[0];
    auto slotPlace = [&](const DepotDesc& d, int track, int slot) {
        Vec2 front = d.fronts[static_cast<size_t>(track)];
        return Placed{front - d.heading * (10 + 22.0 * slot), d.heading, ""};
    };
    Placed zone = slotPlace(spawnDepot, spawnDepot.spawnTrack, 0);
    Json root = Obj("SpawnZone");
    root["id"] = "spawnZone";
    ids_.insert("spawnZone");
    root["position"] = At(zone.p, 1.0);
    if (Mm(YawOfVehicle(zone.heading)) != 0) root["rotation"] = Yaw(YawOfVehicle(zone.heading));

    std::vector<Placed> placed{{zone.p, zone.heading, "the spawn place"}};
    int controlled = 0, controlIndex = 0;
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
        TemplateFacts lead;
        double trainOffset = 0;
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
            if (v.broken) {
                // It waits for the tow truck: the route menu never sends it out.
                label += ", broken down";
                tb["thisTrolleybusCanRunOnRoutes"] = false;
            }
        } else {
            const RoutePlan* plan = nullptr;
            for (const RoutePlan& r : net_.routes)
                if (r.name == v.route) plan = &r;
            if (!plan) throw BuildError(city_.file + ": " + v.where + ": unknown route \"" + v.route + "\"");
            int k = seenOnRoute[v.route]++;
            double total = PathLength(plan->lane);
            double want = v.at ? *v.at : total * (k + 0.5) / perRoute[v.route];
            if (!v.train.empty()) {
                lead = FactsOf(model);
                trainOffset = lead.rearFace + kTrainGap + kFrontOfRoot;
            }
            if (!RoutePlace(*plan, want, placed, &p, &heading, trainOffset))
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
        if (v.control) {
            ++controlled;
            controlIndex = index - 1;
        }
        const std::string id = Id("bus" + std::to_string(index));
        Json instance = Instance(id, label, model, p, heading, zone, tb);
        if (!v.train.empty()) {
            instance["children"] = Json::array({Coupler(Id(id + "_coupler"), lead.rearFace)});
            instance["components"] = Json::array({TrainJoint(id + "_car2", lead)});
        }
        AddChild(root, std::move(instance));
        ++result_.stats.vehicles;
        if (!v.train.empty()) {
            const Vec2 rearAt = p - heading * trainOffset;
            for (const Placed& o : placed)
                if (o.where != v.where && Overlap(footprint(o.p, o.heading), footprint(rearAt, heading), 0.5))
                    throw BuildError(city_.file + ": " + v.where + ": its train car stands on " + o.where);
            placed.push_back({rearAt, heading, v.where + " train car"});
            AddChild(root,
                     TrainCar(id, Id(id + "_car2"), label + ", second car", v.train, rearAt, heading, zone));
            ++result_.stats.vehicles;
        }
    }
    if (controlled != 1)
        throw BuildError(city_.file + ": vehicles: exactly one vehicle has \"control\": true (found " +
                         std::to_string(controlled) + ")");
    placed_ = placed;
    spawnPlace_ = zone;
    // The switcher lists the vehicles below it and starts with the one the description hands to
    // the player.
    AddComponent(root, Json{{"type", "Switcher"}, {"currentTroll", controlIndex}});
    return root;
}

// A waypoint of the route at or after `want` metres with a straight, wired lane under the whole
// body and nobody within 25 m. The vehicle stands on the waypoint itself, so the AI's first target
// (the nearest waypoint) is already reached and it drives on to the next one.
bool SceneWriter::RoutePlace(const RoutePlan& plan, double want, const std::vector<Placed>& placed, Vec2* p,
                             Vec2* heading, double behind) {
    const std::vector<double>& wps = routeWaypoints_.at(plan.name);
    double total = PathLength(plan.lane);
    want = std::fmod(std::fmod(want, total) + total, total);
    size_t start = 0;
    while (start < wps.size() && wps[start] < want) ++start;
    for (size_t n = 0; n < wps.size(); ++n) {
        double s = wps[(start + n) % wps.size()];
        bool ok = s > 16 + behind && s < total - 4;
        for (const RoutePlan::Unwired& u : plan.unwired)
            ok = ok && !(s > u.from - 20 && s < u.to + 20) &&
                 !(s + total > u.from - 20 && s + total < u.to + 20);
        for (double q = s - 14 - behind; q <= s + 4 && ok; q += 1) ok = PointAt(plan.lane, q).radius == 0;
        // A vehicle stands level: none starts on a hill's slope.
        ok = ok && Level(plan.lane, s - 14 - behind, s + 4);
        Sample at = PointAt(plan.lane, s);
        for (const Placed& o : placed) ok = ok && Distance(o.p, at.p) >= 25;
        if (!ok) continue;
        *p = at.p;
        *heading = at.t;
        return true;
    }
    return false;
}

}  // namespace mapbuilder::writer
