// The map builder's city description: read, checked, and built into a scene. Every fault in the
// description must be a BuildError; anything else escaping is a finding.
#include "fuzz/fuzz_support.h"
#include "tools/mapbuilder/city.h"
#include "tools/mapbuilder/network.h"
#include "tools/mapbuilder/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        mapbuilder::City city =
            mapbuilder::ParseCity(std::string(fuzz::AsText(data, size)), "maps/Fuzz/city.json");
        mapbuilder::Network net = mapbuilder::BuildNetwork(city);
        mapbuilder::BuildScene(city, net, {});
    } catch (const mapbuilder::BuildError&) {
    }
    return 0;
}
