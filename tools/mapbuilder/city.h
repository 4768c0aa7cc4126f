#pragma once
// The compact description of a city (content/maps/<Map>/city.json) as read by the map builder.
// README.md in this folder documents the file; every fault found while reading or checking it is a
// BuildError whose message names the file, the JSON path and the node, street or route concerned.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/mapbuilder/geom.h"
#include "tools/mapbuilder/tram_lines.h"

namespace mapbuilder {

class BuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct NodeDesc {
    std::string name;
    Vec2 at;
    double radius = 30;    // bend radius where exactly two edges meet
    double setback = -1;   // distance of the lane ends from the node; < 0: worked out
    std::string priority;  // at a junction without signals: the street with right of way; empty:
                           // the vehicle coming from the right has it
    std::string where;     // JSON path, for messages
};

// One edge of the street graph: consecutive nodes of a street.
struct EdgeDesc {
    std::string street;
    int from = -1, to = -1;  // node indices
    int lanesForward = 1, lanesBackward = 1;
    bool wiredForward = false, wiredBackward = false;
    int wiredLane = 0;      // counted from the kerb: 0 is the rightmost lane
    std::vector<Vec2> via;  // bend points between the two nodes
    double radius = 40;     // radius of the bends at the via points
    bool yard = false;      // a depot track: no kerbs, pavements or supports of its own
    std::string where;
};

struct ForkDesc {
    int node = -1, from = -1, left = -1, right = -1;
    std::string where;
};

struct LinkDesc {
    int node = -1, from = -1, to = -1;
    std::string where;
};

struct RouteDesc {
    std::string name;
    std::vector<int> nodes;  // a loop: the last node leads back to the first
    std::string where;
};

struct LightDesc {
    int node = -1;
    double xTime = 15, zTime = 12, bufferTime = 3;
    bool notWorking = false;
    std::string xStreet;  // the street whose approaches are direction X; empty: the busiest
    std::string where;
};

struct BatteryDesc {
    std::string name;
    std::vector<int> nodes;  // the unwired stretch, two or more consecutive nodes
    std::vector<std::string> routes;
    std::string where;
};

struct DepotDesc {
    std::string name;
    int gate = -1;  // the node where the yard meets its street
    int tracks = 4;
    double spacing = 6, length = 100, throat = 45;
    int spawnTrack = 1;
    std::string where;
    // Worked out from the above: the heading out of the gate, and per track (1-based; 0 is the
    // inbound siding) the node where it starts and the front end of its straight part.
    Vec2 heading;
    std::vector<int> startNodes;
    std::vector<Vec2> fronts;
};

struct VehicleDesc {
    std::string model;
    std::string route;         // AI on this route ...
    std::optional<double> at;  // ... this many metres along it from its first node
    std::string depot;         // or parked in this depot ...
    int track = 1, slot = 0;   // ... on this track (1 = leftmost facing the gate), slot 0 at the front
    bool control = false;      // the one vehicle under the player's control
    bool broken = false;       // broken down in the depot: waits for the tow truck, never on a route
    std::string train;         // on a route: the model of a second vehicle coupled behind it
    std::string where;
};

// A stop on the kerb lane of one direction of a street; it serves every route driving past it.
struct StopDesc {
    std::string name;
    int from = -1, to = -1;    // consecutive nodes of a street, in the direction of travel
    std::optional<double> at;  // metres from `from` along the street; none: halfway
    int passengers = 0;        // 3 to 6; 0: drawn from the seed
    bool shelter = true;       // a shelter beside the sign, or the sign alone
    std::string where;
};

struct SceneryDesc {
    double buildings = 0.8;  // share of the street frontage with buildings
    double trees = 0.7;      // share of pavement tree places with a tree
    int parkTrees = 200;
    double groundMargin = 250;
};

// A hill: the ground rises by `height` at its centre and falls off smoothly (a raised cosine) to
// nothing at `radius`; hills add up. The steepest grade is height * pi / (2 * radius).
struct HillDesc {
    std::string name;
    Vec2 at;
    double radius = 300, height = 10;
    std::string where;
};

// A river: its bed is cut `depth` metres into the ground along the centre line `points` across
// `width` metres; a street crossing it stays at its own level on a bridge.
struct RiverDesc {
    std::string name;
    std::vector<Vec2> points;
    double width = 40, depth = 5;
    std::string where;
};

// An open square: paved, kept free of buildings and trees, with a landmark (a domed church, a
// town hall) at its centre when it has one.
struct SquareDesc {
    std::string name;
    Vec2 at;
    double width = 100, depth = 100;                                  // along x and z
    double landmarkWidth = 0, landmarkDepth = 0, landmarkHeight = 0;  // no landmark when 0
    std::string where;
};

struct TerrainDesc {
    std::vector<HillDesc> hills;
    std::vector<RiverDesc> rivers;
    bool Flat() const { return hills.empty() && rivers.empty(); }
};

struct City {
    std::string file;  // as given, for messages
    std::string map;
    unsigned seed = 1;
    std::string season = "summer";
    double laneWidth = 3.5;
    double wireHeight = 5.8, wireGap = 0.6;
    double junctionMargin = 12;
    std::string fallbackModel = "Trolleybus";
    std::vector<NodeDesc> nodes;
    std::map<std::string, int> nodeIndex;
    std::vector<EdgeDesc> edges;
    std::vector<ForkDesc> forks;
    std::vector<LinkDesc> links;
    std::vector<int> crossings;
    std::vector<int> yardCrossings;  // depot gates: their wires may cross without being listed
    std::vector<RouteDesc> routes;
    std::vector<LightDesc> lights;
    std::vector<BatteryDesc> batteries;
    std::vector<DepotDesc> depots;
    std::vector<VehicleDesc> vehicles;
    std::vector<StopDesc> stops;
    SceneryDesc scenery;
    TerrainDesc terrain;
    std::vector<SquareDesc> squares;
    // The grip of the roads and the ground, a factor on every tyre's grip (1: dry asphalt).
    double surfaceFriction = 1;
    std::vector<TramLineDesc> trams;  // from trams.json beside the description, when there is one

    const std::string& NodeName(int i) const { return nodes[static_cast<size_t>(i)].name; }
};

// Reads a description from text; `file` names it in messages.
City ParseCity(const std::string& text, const std::string& file);
// Reads content/maps/<Map>/city.json (or any path), and the tram lines of trams.json beside it.
City LoadCity(const std::string& path);

}  // namespace mapbuilder
