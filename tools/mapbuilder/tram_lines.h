#pragma once
// Tram lines of a map, described in content/maps/<Map>/trams.json beside city.json (README.md):
// closed double tracks laid on their own ground between the streets, crossing streets where they
// meet them, with their own overhead wires on centre poles and the trams that run on them.
#include <string>
#include <vector>

#include "tools/mapbuilder/geom.h"

namespace mapbuilder {

struct TramSignalDesc {
    std::string street;  // every crossing of the line with this street gets traffic lights
    double xTime = 14, zTime = 10, bufferTime = 3;
    std::string where;
};

struct TramLineDesc {
    std::string name;
    std::vector<Vec2> points;  // corners of the closed centre line, in the direction of track 1
    double radius = 40;        // of the curves at the corners
    double gap = 4;            // between the two tracks' centres
    std::string model;         // tram template
    int trams = 2;             // on each track
    std::vector<TramSignalDesc> signals;
    std::string where;
};

// Reads trams.json; `file` names it in messages. Throws BuildError naming the place.
std::vector<TramLineDesc> ParseTramLines(const std::string& text, const std::string& file);

// The centre line of a line: the corners joined by straight stretches and arcs of its radius, closed
// (its last point is its first).
// Throws BuildError when a stretch is too short for the curves at its ends.
Path TramCentreLine(const TramLineDesc& line, const std::string& file);

}  // namespace mapbuilder
