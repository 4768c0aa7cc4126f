#pragma once
// A small city description for the map builder's tests: a square of wired streets with a fork at B
// (left up East St, right on to the dead end E), a depot north of North St, one route round the
// square and a stop on South St. Tests change parts of it to break it in one place.
#include <nlohmann/json.hpp>

namespace mapbuilder_test {

inline nlohmann::json MiniCity() {
    return nlohmann::json::parse(R"({
  "map": "Mini",
  "seed": 7,
  "nodes": {
    "A": {"at": [0, 0], "radius": 30}, "B": [300, 0], "E": [600, 0], "C": {"at": [300, 300], "radius": 30},
    "N": [150, 300], "D": {"at": [0, 300], "radius": 30}, "G": [150, 420]
  },
  "streets": [
    {"name": "South St", "lanes": [1, 1], "wires": "both", "nodes": ["A", "B", "E"]},
    {"name": "East St", "lanes": [1, 1], "wires": "both", "nodes": ["B", "C"]},
    {"name": "North St", "lanes": [1, 1], "wires": "both", "nodes": ["C", "N", "D"]},
    {"name": "West St", "lanes": [1, 1], "wires": "both",
     "nodes": ["D", {"via": [[-30, 150]], "radius": 200}, "A"]},
    {"name": "Depot Ln", "lanes": [1, 1], "wires": "both", "nodes": ["G", "N"]}
  ],
  "forks": [{"node": "B", "from": "A", "left": "C", "right": "E"}],
  "crossings": ["B"],
  "routes": [{"name": "1", "nodes": ["A", "B", "C", "N", "D"]}],
  "lights": [{"node": "N"}],
  "depots": [{"name": "Yard", "gate": "G", "tracks": 2, "length": 60, "throat": 30}],
  "vehicles": [
    {"model": "Trolleybus", "depot": "Yard", "track": 2, "control": true},
    {"model": "Trolleybus", "route": "1", "at": 100}
  ],
  "stops": [{"name": "Market", "from": "A", "to": "B", "at": 150}],
  "scenery": {"buildings": 0.5, "trees": 0.5, "parkTrees": 20, "groundMargin": 100}
})");
}

}  // namespace mapbuilder_test
