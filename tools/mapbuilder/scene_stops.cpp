// Stops with their waiting passengers, and the blinker markers around turns and stops.
#include "tools/mapbuilder/scene_writer.h"

namespace mapbuilder::writer {

// Distance from the centre of a run's lane to its right-hand kerb line.
double SceneWriter::KerbFromLane(Run run, int lane) const {
    const EdgeGeo& g = net_.edges[static_cast<size_t>(run.edge)];
    return (run.forward ? g.halfRight : g.halfLeft) + 0.5 - net_.LaneOffset(run, lane);
}

// A box-shaped marker across a lane at height 1.5 m, as the AI's bodies pass through it.
Json SceneWriter::LaneMarker(const std::string& name, Sample at) const {
    Json o = Obj(name);
    o["position"] = At(at.p, 1.5);
    o["rotation"] = Yaw(YawAlong(at.t));
    AddComponent(o, Trigger(city_.laneWidth - 0.4, 3.0, 2.0));
    return o;
}

Json SceneWriter::PassengerController() {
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
Json SceneWriter::PassengerFigure(const std::string& id, int n, Vec2 local, double yaw, int coatIndex,
                                  Rng& rng) {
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
Json SceneWriter::StopObject(const StopPlace& st, int index) {
    const StopDesc& d = city_.stops[static_cast<size_t>(st.desc)];
    Rng rng(city_.seed * 1000003ull + static_cast<std::uint64_t>(index) * 7919ull + 17);
    const double k = KerbFromLane(st.run, st.lane);
    std::string routes;
    for (const std::string& r : st.routes) routes += (routes.empty() ? "" : ", ") + r;
    std::string sid = Id("stop" + std::to_string(index));
    Json o = Obj(d.name + " stop (" + (st.routes.size() == 1 ? "route " : "routes ") + routes + ")");
    o["id"] = sid;
    o["position"] = At(st.at.p, 0);
    if (Mm(YawOfVehicle(st.at.t)) != 0) o["rotation"] = Yaw(YawOfVehicle(st.at.t));
    Json zone = Trigger(3.0, 3.0, kStopZoneLength);
    zone["center"] = V3(0, 1.5, -kStopZoneLength / 2);
    AddComponent(o, zone);
    Json c;
    c["type"] = "Stop";
    // A bus that halts with its front anywhere in the zone (a driver by hand brakes gently and may
    // come to rest near its far end) is still held: only one that drives on past it is let go.
    c["criticDistance"] = Mm(kStopZoneLength + 5);
    Json mr;
    mr["ref"] = sid + "_sign";
    mr["component"] = "MeshRenderer";
    c["meshRenderer"] = mr;
    c["red"] = M("markerRed");
    c["yellow"] = M("markerYellow");
    c["green"] = M("markerGreen");
    AddComponent(o, c);

    // The sign at the kerb ahead, where the driver looks: its plate shows the stop's state.
    constexpr double kPoleR = 0.05, kPlateW = 1.2;
    Json marker = Obj("Marker");
    marker["position"] = V3(-(k + 0.45), 0, -9);
    Json pole = Obj("Pole");
    pole["position"] = V3(0, 1.3, 0);
    AddComponent(pole, MeshFilter(Cylinder(kPoleR, 2.6, 8)));
    AddComponent(pole, Renderer(M("signalPole")));
    AddChild(marker, pole);
    Json sign = Box("Sign", {0, 0}, 2.65, 0, 0.5, 0.5, 0.06, M("markerGreen"), false);
    sign["id"] = sid + "_sign";
    ids_.insert(sid + "_sign");
    AddChild(marker, sign);
    // Under it, the stop's name and routes, read by the driver coming up and by the people waiting.
    // Its front faces the stop's local +Z, where the vehicles come from. It hangs beside the pole on
    // the pavement's side, so that the pole hides no writing on either face and nothing of it
    // reaches over the road.
    Json plate = SignPlate("Name plate", kPlateW, 0.6, {d.name, routes}, Col(0.97, 0.97, 0.94),
                           Col(0.08, 0.16, 0.42), 320, 160);
    plate["position"] = V3(-(kPoleR + 0.01 + (kPlateW + 0.04) / 2), 2.0, 0);
    AddChild(marker, plate);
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
    Json off = LaneMarker(d.name + " stop pull-out blinkers off", PointAt(lane, st.s + kStopZoneLength + 15));
    Json b;
    b["type"] = "BlinkerActivator";
    b["toDisable"] = true;
    AddComponent(off, b);
    pullOutMarkers_.push_back(std::move(off));
    return o;
}

Json SceneWriter::Stops() {
    Json root = Obj("Stops");
    for (size_t i = 0; i < net_.stops.size(); ++i)
        AddChild(root, StopObject(net_.stops[i], static_cast<int>(i)));
    result_.stats.stops = static_cast<int>(net_.stops.size());
    return root;
}

// Before every junction where a route turns, a marker on its lane switches the AI's blinker on
// for that side (by route name); past the junction another switches it off.
Json SceneWriter::BlinkerMarkers() {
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

}  // namespace mapbuilder::writer
