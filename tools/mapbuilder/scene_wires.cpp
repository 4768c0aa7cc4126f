// The overhead line: contact wires, switches, supports and the markers where it ends.
#include "tools/mapbuilder/scene_writer.h"

namespace mapbuilder::writer {

// Turns the network's wired lanes into contact wires in pairs, then adds the switches, poles and
// battery markers that belong to them. A lane is first cut or joined into a section, and each
// section then becomes a plus and a minus wire, offset to either side of the lane. Wires collects
// the sections and writes the wire ids into them, and Switches looks these up to link its
// branches, so Wires has to run first. Supports and BatteryMarkers read only the city and network
// data and the terrain, not the sections.
Path SceneWriter::TrunkLane(Run r) const {
    Path lane = net_.RunLane(r);
    // With a fork the trunk ends `lead` metres early: a 100 m lane with a lead of 20 stops at 80
    // m, where both branch sections begin.
    for (const Fork& f : net_.forks)
        if (f.in == r) return SubPath(lane, 0, PathLength(lane) - f.lead);
    return lane;
}

std::string SceneWriter::MovementName(const Movement& m) const {
    const std::string& a = city_.edges[static_cast<size_t>(m.in.edge)].street;
    const std::string& b = city_.edges[static_cast<size_t>(m.out.edge)].street;
    std::string s =
        city_.NodeName(m.node) + " " + a + " " + net_.Heading(m.in) + " to " + b + " " + net_.Heading(m.out);
    // Twin branches come from the same in-lane, so the suffix says which is which; a negative fork
    // means the movement has none.
    if (m.fork >= 0) s += m.left ? " (left branch)" : " (right branch)";
    return s;
}

// Sweeps a square collider 4 cm wide along the wire and draws a thinner tube on the same centre
// line. The wire must yield at least two points, since each direction is taken from a neighbouring
// point.
Json SceneWriter::WireObject(const std::string& id, const std::string& name, const Path& wire,
                             const char* polarity) {
    const double half = 0.02, y = city_.wireHeight;
    std::vector<Vec2> pts = WirePoints(wire, 10);
    // Each wire is counted by itself, so a pair over 1 km of straight lane adds 2 km. Height
    // differences are left out.
    for (size_t i = 1; i < pts.size(); ++i) result_.stats.wireKm += Distance(pts[i - 1], pts[i]) / 1000;
    Json verts = Json::array(), tris = Json::array(), path = Json::array();
    for (size_t i = 0; i < pts.size(); ++i) {
        Vec2 dir = i + 1 < pts.size() ? pts[i + 1] - pts[i] : pts[i] - pts[i - 1];
        // Inner points take the direction between both neighbours, so that the cross-section at a
        // bend is turned halfway; the ends have just one neighbour to go by.
        if (i > 0 && i + 1 < pts.size()) dir = pts[i + 1] - pts[i - 1];
        Vec2 side = dir.Normalized().Right();
        // The corners go round the square in order, which the side faces below rely on to join
        // corner s to s + 1.
        for (auto [cs, cu] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
            verts.push_back(
                V3(pts[i].x + side.x * cs * half, y + H(pts[i]) + cu * half, pts[i].z + side.z * cs * half));
        path.push_back(At(pts[i], y));
    }
    int rings = static_cast<int>(pts.size());
    for (int i = 0; i + 1 < rings; ++i)
        for (int s = 0; s < 4; ++s) {
            // Ring i owns vertices 4i to 4i + 3, and the modulo closes the last side: for i = 0, s
            // = 3 the face uses 3, 0, 7 and 4.
            int a = 4 * i + s, b = 4 * i + (s + 1) % 4, c = a + 4, d = b + 4;
            for (int k : {a, b, d, a, d, c}) tris.push_back(k);
        }
    // Closes the tube's two open ends, at the first and the last ring.
    for (int base : {0, 4 * (rings - 1)})
        for (int k : {0, 1, 2, 0, 2, 3}) tris.push_back(base + k);
    Json o;
    o["id"] = id;
    o["name"] = name;
    o["tag"] = polarity;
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

// Appends to sections_ without clearing it, so it must run once per map. Trunks come first, then
// the wired movements.
void SceneWriter::CollectSections() {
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
        // Taken before the push, so it is the index the new section will get: after 12 sections
        // the next movement maps to 12.
        movementSection_[static_cast<int>(i)] = sections_.size();
        sections_.push_back({MovementName(m), lane, "", ""});
    }
}

Json SceneWriter::Wires() {
    CollectSections();
    Json root = Obj("Overhead wires");
    std::map<std::string, Json> groups;
    std::vector<std::string> order;
    for (size_t i = 0; i < sections_.size(); ++i) {
        // A reference, because the ids must stay in sections_ after this loop.
        Section& s = sections_[i];
        s.idPlus = Id("wire" + std::to_string(i) + "p");
        s.idMinus = Id("wire" + std::to_string(i) + "m");
        // Each pole takes only the wires of its polarity: the plus wire is the left one of the pair.
        Json a =
            WireObject(s.idPlus, s.name + " wire plus", Offset(s.lane, -city_.wireGap / 2), kWirePlusTag);
        Json b =
            WireObject(s.idMinus, s.name + " wire minus", Offset(s.lane, city_.wireGap / 2), kWireMinusTag);
        AddChild(root, std::move(a));
        AddChild(root, std::move(b));
    }
    // The insulated crossings where two lines' wires cross inside a junction.
    int k = 0;
    for (size_t a = 0; a < net_.movements.size(); ++a) {
        const Movement& ma = net_.movements[a];
        if (!ma.wired) continue;
        // Starting after a takes each pair of movements once.
        for (size_t b = a + 1; b < net_.movements.size(); ++b) {
            const Movement& mb = net_.movements[b];
            // Movements that share an in-run or an out-run split or merge rather than cross, so
            // they get no crossing pieces.
            if (!mb.wired || mb.node != ma.node || mb.in == ma.in || mb.out == ma.out) continue;
            // Each of one line's two wires is tested against both of the other's, so two lines
            // that cross once at right angles usually give four pieces.
            for (double oa : {-city_.wireGap / 2, city_.wireGap / 2})
                for (double ob : {-city_.wireGap / 2, city_.wireGap / 2}) {
                    Path pa = Offset(ma.lane, oa), pb = Offset(mb.lane, ob);
                    for (size_t i = 1; i < pa.size(); ++i)
                        for (size_t j = 1; j < pb.size(); ++j) {
                            Vec2 at;
                            if (!SegmentsCross(pa[i - 1].p, pa[i].p, pb[j - 1].p, pb[j].p, &at)) continue;
                            // The sum of two unit vectors points halfway between the wires: one
                            // heading east and one heading north give a piece turned to the
                            // north-east.
                            Vec2 dir =
                                (pa[i].p - pa[i - 1].p).Normalized() + (pb[j].p - pb[j - 1].p).Normalized();
                            AddChild(root,
                                     Box(city_.NodeName(ma.node) + " wire crossing " + std::to_string(++k),
                                         at, city_.wireHeight + H(at) + 0.06, YawAlong(dir), 0.5, 0.06, 0.5,
                                         M("crossing"), false));
                            ++result_.stats.crossings;
                        }
                }
        }
    }
    MarkStill(root);
    return root;
}

Json SceneWriter::Switches() {
    Json root = Obj("Wire switches");
    for (size_t i = 0; i < net_.forks.size(); ++i) {
        const Fork& f = net_.forks[i];
        const Movement& l = net_.movements[static_cast<size_t>(f.left)];
        const Movement& r = net_.movements[static_cast<size_t>(f.right)];
        // at() throws if the branch has no section, so both movements of a fork must be wired.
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
        o["position"] = At(at.p, city_.wireHeight);
        o["rotation"] = Yaw(YawOfVehicle(at.t));
        // Reaches 0.6 m beyond each wire. Being 2 m long and centred 1.5 m past the fork point, it
        // covers 0.5 to 2.5 m after it.
        AddComponent(o, Trigger(city_.wireGap + 1.2, 1.2, 2.0));
        Json audio;
        audio["type"] = "AudioSource";
        audio["playOnAwake"] = false;
        audio["spatialBlend"] = 1.0;
        AddComponent(o, audio);
        Json channel;  // the clack follows the player's switch volume
        channel["type"] = "TrollVolume";
        channel["volumeType"] = "Switch";
        AddComponent(o, channel);
        Json s;
        s["type"] = "Strelka";
        s["switchType"] = 0;
        // Plus comes before minus in both lists.
        s["toLeft"] = Json::array({Ref(ls.idPlus), Ref(ls.idMinus)});
        s["toRight"] = Json::array({Ref(rs.idPlus), Ref(rs.idMinus)});
        s["routesToLeft"] = l.routes;
        s["routesToRight"] = r.routes;
        s["arrow"] = Ref(arrowId);
        s["clip"] = "sounds/switch.wav";
        AddComponent(o, s);
        // Scale (1, 1, 1) points to the driver's right (local -X), (-1, 1, 1) to the left.
        Json arrow;
        // Must be the id that the switch component refers to above.
        arrow["id"] = arrowId;
        arrow["name"] = "Arrow";
        arrow["position"] = V3(0, 0.7, 0);
        AddChild(arrow, Box("Shaft", {0, 0}, 0, 0, 0.7, 0.08, 0.08, M("arrow"), false));
        // Sits at the -X end of the shaft, so mirroring X swings it to the other side.
        AddChild(arrow, Box("Head", {-0.4, 0}, 0, 0, 0.2, 0.2, 0.2, M("arrow"), false));
        AddChild(o, arrow);
        // With the driver's right at local -X, local +Z points back along the lane, so 1.5 m
        // brings the frog back to the fork point.
        AddChild(o, Box("Frog", {0, 1.5}, 0.05, 0, 0.9, 0.08, 0.5, M("frog"), false));
        AddChild(root, o);
        ++result_.stats.forks;
    }
    return root;
}

// Poles at both kerbs every 30 m with a span wire across, on every street that carries wires.
Json SceneWriter::Supports() {
    Json root = Obj("Wire supports");
    for (size_t e = 0; e < net_.edges.size(); ++e) {
        const EdgeGeo& g = net_.edges[e];
        // City and network edges share one index.
        const EdgeDesc& d = city_.edges[e];
        if (!g.anyWires || d.yard) continue;
        Json group = Obj(d.street + " supports " + city_.NodeName(d.from) + "-" + city_.NodeName(d.to));
        double len = PathLength(g.trimmed);
        // Rounding down makes 30 m the least spacing once a street is 40 m long: 100 m gives poles
        // at 5, 35, 65 and 95 m, while 129 m gives three gaps of about 39.7 m. A shorter street
        // still gets one gap, so 20 m has poles at 5 and 15 m.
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
                // Half of the 7.2 m height, which puts the pole's foot at road level.
                pole["position"] = At(at, 3.6);
                AddComponent(pole, MeshFilter(Cylinder(0.13, 7.2, 8)));
                AddComponent(pole, Renderer(M("support")));
                AddChild(group, pole);
                supportsAt_.push_back(at);
            }
            // The halves of a street may differ in width, so the span is centred between the
            // poles, not on the centre line: offsets of 8 m right and 4 m left put its middle 2 m
            // to the right.
            Vec2 mid = s.p + right * ((offR - offL) / 2);
            AddChild(group, Box(base + " span", mid, city_.wireHeight + H(mid) + 0.35, YawAlong(s.t),
                                offR + offL, 0.03, 0.03, M("span"), false));
        }
        AddChild(root, group);
    }
    return root;
}

// Each route gets its own pair of markers per unwired stretch, even where routes share the street,
// because a marker lists just the one route.
Json SceneWriter::BatteryMarkers() {
    Json root = Obj("Battery markers");
    for (const RoutePlan& plan : net_.routes) {
        double total = PathLength(plan.lane);
        for (const RoutePlan::Unwired& u : plan.unwired) {
            for (int down = 1; down >= 0; --down) {
                // Down comes 12 m before the wires end, Up 15 m after they begin again.
                double s = down ? u.from - 12 : u.to + 15;
                // The lane is treated as a loop. On a 1000 m route a stretch from 5 m gives -7,
                // which wraps to 993; one ending at 990 m gives 1005, which wraps to 5. Adding two
                // lengths first keeps fmod's argument positive, and the total must not be zero.
                s = std::fmod(s + 2 * total, total);
                Sample at = PointAt(plan.lane, s);
                Json o =
                    Obj(u.stretch + (down ? " battery Down" : " battery Up") + " (route " + plan.name + ")");
                o["position"] = At(at.p, 1.5);
                o["rotation"] = Yaw(YawAlong(at.t));
                // Leaves 0.2 m free at each side of the lane; 3 m high and centred at 1.5 m, it
                // starts at the road surface.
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

}  // namespace mapbuilder::writer
