// Tram lines: their tracks (waypoint chains for the bogies), rails and beds, centre poles with the
// tram wires, signals where a line crosses a street that asks for them, the crossing pieces where
// tram and trolleybus wires meet, and the trams. Nothing of a line collides: only the tram hulls
// and the red-signal boxes are there for the rays.
#include "tools/mapbuilder/scene_writer.h"

namespace mapbuilder::writer {

namespace {

// Builds the scene objects of each tram line from one centre path, which is offset to both sides
// and reversed on one of them to give two tracks running opposite ways. Trams drives the work: it
// finds the street crossings first, because both the signals and the starting places of the trams
// depend on them, then adds waypoints, rails, beds, wires, lights and trams under one object per
// line. The tram wires come back from TramWiresObject as point lists and are cut against the
// trolleybus wires of sections_, so those sections must exist by then. A description that cannot
// be built ends in a BuildError, while a missing tram template only leaves a note. The roadway and
// gap tests help keep poles, beds and other long objects out of each other's way.
constexpr double kGauge = 1.524;
// Used with half the track gap to get how far the trams sweep to each side of the line's centre.
constexpr double kTramHalfWidth = 1.3;
constexpr double kBogieGap = 7.9;        // the tram model's bogie centres
constexpr double kClearOfCrossing = 45;  // trams start this far from any street crossing

// The path's points every `step` metres or closer, each with its segment's direction.
Path Densify(const Path& p, double step) {
    // Points inserted on long segments let callers test the path piece by piece, for example
    // against OnRoadway.
    std::vector<Vec2> pts = WirePoints(p, step);
    Path out;
    for (size_t i = 0; i < pts.size(); ++i) {
        // The last point has no segment ahead of it, so it takes the direction of the one behind.
        Vec2 t = i + 1 < pts.size() ? pts[i + 1] - pts[i] : pts[i] - pts[i - 1];
        // The curve radius is not carried over but set to 0, so a caller that must tell curves
        // from straights has to look the point up on the original path, as TramWiresObject does.
        out.push_back({pts[i], t.Normalized(), 0});
    }
    return out;
}

// Arc length along a polyline to its point nearest to q.
double ArcOf(const Path& p, Vec2 q) {
    // Projects q on each segment and keeps the closest hit. For the polyline (0,0), (10,0),
    // (10,10) and q = (12,4), the first segment gives distance 4.47 at arc 10, the second gives
    // distance 2 at arc 10 + 0.4 * 10 = 14, so the result is 14.
    double best = 1e18, at = 0, acc = 0;
    for (size_t i = 1; i < p.size(); ++i) {
        Vec2 a = p[i - 1].p, b = p[i].p;
        double l = Distance(a, b);
        // The clamp keeps the foot of the perpendicular on the segment, and a segment of no length
        // counts as its start point instead of dividing by zero.
        double u = l > 0 ? std::clamp(Dot(q - a, b - a) / (l * l), 0.0, 1.0) : 0;
        double d = Distance(q, a + (b - a) * u);
        // The strict comparison means that of two equally near places the earlier one along the
        // path wins.
        if (d < best) best = d, at = acc + u * l;
        acc += l;
    }
    return at;
}

}  // namespace

// True when p is closer than `clearance` to a street's carriageway or to a junction's area.
// Streets are tested as bands round their centre line and junctions as circles, since the bands
// alone need not cover the widened middle of a junction.
bool SceneWriter::OnRoadway(Vec2 p, double clearance) const {
    for (size_t e = 0; e < net_.edges.size(); ++e) {
        const EdgeGeo& g = net_.edges[e];
        // The wider half is used for both sides, so a lopsided street is kept clear generously on
        // its narrow side. With halves of 3.5 and 7 m and a clearance of 1 m, anything within 8.5
        // m of the centre line counts.
        if (PathDistance(g.centre, p) < std::max(g.halfLeft, g.halfRight) + 0.5 + clearance) return true;
    }
    // The nodes of net_ and city_ share their indices. A node with a single street has no junction
    // area, so only its street's band counts there.
    for (size_t n = 0; n < net_.nodes.size(); ++n)
        if (net_.nodes[n].edges.size() >= 2 &&
            Distance(p, city_.nodes[n].at) < net_.nodes[n].setback + clearance)
            return true;
    return false;
}

// Returns the parts of the segment a-b that remain once a window round each tram line is cut out,
// in order from a to b. It starts with the whole length as one interval and lets each crossing
// split or shorten what is left, so several lines may cut the same segment.
std::vector<std::pair<Vec2, Vec2>> SceneWriter::TramCrossingGaps(Vec2 a, Vec2 b) const {
    const double len = Distance(a, b);
    std::vector<std::pair<double, double>> keep = {{0, len}};
    // A segment of no length has no direction to divide out, and nothing of it is worth keeping.
    if (len <= 0) return {};
    const Vec2 dir = (b - a) * (1 / len);
    for (const TramLineDesc& line : city_.trams) {
        const Path centre = TramCentreLine(line, city_.file);
        for (size_t i = 1; i < centre.size(); ++i) {
            Vec2 at;
            if (!SegmentsCross(centre[i - 1].p, centre[i].p, a, b, &at)) continue;
            // Clear of both tracks and of a tram's corners where the line crosses at a slant.
            const double sinA = std::max(0.3, std::fabs(Cross(dir, centre[i].t)));
            // With a 3 m gap a square crossing gives 1.5 + 1.3 + 8 = 10.8 m to each side, and one
            // at 30 degrees gives 2.8 / 0.5 + 8 = 13.6 m.
            const double half = (line.gap / 2 + kTramHalfWidth) / sinA + 8;
            const double u = Dot(at - a, dir);
            std::vector<std::pair<double, double>> next;
            // An interval can leave a piece on either side of the window. From 0..100 with u = 40
            // and half = 10.8 come 0..29.2 and 50.8..100; an interval wholly outside the window
            // passes through unchanged, and one wholly inside it vanishes.
            for (auto [k0, k1] : keep) {
                if (u - half > k0) next.push_back({k0, std::min(k1, u - half)});
                if (u + half < k1) next.push_back({std::max(k0, u + half), k1});
            }
            keep = std::move(next);
        }
    }
    std::vector<std::pair<Vec2, Vec2>> out;
    // Slivers of half a metre or less are dropped.
    for (auto [k0, k1] : keep)
        if (k1 - k0 > 0.5) out.push_back({a + dir * k0, a + dir * k1});
    return out;
}

// Tests each segment of the line against each segment of each street, so a street crossed twice
// yields two entries. The signal pointers in the result point into line.signals, so the line
// description must outlive them.
std::vector<SceneWriter::TramCrossing> SceneWriter::TramCrossings(const TramLineDesc& line,
                                                                  const Path& centre) const {
    std::vector<TramCrossing> out;
    for (size_t e = 0; e < net_.edges.size(); ++e) {
        const Path& c = net_.edges[e].centre;
        for (size_t i = 1; i < centre.size(); ++i)
            for (size_t j = 1; j < c.size(); ++j) {
                Vec2 at;
                if (!SegmentsCross(centre[i - 1].p, centre[i].p, c[j - 1].p, c[j].p, &at)) continue;
                const EdgeDesc& d = city_.edges[e];
                // Both ends of the street are checked. With a setback of 12 m the crossing must
                // lie at least 27 m from the junction's node, measured straight.
                for (int node : {d.from, d.to})
                    if (Distance(at, city_.nodes[static_cast<size_t>(node)].at) <
                        net_.nodes[static_cast<size_t>(node)].setback + 15)
                        throw BuildError(city_.file + ": " + line.where + ": the line crosses " + d.street +
                                         " inside the junction " + city_.NodeName(node) +
                                         "; let it cross between junctions");
                TramCrossing x;
                x.edge = static_cast<int>(e);
                x.at = at;
                x.alongLine = ArcOf(centre, at);
                // Measured in the street's own direction from its first node; TramCrossingLights
                // converts it for the opposite lanes.
                x.alongStreet = ArcOf(c, at);
                x.lineDir = (centre[i].p - centre[i - 1].p).Normalized();
                // Signals are matched by street name, so one signal serves all crossings of that
                // street. If two name the same street the later one wins, and the earlier then
                // fails the check below.
                for (const TramSignalDesc& s : line.signals)
                    if (s.street == d.street) x.signal = &s;
                out.push_back(x);
            }
    }
    for (const TramSignalDesc& s : line.signals) {
        // A signal that no crossing took up is an error in the description, so it stops the build
        // instead of being dropped silently.
        bool found = false;
        for (const TramCrossing& x : out) found = found || x.signal == &s;
        if (!found) throw BuildError(city_.file + ": " + s.where + ": the line does not cross " + s.street);
    }
    return out;
}

// A tram signal: a head of the traffic lights' kind on a short mast beside the track, facing the
// trams that come.
Json SceneWriter::TramSignalHead(const std::string& label, const std::string& gid, Vec2 at, Vec2 facing) {
    // Both `at` and `facing` are in the crossing object's frame, because the caller has already
    // subtracted its base point.
    Json pole = Obj(label + " signal");
    pole["position"] = At(at, 0);
    pole["rotation"] = Yaw(YawAlong(facing));
    Json mast = Obj("Mast");
    // The mast is 3.4 m tall and placed by its middle, so its foot is at 0 and its top at 3.4,
    // just under the head at 3.6.
    mast["position"] = V3(0, 1.7, 0);
    AddComponent(mast, MeshFilter(Cylinder(0.09, 3.4, 8)));
    AddComponent(mast, Renderer(M("signalPole")));
    AddChild(pole, mast);
    Json head = SignalHead("Head", gid, 1.0);
    head["position"] = V3(0, 3.6, 0.1);
    AddChild(pole, head);
    return pole;
}

// A stop box for an approach, switched with a lamp group: "RedLight" across a street's lanes for the
// trolleybuses, "Trolleybus" (with no vehicle behind it) across a track for the trams.
Json SceneWriter::TramStopBox(const std::string& id, const std::string& name, const char* tag, Vec2 at,
                              Vec2 along, double width) {
    Json o;
    o["id"] = id;
    o["name"] = name;
    o["tag"] = tag;
    o["position"] = V3(at, 1.2);
    o["rotation"] = Yaw(YawAlong(along));
    AddComponent(o, Trigger(width, 2.0, 0.5));
    // The id is made by adding a suffix to a group id that came from Id(), so it has to be entered
    // here by hand to count as taken.
    ids_.insert(id);
    return o;
}

// Builds one TrafficLight with the street as direction X and the tracks as direction Z. Lamps and
// stop boxes are collected by id into red and green lists for each direction, while a single
// yellow list serves both. The crossing must have a signal, since its times are read through the
// pointer without a test; Trams calls this only for such crossings.
Json SceneWriter::TramCrossingLights(const TramCrossing& x, const std::vector<Path>& tracks, double gap,
                                     int index, const std::string& lineName) {
    const int e = x.edge;
    const EdgeGeo& g = net_.edges[static_cast<size_t>(e)];
    const EdgeDesc& d = city_.edges[static_cast<size_t>(e)];
    const std::string label = lineName + " crossing " + d.street;
    Json tl = Obj(label + " traffic lights");
    // The crossing's object stands where the line's centre meets the street's; its parts are placed
    // relative to it.
    const Vec2 base = x.at;
    tl["position"] = At(base, 0);
    Json red[2] = {Json::array(), Json::array()}, green[2] = {Json::array(), Json::array()},
         yellow = Json::array();
    enum { kX, kZ };
    // Direction X: the street's approaches, stopping short of the trams' sweep.
    int a = 0;
    for (bool fwd : {true, false}) {
        Run r{e, fwd};
        const int lanes = net_.LanesOf(r);
        // A one-way street has no lanes in one direction. Skipping before `a` is counted up keeps
        // the approach numbers running from 0 without holes.
        if (lanes == 0) continue;
        Path c = fwd ? g.centre : Reversed(g.centre);
        // Arc length on the reversed path counts from the other end: 60 m along a street of 200 m
        // becomes 140 m.
        const double s = fwd ? x.alongStreet : PathLength(g.centre) - x.alongStreet;
        // The track's half width across the street, measured along it (the line may cross at a slant).
        const double sinA = std::max(0.3, std::fabs(Cross(PointAt(c, s).t, x.lineDir)));
        // With a 3 m gap the stop lies 2.8 + 2.5 = 5.3 m before the line's centre at a square
        // crossing, and 5.6 + 2.5 = 8.1 m at 30 degrees.
        const double d0 = (gap / 2 + kTramHalfWidth) / sinA + 2.5;
        Sample stop = PointAt(c, s - d0);
        Vec2 right = stop.t.Right();
        // Offsets grow to the right and lane 0 is the outermost, so these are the left and right
        // edges of this direction's lanes. Two lanes of 3.5 m at offsets 5.25 and 1.75 give 0 to
        // 7: the box is centred at 3.5 and is 6.8 m wide.
        const double from = net_.LaneOffset(r, lanes - 1) - city_.laneWidth / 2;
        const double to = net_.LaneOffset(r, 0) + city_.laneWidth / 2;
        const double kerb = (fwd ? g.halfRight : g.halfLeft) + 0.5;
        const std::string al = label + " approach " + net_.Heading(r);
        const std::string gid = Id("tramx" + std::to_string(index) + "_" + std::to_string(a++));
        const Vec2 mid = stop.p + right * ((from + to) / 2) - base;
        // The red and the yellow stop share one place but are separate objects, because each is
        // switched with its own lamp list.
        AddChild(tl, TramStopBox(gid + "_stop", al + " red stop", "RedLight", mid, stop.t, to - from - 0.2));
        AddChild(tl,
                 TramStopBox(gid + "_ystop", al + " yellow stop", "RedLight", mid, stop.t, to - from - 0.2));
        AddChild(tl, Box(al + " stop line", mid, 0.03, YawAlong(stop.t), to - from - 0.2, 0.01, 0.4,
                         M("marking"), false));
        // The street's heads are those of its junctions: on a mast at the kerb and over the lanes.
        AddChild(tl, SignalMast(al, gid, stop.p + right * (kerb + 0.8) - base - stop.t * 1.5,
                                mid - stop.t * 1.5, stop.t));
        // Both the kerb head and the overhead one must be listed, or one of them would not change
        // with the other.
        for (const std::string& head : {gid, gid + "_oh"}) {
            red[kX].push_back(Ref(head + "_red"));
            green[kX].push_back(Ref(head + "_green"));
            yellow.push_back(Ref(head + "_yellow"));
        }
        red[kX].push_back(Ref(gid + "_stop"));
        yellow.push_back(Ref(gid + "_ystop"));
    }
    // Direction Z: the tracks, each stopping its trams clear of the street's edge.
    const double roadHalf = std::max(g.halfLeft, g.halfRight);
    for (size_t t = 0; t < tracks.size(); ++t) {
        const Path& track = tracks[t];
        // The track runs beside the centre line, so its own arc length at the crossing is found
        // from its point nearest to the crossing.
        const double s = ArcOf(track, x.at);
        const double sinA =
            std::max(0.3, std::fabs(Cross(PointAt(track, s).t, PointAt(g.centre, x.alongStreet).t)));
        // The distance from the street's centre is stretched by the slant: for a road half of 7 m
        // it is 10 m at a square crossing and 20 m at 30 degrees.
        Sample stop = PointAt(track, s - (roadHalf + 3.0) / sinA);
        const std::string al = label + " track " + std::to_string(t + 1);
        const std::string gid = Id("tramx" + std::to_string(index) + "_t" + std::to_string(t));
        // A width of 3 m spans one tram, which is taken as 2.6 m wide.
        AddChild(tl, TramStopBox(gid + "_stop", al + " red stop", "Trolleybus", stop.p - base, stop.t, 3.0));
        AddChild(tl,
                 TramStopBox(gid + "_ystop", al + " yellow stop", "Trolleybus", stop.p - base, stop.t, 3.0));
        // The head stands outside the track pair, on the tram driver's right.
        AddChild(tl, TramSignalHead(al, gid, stop.p + stop.t.Right() * 2.4 - base, -stop.t));
        red[kZ].push_back(Ref(gid + "_red"));
        red[kZ].push_back(Ref(gid + "_stop"));
        green[kZ].push_back(Ref(gid + "_green"));
        yellow.push_back(Ref(gid + "_yellow"));
        yellow.push_back(Ref(gid + "_ystop"));
    }
    Json c;
    c["type"] = "TrafficLight";
    c["redLightX"] = red[kX];
    c["greenLightX"] = green[kX];
    c["redLightZ"] = red[kZ];
    c["greenLightZ"] = green[kZ];
    c["yellowLight"] = yellow;
    c["XTime"] = Mm(x.signal->xTime);
    c["ZTime"] = Mm(x.signal->zTime);
    c["bufferTime"] = Mm(x.signal->bufferTime);
    AddComponent(tl, c);
    ++result_.stats.lights;
    return tl;
}

// Places the poles, hangs a left and a right wire point on each, and hands the two wires back as
// point lists through `wires`, replacing whatever was in it. The lists follow the poles exactly,
// so crossings computed from them match the wires that are drawn.
Json SceneWriter::TramWiresObject(const TramLineDesc& line, const Path& centre, int li,
                                  std::vector<std::vector<Vec2>>* wires) {
    Json root = Obj(line.name + " overhead line");
    Json w;
    w["type"] = "TramWires";
    w["wireColor"] = Col(0.14, 0.11, 0.09);
    w["lineWidth"] = 0.025;
    AddComponent(root, w);
    const double h = city_.wireHeight;
    // Poles between the tracks every 30 m on straight stretches, closer in curves (the wires run
    // straight from pole to pole), none on a street.
    std::vector<Sample> at;
    const Path dense = Densify(centre, 2.5);
    // The huge start value gives the first point that is off the streets a pole at once.
    double since = 1e9;
    // The last point is left out because on a closed line it is the first one again and would get
    // a second pole.
    for (size_t i = 0; i + 1 < dense.size(); ++i) {
        const Sample& s = dense[i];
        // The radius is read from the centre path, since the dense copy holds 0 everywhere.
        const bool curve = std::fabs(PointAt(centre, ArcOf(centre, s.p)).radius) > 0;
        since += i > 0 ? Distance(dense[i - 1].p, s.p) : 0;
        // The distance keeps growing across a street, so a pole that was due on the roadway is put
        // up at the first clear point behind it.
        if (since < (curve ? 7.5 : 30) || OnRoadway(s.p, 1.0)) continue;
        at.push_back(s);
        since = 0;
    }
    wires->assign(2, {});
    // Adds one wire support and appends its points to both lists. With `drawn` false there is no
    // pole or bracket, only the wire points, which lets the closing support coincide with the
    // first pole.
    auto support = [&](const Sample& s, int k, bool drawn) {
        const std::string id = Id("tram" + std::to_string(li) + "_pole" + std::to_string(k));
        Json o;
        o["id"] = id;
        o["name"] = line.name + " pole " + std::to_string(k + 1);
        o["position"] = At(s.p, 0);
        o["rotation"] = Yaw(YawAlong(s.t));
        if (drawn) {
            Json pole = Obj("Pole");
            // The pole reaches 0.6 m above the wires and is placed by its middle: wires at 5.5 m
            // give a 6.1 m pole centred at 3.05.
            pole["position"] = V3(0, (h + 0.6) / 2, 0);
            AddComponent(pole, MeshFilter(Cylinder(0.12, h + 0.6, 8)));
            AddComponent(pole, Renderer(tramMat_.at("pole")));
            AddChild(o, pole);
            AddChild(o, Box("Bracket", {0, 0}, h + 0.3, 0, line.gap + 0.4, 0.08, 0.08, tramMat_.at("pole"),
                            false));
        }
        Json l, r;
        l["id"] = id + "_l";
        l["name"] = "LeftWire";
        l["position"] = V3(-line.gap / 2, h, 0);
        r["id"] = id + "_r";
        r["name"] = "RightWire";
        r["position"] = V3(line.gap / 2, h, 0);
        // These ids are built by suffix and not by Id(), so they are registered here.
        ids_.insert(id + "_l");
        ids_.insert(id + "_r");
        AddChild(o, l);
        AddChild(o, r);
        Json c;
        c["type"] = "TramOpora";
        c["LeftWire"] = Ref(id + "_l");
        c["RightWire"] = Ref(id + "_r");
        AddComponent(o, c);
        (*wires)[0].push_back(s.p + s.t.Right() * (line.gap / 2));
        (*wires)[1].push_back(s.p - s.t.Right() * (line.gap / 2));
        return o;
    };
    for (size_t k = 0; k < at.size(); ++k) AddChild(root, support(at[k], static_cast<int>(k), true));
    // The wires are drawn open from the first pole to the last: the line closes on the first again.
    if (!at.empty()) AddChild(root, support(at.front(), static_cast<int>(at.size()), false));
    return root;
}

Json SceneWriter::Trams() {
    Json root = Obj("Tram lines");
    if (city_.trams.empty()) return root;
    // The materials must be filled in before any line is built, because the later lookups use
    // at(), which throws on a missing key.
    tramMat_["rail"] = Mat("rail", Col(0.52, 0.5, 0.48), 0.7);
    tramMat_["bed"] = Mat("track bed", season_.bare ? Col(0.78, 0.78, 0.8) : Col(0.36, 0.33, 0.3), 0.05);
    tramMat_["pole"] = Mat("tram pole", Col(0.3, 0.34, 0.3), 0.3);
    for (size_t li = 0; li < city_.trams.size(); ++li) {
        const TramLineDesc& line = city_.trams[li];
        const Path centre = TramCentreLine(line, city_.file);
        const std::vector<Path> tracks = {Offset(centre, line.gap / 2),
                                          Reversed(Offset(centre, -line.gap / 2))};
        const std::vector<TramCrossing> crossings = TramCrossings(line, centre);
        Json lineObj = Obj(line.name);
        // Tracks: the bogies walk their waypoints (every 10 m on straight stretches, 2.5 m in curves).
        std::vector<std::string> trackIds;
        // The arc length of each waypoint, by track and in waypoint order; the trams use it
        // further down to pick their first targets.
        std::vector<std::vector<double>> wpAt(tracks.size());
        for (size_t t = 0; t < tracks.size(); ++t) {
            std::vector<Vec2> pts = WirePoints(tracks[t], 10);
            // On a closed track the last point repeats the first, and keeping it would give the
            // bogies two waypoints on one spot.
            if (pts.size() > 1 && Distance(pts.front(), pts.back()) < 0.5) pts.pop_back();
            const std::string id = Id("tram" + std::to_string(li) + "_track" + std::to_string(t + 1));
            trackIds.push_back(id);
            Json tr;
            tr["id"] = id;
            tr["name"] = line.name + " track " + std::to_string(t + 1);
            Json wc;
            wc["type"] = "WaypointContainer";
            AddComponent(tr, wc);
            double acc = 0;
            for (size_t i = 0; i < pts.size(); ++i) {
                if (i > 0) acc += Distance(pts[i - 1], pts[i]);
                wpAt[t].push_back(acc);
                Json wp = Obj("Waypoint " + std::to_string(i));
                wp["position"] = At(pts[i], 0);
                Json c;
                c["type"] = "Waypoint";
                AddComponent(wp, c);
                AddChild(tr, wp);
            }
            AddChild(lineObj, tr);
        }
        // Rails on everything, the bed only off the streets; drawn, never collided with.
        Json permanentWay = Obj(line.name + " rails");
        for (size_t t = 0; t < tracks.size(); ++t) {
            // Each rail is the track's path shifted by half the gauge, 0.762 m to either side.
            for (double side : {-kGauge / 2, kGauge / 2})
                AddChild(permanentWay, [&] {
                    Json o = Obj("Rail");
                    AddComponent(o, MeshFilter(RibbonOn(Offset(tracks[t], side), 0.035, 0.07)));
                    AddComponent(o, Renderer(tramMat_.at("rail"), false));
                    return o;
                }());
            // Points at most 2 m apart keep the bed's ends close to the street's edge, since a
            // whole point is either in or out.
            const Path dense = Densify(tracks[t], 2.0);
            Path piece;
            // Closes the current stretch of bed. A single point cannot form a ribbon, so shorter
            // stretches are thrown away.
            auto flush = [&] {
                if (piece.size() >= 2) {
                    Json o = Obj("Track bed");
                    AddComponent(o, MeshFilter(RibbonOn(piece, 0.012, 2.8)));
                    AddComponent(o, Renderer(tramMat_.at("bed"), false));
                    AddChild(permanentWay, o);
                }
                piece.clear();
            };
            for (const Sample& s : dense) {
                if (OnRoadway(s.p, 0.3)) {
                    flush();
                } else {
                    piece.push_back(s);
                }
            }
            // The stretch still open at the end of the track has no street after it to close it.
            flush();
        }
        MarkStill(permanentWay);
        AddChild(lineObj, permanentWay);
        // The overhead line and its crossings with the trolleybus wires.
        std::vector<std::vector<Vec2>> tramWires;
        AddChild(lineObj, TramWiresObject(line, centre, static_cast<int>(li), &tramWires));
        Json crossingPieces = Obj(line.name + " wire crossings");
        int pieces = 0;
        // Two tram wires against the two wires of a trolleybus lane make four pieces where a line
        // crosses one lane once.
        for (const std::vector<Vec2>& tw : tramWires)
            for (const Section& s : sections_)
                for (double off : {-city_.wireGap / 2, city_.wireGap / 2}) {
                    std::vector<Vec2> bw = WirePoints(Offset(s.lane, off), 10);
                    for (size_t i = 1; i < tw.size(); ++i)
                        for (size_t j = 1; j < bw.size(); ++j) {
                            Vec2 at;
                            if (!SegmentsCross(tw[i - 1], tw[i], bw[j - 1], bw[j], &at)) continue;
                            // The sum of two unit directions points along the middle of the angle
                            // between them, so the piece is turned evenly between both wires.
                            Vec2 dir = (tw[i] - tw[i - 1]).Normalized() + (bw[j] - bw[j - 1]).Normalized();
                            AddChild(crossingPieces,
                                     Box(line.name + " wire crossing " + std::to_string(++pieces), at,
                                         city_.wireHeight + H(at) + 0.06, YawAlong(dir), 0.5, 0.06, 0.5,
                                         M("crossing"), false));
                            ++result_.stats.crossings;
                        }
                }
        MarkStill(crossingPieces);
        AddChild(lineObj, crossingPieces);
        // Signals where the line crosses a street that asks for them.
        int k = 0;
        // Each line has a block of 100 numbers for its signalled crossings: the third one of the
        // line with index 2 is 202. Crossings without a signal use none up.
        for (const TramCrossing& x : crossings)
            if (x.signal)
                AddChild(lineObj, TramCrossingLights(x, tracks, line.gap, static_cast<int>(li * 100) + k++,
                                                     line.name));
        // The trams, spread along each track, each on a straight stretch well clear of the streets.
        const bool haveModel =
            opt_.templatesDir.empty() ||
            std::filesystem::exists(std::filesystem::path(opt_.templatesDir) / (line.model + ".json"));
        if (!haveModel) {
            result_.notes.push_back(line.where + ": no template " + line.model +
                                    " yet, the line runs no trams");
        } else {
            int n = 0;
            for (size_t t = 0; t < tracks.size(); ++t) {
                const Path& track = tracks[t];
                const double len = PathLength(track);
                for (int q = 0; q < line.trams; ++q) {
                    // line.trams counts the trams per track, and the second track is shifted by
                    // half a spacing. On 1000 m tracks with two trams each, the first starts its
                    // search at 125 and 625 m, the second at 375 and 875 m.
                    double s = len * (q + 0.25 + 0.5 * static_cast<double>(t)) / line.trams;
                    bool placed = false;
                    // Moves on in 5 m steps, wrapping at the end, until a place fits or the whole
                    // track has been tried.
                    for (double tries = 0; tries < len && !placed; tries += 5) {
                        const double rear = std::fmod(s + tries, len);
                        // Both bogies must stand before the end of the path, as the arc lengths
                        // below do not wrap round.
                        if (rear + kBogieGap + 2 > len) continue;
                        bool ok = true;
                        // The track must be straight from 5 m behind the rear bogie to 8 m ahead
                        // of the front one: a rear bogie at 100 m needs 95 to 115.9 m free of
                        // curves.
                        for (double u = rear - 5; u <= rear + kBogieGap + 8 && ok; u += 1)
                            ok = PointAt(track, std::clamp(u, 0.0, len)).radius == 0;
                        // All street crossings count here, with or without a signal, and both
                        // bogies must be clear of them.
                        for (const TramCrossing& x : crossings)
                            ok = ok && Distance(PointAt(track, rear).p, x.at) > kClearOfCrossing &&
                                 Distance(PointAt(track, rear + kBogieGap).p, x.at) > kClearOfCrossing;
                        if (!ok) continue;
                        // The first waypoint more than 0.1 m ahead, so a bogie standing on a
                        // waypoint aims for the next one. With waypoints every 10 m, bogies at 100
                        // and 107.9 m both get index 11; past the last waypoint the loop starts
                        // again at 0.
                        auto nextWp = [&](double at) {
                            for (size_t i = 0; i < wpAt[t].size(); ++i)
                                if (wpAt[t][i] > at + 0.1) return static_cast<int>(i);
                            return 0;
                        };
                        // The tram's origin is put at the rear bogie and turned along the track
                        // there.
                        const Sample p = PointAt(track, rear);
                        const std::string name = line.name + " #" + std::to_string(++n);
                        Json o;
                        o["template"] = line.model;
                        o["id"] = Id("tram" + std::to_string(li) + "_" + std::to_string(n));
                        o["name"] = name;
                        o["_label"] = "track " + std::to_string(t + 1);
                        o["position"] = At(p.p, 0);
                        o["rotation"] = Yaw(YawAlong(p.t));
                        // The overrides are keyed by part name, so the template needs a body, a
                        // frontBogie and a rearBogie. All three must refer to the same track, or
                        // the tram and its bogies would follow different paths.
                        Json& ov = o["overrides"];
                        ov["body"]["name"] = name;
                        ov["body"]["components"]["Tram"]["currentRoute"] = Ref(trackIds[t]);
                        ov["frontBogie"]["components"]["Bogie"]["waypointContainer"] = Ref(trackIds[t]);
                        ov["frontBogie"]["components"]["Bogie"]["currentWaypointIndex"] =
                            nextWp(rear + kBogieGap);
                        ov["rearBogie"]["components"]["Bogie"]["waypointContainer"] = Ref(trackIds[t]);
                        ov["rearBogie"]["components"]["Bogie"]["currentWaypointIndex"] = nextWp(rear);
                        AddChild(lineObj, o);
                        placed = true;
                    }
                    if (!placed)
                        throw BuildError(city_.file + ": " + line.where + ": no straight place for a tram");
                }
            }
        }
        // Nothing else is built on the line's ground.
        for (size_t i = 1; i < centre.size(); ++i) {
            Vec2 a = centre[i - 1].p, b = centre[i].p;
            // Two equal points give no direction for the rectangle.
            if (Distance(a, b) < 1e-6) continue;
            // Half extents along and across the segment. A 20 m segment with a 3 m gap blocks 11.5
            // m to each end and 9.5 m to each side; the extra 1.5 m makes neighbouring rectangles
            // overlap at bends.
            blocked_.push_back(
                {(a + b) * 0.5, (b - a).Normalized(), Distance(a, b) / 2 + 1.5, line.gap / 2 + 8});
        }
        AddChild(root, lineObj);
    }
    return root;
}

}  // namespace mapbuilder::writer
