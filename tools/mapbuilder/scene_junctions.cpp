// Junctions: their surfaces and traffic lights.
#include "tools/mapbuilder/scene_writer.h"

namespace mapbuilder::writer {

// Turns the road network's nodes into junction surfaces, right-of-way data and traffic lights,
// returned as Json trees. Junctions joins two road ends with a curved ribbon; with three or more
// it paves their convex hull and attaches the ways from JunctionRules, which pairs up
// JunctionMovements and asks GivesWay who waits. Lights builds stops, stop lines and masts for the
// approaches of a light and groups them for switching. Both rest on XStreet, so the right of way
// and the lamp groups split a junction's streets alike. An end from EndsAt is seen looking away
// from the node, so a road's right and left half widths swap at its far end.
std::vector<SceneWriter::EndAt> SceneWriter::EndsAt(int node) const {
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

// Takes the first light listed for the node, or null when it has none. The pointer leads into
// city_.lights, so it holds only while that vector is unchanged.
const LightDesc* SceneWriter::LightsAt(int node) const {
    for (const LightDesc& ld : city_.lights)
        if (ld.node == node) return &ld;
    return nullptr;
}

// The street whose approaches form the X group; approaches on other streets form the Z group. A
// name given in the description is returned unchecked, so Lights tests that it meets the node.
std::string SceneWriter::XStreet(const LightDesc& ld) const {
    if (!ld.xStreet.empty()) return ld.xStreet;
    // The street with the most approaches.
    std::vector<Run> approaches;
    for (int e : net_.nodes[static_cast<size_t>(ld.node)].edges) {
        // A run is forward when its edge ends at this node, so the run always heads into the
        // junction. Roads with no lanes that way, such as one-way streets leading out, don't
        // count.
        Run r{e, city_.edges[static_cast<size_t>(e)].to == ld.node};
        if (net_.LanesOf(r) > 0) approaches.push_back(r);
    }
    std::map<std::string, int> count;
    for (Run r : approaches) ++count[city_.edges[static_cast<size_t>(r.edge)].street];
    std::string xStreet;
    int best = 0;
    for (Run r : approaches) {
        const std::string& s = city_.edges[static_cast<size_t>(r.edge)].street;
        // The strict comparison lets the street listed first win a tie: approaches A, B, B, A
        // count two each, and A stays. With no approaches the result is empty.
        if (count[s] > best) {
            best = count[s];
            xStreet = s;
        }
    }
    return xStreet;
}

// Indices into net_.movements of the ways through the node that some route uses. A node with fewer
// than three road ends is no junction and gives an empty list. Lanes of a single point are
// dropped, as they have no segment to measure in LanesDistance.
std::vector<int> SceneWriter::JunctionMovements(int node) const {
    std::vector<int> out;
    if (EndsAt(node).size() < 3) return out;
    for (size_t i = 0; i < net_.movements.size(); ++i) {
        const Movement& m = net_.movements[i];
        if (m.node == node && !m.routes.empty() && m.lane.size() > 1) out.push_back(static_cast<int>(i));
    }
    return out;
}

namespace {
// Two ways conflict where their lane centres come nearer than a bus is wide, with a margin.
constexpr double kConflictGap = 3.0;

// Zero if the segments cross; otherwise the shortest distance must touch an end point, so four
// point-to-segment distances are enough. Segments on one line fail the crossing test, and their
// overlap is found by the end points.
double SegmentsDistance(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    auto side = [](Vec2 o, Vec2 p, Vec2 q) { return (p.x - o.x) * (q.z - o.z) - (p.z - o.z) * (q.x - o.x); };
    const double d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
    if (((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0))) return 0;
    return std::min({SegmentDistance(a, c, d), SegmentDistance(b, c, d), SegmentDistance(c, a, b),
                     SegmentDistance(d, a, b)});
}

// Compares all pairs of segments. A path of fewer than two points leaves the result infinite,
// which counts as no conflict.
double LanesDistance(const Path& p, const Path& q) {
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < p.size(); ++i)
        for (size_t k = 0; k + 1 < q.size(); ++k)
            best = std::min(best, SegmentsDistance(p[i].p, p[i + 1].p, q[k].p, q[k + 1].p));
    return best;
}

const char* TurnOf(const Movement& m) {
    const Vec2 in = m.lane.front().t, out = m.lane.back().t;
    // For unit headings this is the sine of the turn angle, positive to the right. The limit of
    // 0.5 is 30 degrees: a bend of 20 degrees gives 0.34 and stays "straight", a right angle gives
    // 1 and is "right".
    const double s = Dot(out, in.Right());
    return s > 0.5 ? "right" : (s < -0.5 ? "left" : "straight");
}
}  // namespace

// The rule of the road between two ways that conflict. At signals only the ways of one green give
// way to each other: a left turn to oncoming traffic. Without signals the side road gives way to the
// priority road where the map names one; between equals a left turn gives way to oncoming traffic
// and otherwise the vehicle coming from the right goes first.
bool SceneWriter::GivesWay(int node, int a, int b) const {
    const Movement& ma = net_.movements[static_cast<size_t>(a)];
    const Movement& mb = net_.movements[static_cast<size_t>(b)];
    const std::string& sa = city_.edges[static_cast<size_t>(ma.in.edge)].street;
    const std::string& sb = city_.edges[static_cast<size_t>(mb.in.edge)].street;
    if (const LightDesc* ld = LightsAt(node)) {
        const std::string x = XStreet(*ld);
        if ((sa == x) != (sb == x)) return false;  // the signals keep them apart
    } else if (const std::string& p = city_.nodes[static_cast<size_t>(node)].priority; !p.empty()) {
        // Only a pair with one way on the priority street is settled here. Two ways both on it, or
        // both off it, are equals and go on to the rules below.
        if ((sa == p) != (sb == p)) return sb == p;
    }
    const Vec2 ha = ma.lane.front().t, hb = mb.lane.front().t;
    const bool leftA = std::string(TurnOf(ma)) == "left", leftB = std::string(TurnOf(mb)) == "left";
    // Below -0.5 the entry headings are more than 120 degrees apart.
    if (Dot(ha, hb) < -0.5) {
        // Oncoming: the left turn waits; of two left turns whose paths cross, the one listed later.
        if (leftA != leftB) return leftA;
        // Comparing the indices makes exactly one of two left turns wait, so they never wait for
        // each other. If neither turns left, neither gives way.
        return leftA && a > b;
    }
    // With a heading north and b heading west, b's heading against a's right (east) gives -1, so a
    // waits. With the roles swapped the product is +1, so b doesn't wait for a.
    return Dot(hb, ha.Right()) < -0.5;  // b comes from a's right
}

// Builds the "Junction" component: the ways through the node and, for each, which others it
// conflicts with and which it yields to. Throws BuildError on a priority street that can't apply.
Json SceneWriter::JunctionRules(int node) {
    const std::vector<int> moves = JunctionMovements(node);
    const std::string& nodeName = city_.NodeName(node);
    const LightDesc* lights = LightsAt(node);
    if (const std::string& p = city_.nodes[static_cast<size_t>(node)].priority; !p.empty()) {
        const std::string where = city_.file + ": nodes." + nodeName + ": \"priority\"";
        if (lights)
            throw BuildError(where + ": the junction has traffic lights, which give the right of way");
        // A misspelt street would match no way in GivesWay and the priority would silently have no
        // effect, so the name must belong to a road end here.
        bool meets = false;
        for (const EndAt& e : EndsAt(node))
            meets = meets || city_.edges[static_cast<size_t>(e.edge)].street == p;
        if (!meets) throw BuildError(where + ": no street " + p + " meets at this node");
    }
    Json ways = Json::array();
    for (size_t i = 0; i < moves.size(); ++i) {
        const Movement& m = net_.movements[static_cast<size_t>(moves[i])];
        Json w;
        w["name"] = net_.RunName(m.in) + " to " + net_.RunName(m.out);
        w["turn"] = TurnOf(m);
        w["entry"] = V3(m.lane.front().p, 0);
        w["entryHeading"] = V3(m.lane.front().t, 0);
        w["exit"] = V3(m.lane.back().p, 0);
        w["exitHeading"] = V3(m.lane.back().t, 0);
        Json conflicts = Json::array(), yields = Json::array();
        // Conflicts and yields are written as k, the position in "ways", while GivesWay needs the
        // movement index moves[k]. The numbers hold only because the outer loop adds one way per
        // entry of moves, in the same order.
        for (size_t k = 0; k < moves.size(); ++k) {
            const Movement& o = net_.movements[static_cast<size_t>(moves[k])];
            // Ways from the same approach follow one another and are not conflicts. Lanes exactly
            // kConflictGap apart don't conflict either.
            if (k == i || o.in == m.in || LanesDistance(m.lane, o.lane) >= kConflictGap) continue;
            conflicts.push_back(static_cast<int>(k));
            if (GivesWay(node, moves[i], moves[k])) yields.push_back(static_cast<int>(k));
        }
        w["conflicts"] = std::move(conflicts);
        w["yieldsTo"] = std::move(yields);
        ways.push_back(std::move(w));
    }
    Json c;
    c["type"] = "Junction";
    c["ways"] = std::move(ways);
    if (lights) c["signalled"] = true;
    return c;
}

// Builds the surface at each node where two or more roads end; a dead end gets none. Only nodes
// with three or more ends get an id in junctionIds_, rules and a place in the junction count.
Json SceneWriter::Junctions() {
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
            // Seen along the curve from the first end to the second. The first end looks against
            // that direction, so its left half is the curve's right. The wider of the two ends
            // counts on each side.
            double halfR = std::max(ends[0].halfL, ends[1].halfR),
                   halfL = std::max(ends[0].halfR, ends[1].halfL);
            // The shift centres the ribbon on an uneven road. With halves of 5 right and 3 left it
            // moves by 1 and is 9 wide, reaching 5.5 and 3.5: half a metre beyond the road on both
            // sides.
            AddComponent(j, MeshFilter(RibbonOn(Offset(c, (halfR - halfL) / 2), 0.02, halfR + halfL + 1.0)));
            AddComponent(j, Renderer(M("asphalt"), false));
        } else {
            ++result_.stats.junctions;
            const std::string id = Id("junction_" + city_.nodes[n].name);
            j["id"] = id;
            junctionIds_[node] = id;
            AddComponent(j, JunctionRules(node));
            std::vector<Vec2> pts;
            for (const EndAt& e : ends) {
                // Both corners of the road end, with the same half metre of margin as on a bend.
                pts.push_back(e.p + e.away.Right() * (e.halfR + 0.5));
                pts.push_back(e.p - e.away.Right() * (e.halfL + 0.5));
            }
            std::vector<Vec2> hull = ConvexHull(pts);
            FlatMesh m = MeshOn();
            // Vertices go in hull order, because the triangles below use hull positions as vertex
            // numbers. The surface lies a millimetre above the height used for bends.
            for (Vec2 p : hull) m.Add(p, 0.021);
            // A fan from vertex 0: four corners give 0,2,1 and 0,3,2. Each triangle runs against
            // the hull's order, which decides the side it faces.
            for (int i = 1; i + 1 < static_cast<int>(hull.size()); ++i)
                for (int k : {0, i + 1, i}) m.triangles.push_back(k);
            AddComponent(j, MeshFilter(m.Mesh()));
            AddComponent(j, Renderer(M("junction"), false));
        }
        (void)ng;
        AddChild(root, j);
    }
    MarkStill(root);
    return root;
}

// Builds one object per light, with a "TrafficLight" component that refers to its parts by id.
// Throws BuildError for fewer than two approaches or an X street that doesn't meet the node.
Json SceneWriter::Lights() {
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
            throw BuildError(city_.file + ": " + ld.where + ": traffic lights need two approaches or more");
        const std::string xStreet = XStreet(ld);
        bool anyX = false;
        for (Run r : approaches) anyX = anyX || city_.edges[static_cast<size_t>(r.edge)].street == xStreet;
        if (!anyX)
            throw BuildError(city_.file + ": " + ld.where + ": no street " + xStreet + " meets at this node");
        Json tl = Obj(nodeName + " traffic lights");
        // The junction's object stands on the node; its parts are placed relative to it.
        const Vec2 base = city_.nodes[static_cast<size_t>(node)].at;
        tl["position"] = At(base, 0);
        Json groups[5] = {Json::array(), Json::array(), Json::array(), Json::array(), Json::array()};
        enum { kRedX, kGreenX, kRedZ, kGreenZ, kYellow };
        for (size_t a = 0; a < approaches.size(); ++a) {
            Run r = approaches[a];
            bool isX = city_.edges[static_cast<size_t>(r.edge)].street == xStreet;
            const EdgeGeo& g = net_.edges[static_cast<size_t>(r.edge)];
            // Turned to run with the traffic, so that the path's end is at the junction and the
            // stop lies 2.5 m before it.
            Path c = r.forward ? g.trimmed : Reversed(g.trimmed);
            Sample stop = PointAt(c, PathLength(c) - 2.5);
            Vec2 right = stop.t.Right();
            // Offsets are measured to the right of the road's line, and lane 0 is the outermost.
            // Two lanes 3 m wide centred at 4.5 and 1.5 give from 0 to 6: a middle at 3 and, less
            // 0.2, a trigger 5.8 wide.
            double from = net_.LaneOffset(r, net_.LanesOf(r) - 1) - city_.laneWidth / 2;
            double to = net_.LaneOffset(r, 0) + city_.laneWidth / 2;
            // On a run against the edge's direction, the edge's left half is on the driver's
            // right.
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
            // On a slope the stop keeps its height above the road where it stands.
            const double lift = H(stop.p) - H(base);
            stopObj["position"] = V3(stop.p + right * ((from + to) / 2) - base, 1.2 + lift);
            stopObj["rotation"] = Yaw(YawAlong(stop.t));
            AddComponent(stopObj, Trigger(to - from - 0.2, 2.0, 0.5));
            // The same stop lit with the yellow lamps: the AI stops on yellow too, so the junction is
            // clear of one direction's last vehicles before the other gets green.
            Json yellowStop = stopObj;
            // The copy already carries the trigger, place and tag; it needs its own id so that the
            // yellow group can switch it separately.
            yellowStop["id"] = gid + "_yellowStop";
            yellowStop["name"] = label + " yellow stop";
            AddChild(tl, stopObj);
            AddChild(tl, std::move(yellowStop));
            Json line = Box(label + " stop line", stop.p + right * ((from + to) / 2) - base, 0.03 + lift,
                            YawAlong(stop.t), to - from - 0.2, 0.01, 0.4, M("marking"), false);
            AddChild(tl, line);
            // The mast stands 0.8 m beyond the kerb and its arm reaches the middle of the lanes,
            // both 1.5 m before the stop.
            AddChild(tl, SignalMast(label, gid, stop.p + right * (kerb + 0.8) - base - stop.t * 1.5,
                                    stop.p + right * ((from + to) / 2) - base - stop.t * 1.5, stop.t));
            // Both heads of the approach switch together.
            for (const std::string& head : {gid, gid + "_oh"}) {
                // These ids must match those SignalHead gives its lamps: SignalMast passes it gid
                // for the kerb head and gid + "_oh" for the hanging one.
                groups[isX ? kRedX : kRedZ].push_back(Ref(head + "_red"));
                groups[isX ? kGreenX : kGreenZ].push_back(Ref(head + "_green"));
                // Yellow is one group for both directions, unlike red and green.
                groups[kYellow].push_back(Ref(head + "_yellow"));
            }
            groups[isX ? kRedX : kRedZ].push_back(Ref(gid + "_stop"));
            groups[kYellow].push_back(Ref(gid + "_yellowStop"));
            // SignalHead records the lamps' ids itself; the two stops are made here, so their ids
            // are recorded here.
            ids_.insert(gid + "_stop");
            ids_.insert(gid + "_yellowStop");
        }
        Json c;
        c["type"] = "TrafficLight";
        c["redLightX"] = groups[kRedX];
        c["greenLightX"] = groups[kGreenX];
        // Stays an empty list when all the approaches belong to the X street.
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

}  // namespace mapbuilder::writer
