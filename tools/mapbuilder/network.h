#pragma once
// The street and wire network worked out from a description: the centre line of every edge, where
// lanes end at each node, the lane paths through every node (movements), the forks of the wires and
// the driving path of every route. Every check of the description that needs geometry is made here.
#include <string>
#include <vector>

#include "tools/mapbuilder/city.h"

namespace mapbuilder {

// One direction of travel along an edge.
struct Run {
    int edge = -1;
    bool forward = true;  // from the edge's first node to its second
    bool operator==(const Run& o) const { return edge == o.edge && forward == o.forward; }
};

struct EdgeGeo {
    Path centre;  // whole centre line, first node to second
    double length = 0;
    double trimFrom = 0, trimTo = 0;     // lane ends' distances from the two nodes
    Path trimmed;                        // the centre line between the lane ends
    double halfRight = 0, halfLeft = 0;  // road edge distances from the centre line (forward frame)
    bool anyWires = false;
};

struct NodeGeo {
    std::vector<int> edges;  // in description order
    double setback = 0;
};

// A way through a node from the end of one run's lane to the start of another's.
struct Movement {
    int node = -1;
    Run in, out;
    bool wired = false;  // both runs carry wires: the connection carries them too
    Path lane;           // lane centre from the in-lane's end to the out-lane's start
    double minRadius = 0;
    int fork = -1;                    // index into Network::forks when this is a fork branch
    bool left = false;                // the left branch of its fork
    std::vector<std::string> routes;  // routes that take this movement
};

struct Fork {
    int desc = -1;  // index into City::forks
    int node = -1;
    Run in;
    int left = -1, right = -1;  // movement indices
    double lead = 6;            // the branches share this many metres of wire before the node area
    Sample point;               // the fork point on the in-lane, where the trunk wire ends
};

struct RouteStep {
    Run run;
    int movement = -1;  // the movement at the end of the run, into the next step
};

struct RoutePlan {
    std::string name;
    std::string id;
    std::vector<RouteStep> steps;
    Path lane;  // the whole loop, starting where the first run's lane starts
    // [start, end] arc-length ranges of `lane` that run without wires, with the battery stretch name.
    struct Unwired {
        double from = 0, to = 0;
        std::string stretch;
    };
    std::vector<Unwired> unwired;
    std::vector<double> runStart;  // per step, where its run's lane begins along `lane`
};

// The halting zone of a stop reaches this far ahead of the stop's point.
constexpr double kStopZoneLength = 20;

// A stop placed on its lane. Its point is where the front of an arriving vehicle enters the zone.
struct StopPlace {
    int desc = -1;  // index into City::stops
    Run run;
    int lane = 0;  // lane of the run, from the kerb
    double s = 0;  // metres along the run's lane
    Sample at;
    std::vector<std::string> routes;  // the routes that drive past it, in description order
};

struct Network {
    const City* city = nullptr;
    std::vector<EdgeGeo> edges;
    std::vector<NodeGeo> nodes;
    std::vector<Movement> movements;
    std::vector<Fork> forks;
    std::vector<RoutePlan> routes;
    std::vector<StopPlace> stops;

    // Lane `fromKerb` (0 = rightmost) of a run, in the direction of travel, between the lane ends.
    Path LanePath(Run run, int fromKerb) const;
    // The lane of a run that routes and wires use: the wired lane where there are wires, else the kerb lane.
    Path RunLane(Run run) const;
    bool Wired(Run run) const;
    int LanesOf(Run run) const;
    // Signed offset of lane `fromKerb` of a run from the centre line, positive to the right of travel.
    double LaneOffset(Run run, int fromKerb) const;
    // Node a run starts from / leads to.
    int StartNode(Run run) const;
    int EndNode(Run run) const;
    // The run from node a to node b, if an edge joins them.
    bool FindRun(int a, int b, Run* run) const;
    std::string RunName(Run run) const;  // "Lenina Ave eastbound S1-S2"
    std::string Heading(Run run) const;  // "eastbound", "northbound", ...
    // Index of the movement at `node` from `in` to `out`, -1 when none.
    int FindMovement(int node, Run in, Run out) const;
};

// Works the network out and checks the description; throws BuildError naming the place.
Network BuildNetwork(const City& city);

// A lane that carries wires: every wired run and every wired movement, centre line at road level.
struct WiredLane {
    std::string name;
    Path lane;
};
std::vector<WiredLane> WiredLanes(const Network& net);

}  // namespace mapbuilder
