#pragma once
// Tram templates: the body shell and livery of the trolleybus models on a tram's frame. A tram is a
// container that never moves holding the body (`Tram`, `TramAI`, the pantograph, the ray origin and
// a hull that the trolleybuses' and other trams' rays see) and two bogies with their wheels.
#include <string>

#include "engine/core/json.h"
#include "tools/vehiclegen/model.h"

namespace vehiclegen {

// The tram table (content/vehicles/trams.json) has the model table's format: "axles" are the
// bogie centres (front, rear), "maxSpeed" the cruising speed.
eng::Json BuildTramTemplate(const Model& m);
std::string TramTemplateText(const Model& m);

}  // namespace vehiclegen
