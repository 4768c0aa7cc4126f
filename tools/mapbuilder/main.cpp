// mapbuilder: writes a scene file from a city description.
//
//   mapbuilder content/maps/NSK/city.json content/scenes/NSK.json [--templates content/templates] [--quiet]
//
// On a fault in the description it prints one message naming the place and exits with 1; the old
// scene file is left as it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/mapbuilder/scene.h"

namespace {

// Reads the command line, has BuildMapFile turn the city description into scene text, and writes
// that text to the output path. The target is touched only after the build has succeeded, by way
// of a temporary file and a rename. Bad arguments give exit code 2, a fault in the description or
// a failed write gives 1. Messages and notes go to stderr, the closing statistics to stdout.
int Usage() {
    std::fprintf(
        stderr,
        "usage: mapbuilder CITY.json OUT.json [--templates DIR] [--randomize-trees MIN MAX] [--quiet]\n");
    return 2;
}

bool WriteFile(const std::string& path, const std::string& text) {
    // Write beside the target and rename, so a failed write never leaves half a scene.
    std::string tmp = path + ".tmp";
    {
        // Binary mode keeps line ends untranslated, so the bytes match on every platform. The
        // enclosing block closes the stream before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) return false;
    }
    // With an error code the rename reports failure through the return value instead of throwing
    // past main's handler, which catches BuildError only.
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    std::string in, out;
    mapbuilder::SceneOptions options;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        // An option that lacks its values fails the i + 1 or i + 2 test, falls through to the '-'
        // branch and ends in the usage text.
        if (std::strcmp(argv[i], "--templates") == 0 && i + 1 < argc) {
            options.templatesDir = argv[++i];
        } else if (std::strcmp(argv[i], "--randomize-trees") == 0 && i + 2 < argc) {
            options.randomizeTrees = true;
            options.minScale = std::atof(argv[++i]);
            options.maxScale = std::atof(argv[++i]);
            // The negated comparisons also reject NaN, and atof turns a word such as "abc" into 0,
            // which fails MIN > 0.
            if (!(options.minScale > 0) || !(options.maxScale >= options.minScale) || options.maxScale > 10) {
                std::fprintf(stderr, "mapbuilder: --randomize-trees needs 0 < MIN <= MAX <= 10\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else if (argv[i][0] == '-') {
            return Usage();
        } else if (in.empty()) {
            in = argv[i];
        } else if (out.empty()) {
            out = argv[i];
        } else {
            return Usage();
        }
    }
    if (in.empty() || out.empty()) return Usage();
    mapbuilder::SceneResult r;
    try {
        r = mapbuilder::BuildMapFile(in, options);
    } catch (const mapbuilder::BuildError& e) {
        std::fprintf(stderr, "mapbuilder: %s\n", e.what());
        return 1;
    }
    if (!WriteFile(out, r.json)) {
        std::fprintf(stderr, "mapbuilder: %s cannot be written\n", out.c_str());
        return 1;
    }
    // Notes are printed even with --quiet, which silences just the statistics and the route list.
    for (const std::string& n : r.notes) std::fprintf(stderr, "mapbuilder: note: %s\n", n.c_str());
    if (!quiet) {
        const mapbuilder::SceneStats& s = r.stats;
        std::printf(
            "mapbuilder: %s: %.2f km of streets wired both ways, %.2f km of contact wire, %d junctions "
            "(%d with lights), %d switches, %d wire crossings, %d buildings, %d trees, %d vehicles "
            "(%d AI), %d stops with %d passengers, %d turn blinker markers, %d bridges, %d objects, %zu "
            "bytes\n",
            out.c_str(), s.wiredStreetKm, s.wireKm, s.junctions, s.lights, s.forks, s.crossings, s.buildings,
            s.trees, s.vehicles, s.aiVehicles, s.stops, s.passengers, s.turnMarkers, s.bridges, s.objects,
            r.json.size());
        for (const std::string& route : s.routes) std::printf("mapbuilder:   route %s\n", route.c_str());
    }
    return 0;
}
