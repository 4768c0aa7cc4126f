#pragma once
// Turns a checked network into the scene file: roads, ground, wires, switches, supports, signals,
// markers, routes, the depot, buildings, trees, sky and the vehicles.
#include <string>
#include <vector>

#include "tools/mapbuilder/city.h"
#include "tools/mapbuilder/network.h"

namespace mapbuilder {

struct SceneOptions {
    // Folder of the vehicle templates. When set, a vehicle whose model has no template there is
    // made from the description's "fallbackModel" instead (and a note says so).
    std::string templatesDir;
    // When set, every tree gets a random turn about the vertical and one random size factor in
    // [minScale, maxScale] for all three axes, drawn from a sequence of their own so that nothing
    // else of the map moves (--randomize-trees MIN MAX).
    bool randomizeTrees = false;
    double minScale = 0.9, maxScale = 1.1;
};

struct SceneStats {
    double wiredStreetKm = 0;  // street length with wires in both directions
    double wireKm = 0;         // length of contact wire (each of the two wires counted)
    int junctions = 0, lights = 0, forks = 0, crossings = 0;
    int objects = 0, buildings = 0, trees = 0, vehicles = 0, aiVehicles = 0;
    int stops = 0, passengers = 0, turnMarkers = 0, bridges = 0;
    std::vector<std::string> routes;  // "name (length km)"
};

struct SceneResult {
    std::string json;
    std::vector<std::string> notes;
    SceneStats stats;
};

// The scene of a checked description; throws BuildError for faults found only now (vehicle places).
SceneResult BuildScene(const City& city, const Network& net, const SceneOptions& options);

// Reads, checks and builds in one go.
SceneResult BuildMapFile(const std::string& cityPath, const SceneOptions& options);

}  // namespace mapbuilder
