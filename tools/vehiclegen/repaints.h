#pragma once
// The liveries every model ships beside its own look, painted on the model's own texture layout:
// the city's colours, an advertising wrap and a historic scheme. They are what the livery pack
// holds (content/liveries/<Model>/repaints/<name>.png, entry Repaints/<Model>/<name>.png).
#include <string>
#include <vector>

#include "tools/vehiclegen/image.h"
#include "tools/vehiclegen/model.h"

namespace vehiclegen {

struct NamedLivery {
    std::string name;  // the file name without ".png"
    Image picture;
};

std::vector<NamedLivery> PaintExtraLiveries(const Model& m);

// "liveries/<model>/repaints/<name>.png"
std::string ExtraLiveryPath(const Model& m, const std::string& name);

}  // namespace vehiclegen
