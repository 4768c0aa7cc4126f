/*
 * Builds the street and wire network of a city: lane geometry, the ways across each node, forks,
 * battery stretches, looped route paths and stops. NetworkBuilder fills a single Network in a
 * fixed order, since setbacks need edge geometry, lanes need trimmed edges, and the later checks
 * need the ways that defaults, forks, links and routes have added. A Run is an edge taken in one
 * direction, and a Movement leads from a run into a node to a run out of it. The first fault found
 * in the description throws BuildError, so no partial network is returned.
 */
#include "tools/mapbuilder/network.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace mapbuilder {

namespace {

constexpr double kCurveStep = 2.5;     // m between samples of curves: wires stay within 5 m segments
constexpr double kMinTurnRadius = 10;  // a trolleybus turns no tighter than this
constexpr double kForkLead = 6;        // m of shared wire after a fork point

// The file and the place come first in the text because main prints what() as it stands, and that
// is all the user has to find the faulty entry.
[[noreturn]] void Fail(const City& c, const std::string& where, const std::string& what) {
    throw BuildError(c.file + ": " + where + ": " + what);
}

std::string Quote(const std::string& s) {
    return "\"" + s + "\"";
}

// The centre line of an edge: straight between its points, with a tangent arc at every bend.
Path CentreLine(const City& city, const EdgeDesc& e) {
    std::vector<Vec2> pts;
    pts.push_back(city.nodes[static_cast<size_t>(e.from)].at);
    for (Vec2 v : e.via) pts.push_back(v);
    pts.push_back(city.nodes[static_cast<size_t>(e.to)].at);
    for (size_t i = 1; i < pts.size(); ++i)
        if (Distance(pts[i - 1], pts[i]) < 1.0)
            Fail(city, e.where, "two points of the street lie on top of each other");
    // tangent[i] is how far before and after point i its arc begins and ends: a 90 degree bend of
    // radius 20 takes 20 * tan(45) = 20 m from each side. The first and last points keep 0, so the
    // fit check can treat all legs alike.
    std::vector<double> tangent(pts.size(), 0.0);
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        Vec2 u1 = (pts[i] - pts[i - 1]).Normalized(), u2 = (pts[i + 1] - pts[i]).Normalized();
        double theta = std::fabs(TurnAngle(u1, u2));
        // The tangent grows without limit as a bend nears 180 degrees; at 150 it is already about
        // 3.7 times the radius.
        if (theta > 150.0 * kPi / 180.0) Fail(city, e.where, "a bend of the street turns back on itself");
        // Zero doubles as the mark for "no arc": the drawing loop skips such a point and runs the
        // line straight past it.
        tangent[i] = theta < 0.2 * kPi / 180.0 ? 0.0 : e.radius * std::tan(theta / 2);
    }
    // At least 1 m of straight must remain between two arcs, so two 90 degree bends of radius 20
    // need their points 41 m apart.
    for (size_t i = 1; i < pts.size(); ++i)
        if (tangent[i - 1] + tangent[i] > Distance(pts[i - 1], pts[i]) - 1.0)
            Fail(city, e.where,
                 "a bend radius of " + std::to_string(static_cast<int>(e.radius)) +
                     " m does not fit between the points of the street");
    Path out;
    Vec2 cursor = pts[0];
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        Vec2 u1 = (pts[i] - pts[i - 1]).Normalized(), u2 = (pts[i + 1] - pts[i]).Normalized();
        if (tangent[i] == 0) continue;
        Vec2 t1 = pts[i] - u1 * tangent[i];
        Append(out, Line(cursor, t1));
        Append(out, Arc(t1, u1, e.radius, TurnAngle(u1, u2), kCurveStep));
        // The next line starts from the arc's last sample, not from a computed tangent point, so
        // the pieces join without a gap.
        cursor = out.back().p;
    }
    Append(out, Line(cursor, pts.back()));
    return out;
}

// Heading of an edge where it meets `node`, pointing away from the node.
Vec2 AwayFrom(const City& city, const EdgeGeo& g, const EdgeDesc& e, int node) {
    (void)city;
    if (e.from == node) return g.centre.front().t;
    // Tangents point along the path from e.from to e.to, so at the far end the tangent must be
    // turned round to point away from the node.
    return -g.centre.back().t;
}

}  // namespace

// ---------------------------------------------------------------------------- runs and lanes

int Network::StartNode(Run r) const {
    const EdgeDesc& e = city->edges[static_cast<size_t>(r.edge)];
    return r.forward ? e.from : e.to;
}
int Network::EndNode(Run r) const {
    const EdgeDesc& e = city->edges[static_cast<size_t>(r.edge)];
    return r.forward ? e.to : e.from;
}
bool Network::Wired(Run r) const {
    const EdgeDesc& e = city->edges[static_cast<size_t>(r.edge)];
    return r.forward ? e.wiredForward : e.wiredBackward;
}
int Network::LanesOf(Run r) const {
    const EdgeDesc& e = city->edges[static_cast<size_t>(r.edge)];
    return r.forward ? e.lanesForward : e.lanesBackward;
}
// Lane 0 is the one at the kerb, farthest from the centre line. With 3 m lanes, two each way, it
// lies at (1 + 0.5) * 3 = 4.5 m and the inner one at 1.5 m. A one-way street is centred on the
// line by taking off half its width, so its two lanes lie at 1.5 and -1.5 m.
double Network::LaneOffset(Run r, int fromKerb) const {
    const EdgeDesc& e = city->edges[static_cast<size_t>(r.edge)];
    int n = LanesOf(r);
    int other = r.forward ? e.lanesBackward : e.lanesForward;
    double w = city->laneWidth;
    int fromCentre = n - 1 - fromKerb;
    return (fromCentre + 0.5) * w - (other == 0 ? n * w / 2 : 0.0);
}
// The centre line is reversed before it is offset, so the path always runs in the driving
// direction and the same offset sign serves both directions. It uses the trimmed line and thus
// works only after Trim.
Path Network::LanePath(Run r, int fromKerb) const {
    const Path& c = edges[static_cast<size_t>(r.edge)].trimmed;
    return Offset(r.forward ? c : Reversed(c), LaneOffset(r, fromKerb));
}
// The lane that vehicles and wires are taken to follow: the wired lane where there are wires, else
// the kerb lane. Movements, routes and stops all build on it, so their ends meet.
Path Network::RunLane(Run r) const {
    return LanePath(r, Wired(r) ? city->edges[static_cast<size_t>(r.edge)].wiredLane : 0);
}
// A street matches only if it has lanes in the wanted direction, so a one-way street is not found
// against its flow. Where several streets join the same two nodes, the first in the description
// wins. On failure *run is left as it was.
bool Network::FindRun(int a, int b, Run* run) const {
    for (size_t i = 0; i < city->edges.size(); ++i) {
        const EdgeDesc& e = city->edges[i];
        if (e.from == a && e.to == b && e.lanesForward > 0) {
            *run = {static_cast<int>(i), true};
            return true;
        }
        if (e.to == a && e.from == b && e.lanesBackward > 0) {
            *run = {static_cast<int>(i), false};
            return true;
        }
    }
    return false;
}
// Judged by the straight line from the lane's start to its end, so bends on the way do not count.
// A lane that is exactly diagonal is named north or south, because the first test is strict.
std::string Network::Heading(Run r) const {
    Path lane = RunLane(r);
    Vec2 d = lane.back().p - lane.front().p;
    if (std::fabs(d.x) > std::fabs(d.z)) return d.x > 0 ? "eastbound" : "westbound";
    return d.z > 0 ? "northbound" : "southbound";
}
std::string Network::RunName(Run r) const {
    const EdgeDesc& e = city->edges[static_cast<size_t>(r.edge)];
    return e.street + " " + Heading(r) + " " + city->NodeName(StartNode(r)) + "-" +
           city->NodeName(EndNode(r));
}
// Both runs must match with their direction, so the way back through the same node is a different
// movement. Returns -1 if there is none.
int Network::FindMovement(int node, Run in, Run out) const {
    for (size_t i = 0; i < movements.size(); ++i) {
        const Movement& m = movements[i];
        if (m.node == node && m.in == in && m.out == out) return static_cast<int>(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------- building

namespace {

// Good for one Build call, which moves net_ out. The edges, nodes and routes in net_ run parallel
// to the city's lists, and one index serves both, so no step may skip or reorder entries.
class NetworkBuilder {
public:
    NetworkBuilder(const City& city) : city_(city) { net_.city = &city; }

    Network Build() {
        Edges();
        Setbacks();
        Trim();
        DefaultMovements();
        Forks();
        Links();
        Routes();
        // Splits can be judged only now, since each of the four steps before may have added a
        // movement.
        CheckSplits();
        ForkPoints();
        RoutePlans();
        CheckCrossings();
        // Needs the routes, because a stop that no route passes is a fault.
        Stops();
        return std::move(net_);
    }

private:
    const City& city_;
    Network net_;

    void Edges() {
        net_.nodes.resize(city_.nodes.size());
        for (size_t i = 0; i < city_.edges.size(); ++i) {
            const EdgeDesc& e = city_.edges[i];
            EdgeGeo g;
            g.centre = CentreLine(city_, e);
            g.length = PathLength(g.centre);
            double w = city_.laneWidth;
            g.halfRight = e.lanesBackward == 0 ? e.lanesForward * w / 2 : e.lanesForward * w;
            g.halfLeft = e.lanesForward == 0 ? e.lanesBackward * w / 2 : e.lanesBackward * w;
            g.anyWires = e.wiredForward || e.wiredBackward;
            // On the inside of a bend the road's edge has the bend radius less the half width, so
            // this keeps at least 5 m there. A half width of 7 m asks for a radius of 12. Streets
            // without via points have no bends and are not checked.
            if (!e.via.empty() && e.radius < std::max(g.halfLeft, g.halfRight) + 5)
                Fail(city_, e.where, "a bend radius must be at least the road's half width plus 5 m");
            net_.edges.push_back(g);
            net_.nodes[static_cast<size_t>(e.from)].edges.push_back(static_cast<int>(i));
            net_.nodes[static_cast<size_t>(e.to)].edges.push_back(static_cast<int>(i));
        }
    }

    // Decides how far from each node the streets are cut back to make room for the movements. It
    // reads the headings and half widths set by Edges and must run before Trim. A node with a
    // single street keeps 0, so a dead end is not shortened.
    void Setbacks() {
        for (size_t n = 0; n < city_.nodes.size(); ++n) {
            const NodeDesc& nd = city_.nodes[n];
            NodeGeo& ng = net_.nodes[n];
            double s = 0;
            if (ng.edges.size() == 2) {
                int a = ng.edges[0], b = ng.edges[1];
                const EdgeDesc &ea = city_.edges[static_cast<size_t>(a)],
                               &eb = city_.edges[static_cast<size_t>(b)];
                Vec2 into = -AwayFrom(city_, net_.edges[static_cast<size_t>(a)], ea, static_cast<int>(n));
                Vec2 out = AwayFrom(city_, net_.edges[static_cast<size_t>(b)], eb, static_cast<int>(n));
                double theta = std::fabs(TurnAngle(into, out));
                if (theta > 150.0 * kPi / 180.0)
                    Fail(city_, nd.where, "the two streets meet at too sharp an angle");
                // The same tangent length as for a bend within a street: radius 20 at a right
                // angle gives 20 m. Streets that run straight on still get 3 m, so the connector
                // between them has some length.
                s = std::max(3.0, nd.radius * std::tan(theta / 2));
                bool same = ea.lanesForward + ea.lanesBackward == eb.lanesForward + eb.lanesBackward;
                // Where the number of lanes changes, the lanes on both sides may lie at different
                // offsets, and the longer gap lets the connector shift over gently.
                if (!same) s = std::max(s, 15.0);
            } else if (ng.edges.size() >= 3) {
                double half = 0;
                for (int e : ng.edges)
                    half = std::max({half, net_.edges[static_cast<size_t>(e)].halfLeft,
                                     net_.edges[static_cast<size_t>(e)].halfRight});
                // The widest half road among the streets clears the crossing carriageway: 7 m and
                // a margin of 4 m give 11 m.
                s = half + city_.junctionMargin;
            }
            // A setback given in the description replaces the computed one even when it is
            // smaller; a negative value stands for none given.
            if (nd.setback >= 0) s = nd.setback;
            ng.setback = s;
        }
    }

    void Trim() {
        for (size_t i = 0; i < city_.edges.size(); ++i) {
            const EdgeDesc& e = city_.edges[i];
            EdgeGeo& g = net_.edges[i];
            g.trimFrom = net_.nodes[static_cast<size_t>(e.from)].setback;
            g.trimTo = net_.nodes[static_cast<size_t>(e.to)].setback;
            // At least 10 m must be left between the junctions. With setbacks of 15 and 25 m the
            // street has to be 50 m long.
            if (g.trimFrom + g.trimTo > g.length - 10)
                Fail(city_, e.where,
                     "the street from " + Quote(city_.NodeName(e.from)) + " to " +
                         Quote(city_.NodeName(e.to)) + " is too short for the junctions at its ends");
            g.trimmed = SubPath(g.centre, g.trimFrom, g.length - g.trimTo);
        }
    }

    // Adds (or finds) the movement and returns its index.
    int Movement(int node, Run in, Run out, const std::string& where) {
        // Defaults, forks, links and routes may all ask for the same way. Sharing one entry keeps
        // it from being counted as a split in CheckSplits or compared with itself in
        // CheckCrossings.
        int found = net_.FindMovement(node, in, out);
        if (found >= 0) return found;
        if (in.edge == out.edge)
            Fail(city_, where, "turns back on itself at node " + Quote(city_.NodeName(node)));
        // The type needs its namespace here because this method's own name hides it inside the
        // class.
        mapbuilder::Movement m;
        m.node = node;
        m.in = in;
        m.out = out;
        // One unwired side is enough to leave the whole way without wires, which is why an unwired
        // stretch reaches over the movements at both its ends.
        m.wired = net_.Wired(in) && net_.Wired(out);
        Path a = net_.RunLane(in), b = net_.RunLane(out);
        m.lane = Connector(a.back().p, a.back().t, b.front().p, b.front().t, kCurveStep, &m.minRadius);
        // Connector reports the tightest radius through minRadius. A larger setback moves both
        // lane ends away from the node and gives the curve more room, hence the advice in the
        // message. Unwired ways are held to the same limit.
        if (m.minRadius < kMinTurnRadius) {
            char r[32];
            std::snprintf(r, sizeof r, "%.1f", m.minRadius);
            Fail(city_, where,
                 "at node " + Quote(city_.NodeName(node)) + " the way from " +
                     Quote(city_.NodeName(net_.StartNode(in))) + " to " +
                     Quote(city_.NodeName(net_.EndNode(out))) + " turns on a radius of " + r +
                     " m; a trolleybus needs " + std::to_string(static_cast<int>(kMinTurnRadius)) +
                     " m: give the node a larger \"setback\"");
        }
        net_.movements.push_back(m);
        return static_cast<int>(net_.movements.size() - 1);
    }

    // An edge is driven forward into the node it ends at and backward into the one it starts from.
    // Directions without lanes are left out, so one-way streets appear only where they really
    // arrive.
    std::vector<Run> RunsInto(int node) const {
        std::vector<Run> out;
        for (int e : net_.nodes[static_cast<size_t>(node)].edges) {
            Run r{e, city_.edges[static_cast<size_t>(e)].to == node};
            if (net_.LanesOf(r) > 0) out.push_back(r);
        }
        return out;
    }
    // The mirror of RunsInto: here an edge is driven forward when it starts at the node.
    std::vector<Run> RunsOutOf(int node) const {
        std::vector<Run> out;
        for (int e : net_.nodes[static_cast<size_t>(node)].edges) {
            Run r{e, city_.edges[static_cast<size_t>(e)].from == node};
            if (net_.LanesOf(r) > 0) out.push_back(r);
        }
        return out;
    }

    // Wires go on along the same street, and round the bend where only two streets meet.
    void DefaultMovements() {
        for (size_t n = 0; n < city_.nodes.size(); ++n) {
            int node = static_cast<int>(n);
            const NodeGeo& ng = net_.nodes[n];
            for (Run in : RunsInto(node)) {
                if (!net_.Wired(in)) continue;
                const std::string& street = city_.edges[static_cast<size_t>(in.edge)].street;
                std::vector<Run> candidates;
                for (Run out : RunsOutOf(node)) {
                    if (out.edge == in.edge || !net_.Wired(out)) continue;
                    bool sameStreet = city_.edges[static_cast<size_t>(out.edge)].street == street;
                    if (ng.edges.size() == 2 || sameStreet) candidates.push_back(out);
                }
                // Added only when the choice is clear. If the street goes on in two wired
                // branches, or a side street ends here among three or more streets, nothing is
                // added and a fork, link or route has to name the way.
                if (candidates.size() == 1) Movement(node, in, candidates[0], city_.nodes[n].where);
            }
        }
    }

    // Turns a pair of nodes from the description into a run; the caller's wording in what tells
    // the user which of the entry's fields is at fault.
    Run RunOrFail(int a, int b, const std::string& where, const std::string& what) {
        Run r;
        if (!net_.FindRun(a, b, &r))
            Fail(city_, where,
                 what + ": no street leads from " + Quote(city_.NodeName(a)) + " to " +
                     Quote(city_.NodeName(b)));
        return r;
    }

    void Forks() {
        for (size_t i = 0; i < city_.forks.size(); ++i) {
            const ForkDesc& f = city_.forks[i];
            Run in = RunOrFail(f.from, f.node, f.where, "\"from\"");
            Run left = RunOrFail(f.node, f.left, f.where, "the \"left\" branch");
            Run right = RunOrFail(f.node, f.right, f.where, "the \"right\" branch");
            if (!net_.Wired(in))
                Fail(city_, f.where, "no wires arrive from " + Quote(city_.NodeName(f.from)));
            if (!net_.Wired(left))
                Fail(city_, f.where,
                     "the \"left\" branch to " + Quote(city_.NodeName(f.left)) + " has no wires");
            if (!net_.Wired(right))
                Fail(city_, f.where,
                     "the \"right\" branch to " + Quote(city_.NodeName(f.right)) + " has no wires");
            // One switch per incoming run: a second fork could share a movement with the first and
            // would overwrite the fork index stored in it.
            for (const Fork& o : net_.forks)
                if (o.in == in) Fail(city_, f.where, "a fork for these wires is already declared");
            Fork fork;
            fork.desc = static_cast<int>(i);
            fork.node = f.node;
            fork.in = in;
            // Movement returns an index, not a pointer, because the second call may grow the
            // vector and move its elements.
            fork.left = Movement(f.node, in, left, f.where);
            fork.right = Movement(f.node, in, right, f.where);
            Path inLane = net_.RunLane(in);
            Vec2 d0 = inLane.back().t;
            double aL = TurnAngle(d0, net_.movements[static_cast<size_t>(fork.left)].lane.back().t);
            double aR = TurnAngle(d0, net_.movements[static_cast<size_t>(fork.right)].lane.back().t);
            // Angles are measured from the arriving heading to the heading at the end of each way,
            // and the left one must be more than 5 degrees greater. A left turn of 90 degrees
            // against straight on passes; the two swapped, 0 against 90, fail.
            if (aL <= aR + 5.0 * kPi / 180.0)
                Fail(city_, f.where,
                     "the \"left\" branch to " + Quote(city_.NodeName(f.left)) +
                         " does not lie left of the \"right\" branch to " + Quote(city_.NodeName(f.right)));
            // The size before push_back is the index the fork is about to get, so nothing may be
            // added to net_.forks between here and the end of the loop body.
            net_.movements[static_cast<size_t>(fork.left)].fork = static_cast<int>(net_.forks.size());
            net_.movements[static_cast<size_t>(fork.left)].left = true;
            net_.movements[static_cast<size_t>(fork.right)].fork = static_cast<int>(net_.forks.size());
            net_.forks.push_back(fork);
        }
    }

    // Names a wired way that the defaults do not add, such as one onto a street of another name.
    // If it gives the incoming run a second wired way, CheckSplits still demands a fork.
    void Links() {
        for (const LinkDesc& l : city_.links) {
            Run in = RunOrFail(l.from, l.node, l.where, "\"from\"");
            Run out = RunOrFail(l.node, l.to, l.where, "\"to\"");
            if (!net_.Wired(in) || !net_.Wired(out))
                Fail(city_, l.where, "a link joins wires: both streets need them");
            Movement(l.node, in, out, l.where);
        }
    }

    // For each route, which of its steps lie in one of its battery stretches (and which stretch).
    std::vector<std::vector<int>> batterySteps_;

    // Turns the node lists into closed loops of steps and then marks the steps covered by battery
    // stretches. The stretches come in a second pass because they look up routes by name, and the
    // check for missing wires comes last because it needs all the marks.
    void Routes() {
        batterySteps_.assign(city_.routes.size(), {});
        for (size_t r = 0; r < city_.routes.size(); ++r) {
            const RouteDesc& route = city_.routes[r];
            size_t k = route.nodes.size();
            RoutePlan plan;
            plan.name = route.name;
            std::vector<Run> runs;
            for (size_t i = 0; i < k; ++i) {
                int a = route.nodes[i], b = route.nodes[(i + 1) % k];
                Run run;
                if (!net_.FindRun(a, b, &run))
                    Fail(city_, route.where,
                         "nodes[" + std::to_string(i) + "] " + Quote(city_.NodeName(a)) + " and nodes[" +
                             std::to_string((i + 1) % k) + "] " + Quote(city_.NodeName(b)) +
                             " are not joined by a street (in this direction)");
                runs.push_back(run);
            }
            for (size_t i = 0; i < k; ++i) {
                RouteStep step;
                step.run = runs[i];
                // Step i is the run from node i plus the way into the next run. With nodes A, B, C
                // the last step drives C to A and then turns into A to B, which closes the loop.
                step.movement = Movement(net_.EndNode(runs[i]), runs[i], runs[(i + 1) % k], route.where);
                auto& names = net_.movements[static_cast<size_t>(step.movement)].routes;
                // A route may pass the same movement more than once in a loop, but its name is
                // listed once.
                if (std::find(names.begin(), names.end(), route.name) == names.end())
                    names.push_back(route.name);
                plan.steps.push_back(step);
            }
            net_.routes.push_back(plan);
            batterySteps_[r].assign(k, -1);
        }
        for (size_t b = 0; b < city_.batteries.size(); ++b) {
            const BatteryDesc& bat = city_.batteries[b];
            for (size_t n = 0; n < bat.routes.size(); ++n) {
                const std::string& name = bat.routes[n];
                size_t r = 0;
                while (r < city_.routes.size() && city_.routes[r].name != name) ++r;
                if (r == city_.routes.size())
                    Fail(city_, bat.where + ".routes[" + std::to_string(n) + "]",
                         "unknown route " + Quote(name));
                const std::vector<int>& nodes = city_.routes[r].nodes;
                size_t k = nodes.size(), m = bat.nodes.size();
                // k means not found. The search wraps round the loop and takes the first match: in
                // a route A, B, C, D the stretch D, A, B matches at 3.
                size_t start = k;
                for (size_t i = 0; i < k && start == k; ++i) {
                    bool match = true;
                    for (size_t j = 0; j < m && match; ++j) match = nodes[(i + j) % k] == bat.nodes[j];
                    if (match) start = i;
                }
                if (start == k)
                    Fail(city_, bat.where,
                         "route " + Quote(name) + " does not pass the stretch's nodes in this order");
                // A stretch of m nodes covers the m - 1 steps between them, so D, A, B marks steps
                // 3 and 0. If two stretches cover a step, the later one in the description holds
                // it.
                for (size_t j = 0; j + 1 < m; ++j) batterySteps_[r][(start + j) % k] = static_cast<int>(b);
            }
        }
        for (size_t r = 0; r < city_.routes.size(); ++r) {
            const RouteDesc& route = city_.routes[r];
            for (size_t i = 0; i < net_.routes[r].steps.size(); ++i) {
                Run run = net_.routes[r].steps[i].run;
                // Only the runs are tested; a movement without wires always borders on an unwired
                // run, which is tested itself.
                if (net_.Wired(run) || batterySteps_[r][i] >= 0) continue;
                Fail(city_, route.where,
                     "from " + Quote(city_.NodeName(net_.StartNode(run))) + " to " +
                         Quote(city_.NodeName(net_.EndNode(run))) + " (" +
                         city_.edges[static_cast<size_t>(run.edge)].street +
                         ") has no wires and is not in a battery stretch of this route");
            }
        }
    }

    // Enforces that each wired run goes on in at most two wired ways, and in two only at a
    // declared fork. Ways without wires do not count, so a route on battery may leave a wired run
    // without a switch.
    void CheckSplits() {
        for (size_t n = 0; n < city_.nodes.size(); ++n) {
            int node = static_cast<int>(n);
            for (Run in : RunsInto(node)) {
                std::vector<int> outs;
                for (size_t m = 0; m < net_.movements.size(); ++m)
                    if (net_.movements[m].node == node && net_.movements[m].in == in &&
                        net_.movements[m].wired)
                        outs.push_back(static_cast<int>(m));
                if (outs.size() <= 1) continue;
                std::string names;
                for (int m : outs) {
                    if (!names.empty()) names += ", ";
                    names += Quote(city_.NodeName(net_.EndNode(net_.movements[static_cast<size_t>(m)].out)));
                }
                if (outs.size() > 2)
                    Fail(city_, city_.nodes[n].where,
                         "the wires from " + Quote(city_.NodeName(net_.StartNode(in))) +
                             " split three ways (to " + names + "); a fork has two branches");
                // Comparing the incoming run is enough: the fork has already added its own two
                // different ways, so when there are just two, they are its branches.
                bool declared = false;
                for (const Fork& f : net_.forks) declared = declared || f.in == in;
                if (!declared)
                    Fail(city_, city_.nodes[n].where,
                         "the wires from " + Quote(city_.NodeName(net_.StartNode(in))) + " split towards " +
                             names + ": declare a fork there (\"forks\": node, from, left, right)");
            }
        }
    }

    void ForkPoints() {
        for (Fork& f : net_.forks) {
            Path inLane = net_.RunLane(f.in);
            double len = PathLength(inLane);
            // The fork point lies on the incoming lane, 6 m before its end. On lanes under 18 m it
            // moves to a third of the length, so a 12 m lane has it 4 m before the end.
            f.lead = std::min(kForkLead, len / 3);
            f.point = PointAt(inLane, len - f.lead);
        }
    }

    // Strings each route's runs and movements into one lane path and notes the distances along it.
    // The last movement leads back to the start of the first run, so the path closes on itself.
    void RoutePlans() {
        for (size_t r = 0; r < net_.routes.size(); ++r) {
            RoutePlan& plan = net_.routes[r];
            plan.id = "route_" + plan.name;
            const auto& bat = batterySteps_[r];
            size_t k = plan.steps.size();
            std::vector<double> runStart(k), runEnd(k), moveEnd(k);
            for (size_t i = 0; i < k; ++i) {
                // Positions are read from the path built so far, not summed from the parts, so
                // they fit the joined path.
                runStart[i] = PathLength(plan.lane);
                plan.runStart.push_back(runStart[i]);
                Append(plan.lane, net_.RunLane(plan.steps[i].run));
                runEnd[i] = PathLength(plan.lane);
                Append(plan.lane, net_.movements[static_cast<size_t>(plan.steps[i].movement)].lane);
                moveEnd[i] = PathLength(plan.lane);
            }
            // An unwired stretch starts where the lane before it leaves the wires and ends where the
            // lane after it joins them again: the movements at both ends have no wires.
            for (size_t i = 0; i < k; ++i) {
                // Each stretch is recorded once, at the step whose predecessor does not belong to
                // it; the loop below then follows it to its last step, wrapping past the end if
                // needed.
                if (bat[i] < 0 || bat[(i + k - 1) % k] == bat[i]) continue;
                size_t j = i;
                while (bat[(j + 1) % k] == bat[i] && (j + 1) % k != i) j = (j + 1) % k;
                // For a stretch that begins with step 0, from is negative: on a 500 m loop whose
                // last movement is 12 m long it is 488 - 500 = -12.
                RoutePlan::Unwired u;
                u.stretch = city_.batteries[static_cast<size_t>(bat[i])].name;
                // A stretch that begins with the loop's first step starts at the end of the loop.
                u.from = i == 0 ? runEnd[k - 1] - PathLength(plan.lane) : runEnd[i - 1];
                // If the stretch wraps past the end of the loop, j is less than i and to comes out
                // smaller than from, so readers of the pair must allow for that.
                u.to = moveEnd[j];
                plan.unwired.push_back(u);
            }
        }
    }

    // A stop stands on the lane the routes use, far enough from both lane ends that a vehicle halts
    // in its zone and pulls out before the next junction's markers, on a straight stretch.
    void Stops() {
        constexpr double kBefore = 25, kAfter = 70, kApart = 60;
        for (size_t i = 0; i < city_.stops.size(); ++i) {
            const StopDesc& d = city_.stops[i];
            StopPlace st;
            st.desc = static_cast<int>(i);
            st.run = RunOrFail(d.from, d.to, d.where, "the stop");
            const EdgeGeo& g = net_.edges[static_cast<size_t>(st.run.edge)];
            const std::string between =
                "from " + Quote(city_.NodeName(d.from)) + " to " + Quote(city_.NodeName(d.to));
            // Counted along the centre line from the node the stop names first, whichever way the
            // edge was declared; without a value the stop stands halfway.
            double at = d.at ? *d.at : g.length / 2;
            if (at < 0 || at > g.length)
                Fail(city_, d.where,
                     "\"at\" lies beyond the street " + between + " (" + Fmt(g.length) + " m long)");
            // A backward run starts at the edge's far end, so the setback there is the one to take
            // off when turning the street distance into a distance along the lane.
            double trim = st.run.forward ? g.trimFrom : g.trimTo;
            Path lane = net_.RunLane(st.run);
            double len = PathLength(lane);
            st.lane = net_.Wired(st.run) ? city_.edges[static_cast<size_t>(st.run.edge)].wiredLane : 0;
            st.s = at - trim;
            // With a setback of 12 m and a lane of 150 m, s may run from 25 to 80, which the
            // message gives as 37 to 92 m from the node. A lane shorter than 95 m has no room for
            // a stop.
            if (st.s < kBefore || st.s > len - kAfter)
                Fail(city_, d.where,
                     "a stop " + between + " stands " + Fmt(trim + kBefore) + " to " +
                         Fmt(trim + len - kAfter) + " m from " + Quote(city_.NodeName(d.from)) +
                         ", clear of the junctions (\"at\" is " + Fmt(at) + ")");
            st.at = PointAt(lane, st.s);
            // The headings are compared 5 m before the stop and 5 m beyond its zone, and may
            // differ by up to 8 degrees. The range check above has made sure that s - 5 still lies
            // on the lane.
            Vec2 before = PointAt(lane, st.s - 5).t, after = PointAt(lane, st.s + kStopZoneLength + 5).t;
            if (std::fabs(TurnAngle(before, after)) > 8.0 * kPi / 180.0)
                Fail(city_, d.where, "a stop stands on a straight stretch, not in a curve");
            // The run must match in direction too, so routes driving the other way along the
            // street are not listed. The find keeps a route that passes twice from being named
            // twice.
            for (const RoutePlan& r : net_.routes)
                for (const RouteStep& step : r.steps)
                    if (step.run == st.run &&
                        std::find(st.routes.begin(), st.routes.end(), r.name) == st.routes.end())
                        st.routes.push_back(r.name);
            if (st.routes.empty()) Fail(city_, d.where, "no route drives " + between + " past this stop");
            // Only stops on the same run are compared, so two may face each other across the
            // street. On one lane, 59 m apart fails and 60 m passes.
            for (const StopPlace& o : net_.stops)
                if (o.run == st.run && std::fabs(o.s - st.s) < kApart)
                    Fail(city_, d.where,
                         "stands within " + Fmt(kApart) + " m of stop " +
                             Quote(city_.stops[static_cast<size_t>(o.desc)].name) + " on the same lane");
            net_.stops.push_back(st);
        }
    }

    // Whole metres are enough for the messages; the checks themselves use the unrounded values.
    static std::string Fmt(double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.0f", v);
        return b;
    }

    // Wires of different lines that cross inside a junction must be expected there.
    void CheckCrossings() {
        // Counts the crossing pairs at each node, so that the last loop can tell which listed
        // nodes have none.
        std::vector<int> crossingAt(city_.nodes.size(), 0);
        for (size_t a = 0; a < net_.movements.size(); ++a) {
            const mapbuilder::Movement& ma = net_.movements[a];
            if (!ma.wired) continue;
            for (size_t b = a + 1; b < net_.movements.size(); ++b) {
                const mapbuilder::Movement& mb = net_.movements[b];
                // Ways from the same run part at a fork and ways into the same run merge, so their
                // wires meet as a matter of course and are not counted.
                if (!mb.wired || mb.node != ma.node || mb.in == ma.in || mb.out == ma.out) continue;
                bool cross = false;
                // Each way carries two wires, half the gap to either side of its lane, so up to
                // four wire pairs are tried. The first hit settles the pair of ways, which counts
                // as one crossing.
                for (double oa : {-city_.wireGap / 2, city_.wireGap / 2})
                    for (double ob : {-city_.wireGap / 2, city_.wireGap / 2}) {
                        Path pa = Offset(ma.lane, oa), pb = Offset(mb.lane, ob);
                        for (size_t i = 1; i < pa.size() && !cross; ++i)
                            for (size_t j = 1; j < pb.size() && !cross; ++j)
                                cross = SegmentsCross(pa[i - 1].p, pa[i].p, pb[j - 1].p, pb[j].p, nullptr);
                    }
                if (!cross) continue;
                ++crossingAt[static_cast<size_t>(ma.node)];
                bool listed = std::find(city_.crossings.begin(), city_.crossings.end(), ma.node) !=
                                  city_.crossings.end() ||
                              std::find(city_.yardCrossings.begin(), city_.yardCrossings.end(), ma.node) !=
                                  city_.yardCrossings.end();
                if (!listed)
                    Fail(city_, city_.nodes[static_cast<size_t>(ma.node)].where,
                         "the wires from " + Quote(city_.NodeName(net_.StartNode(ma.in))) + " to " +
                             Quote(city_.NodeName(net_.EndNode(ma.out))) + " cross those from " +
                             Quote(city_.NodeName(net_.StartNode(mb.in))) + " to " +
                             Quote(city_.NodeName(net_.EndNode(mb.out))) +
                             ": list the node under \"crossings\"");
            }
        }
        // The list must hold both ways: a node entered here without crossing wires is a fault too.
        // Entries in yardCrossings are not checked for this.
        for (size_t i = 0; i < city_.crossings.size(); ++i)
            if (crossingAt[static_cast<size_t>(city_.crossings[i])] == 0)
                Fail(city_, "crossings[" + std::to_string(i) + "]",
                     "no wires cross at node " + Quote(city_.NodeName(city_.crossings[i])));
    }
};

}  // namespace

// The result keeps a pointer to city and reads it for lanes and names, so the city must outlive
// the network.
Network BuildNetwork(const City& city) {
    return NetworkBuilder(city).Build();
}

// Lists the wired runs first, then the wired movements, each with a name that can be shown to the
// user. Each entry is the lane's middle line, not the two wires beside it. The order follows the
// description and the building steps, so it is the same on every run.
std::vector<WiredLane> WiredLanes(const Network& net) {
    std::vector<WiredLane> out;
    for (size_t e = 0; e < net.edges.size(); ++e)
        for (bool fwd : {true, false}) {
            Run r{static_cast<int>(e), fwd};
            if (net.LanesOf(r) == 0 || !net.Wired(r)) continue;
            out.push_back({net.RunName(r), net.RunLane(r)});
        }
    for (const Movement& m : net.movements)
        if (m.wired)
            out.push_back({net.city->NodeName(m.node) + " from " + net.city->NodeName(net.StartNode(m.in)) +
                               " to " + net.city->NodeName(net.EndNode(m.out)),
                           m.lane});
    return out;
}

}  // namespace mapbuilder
