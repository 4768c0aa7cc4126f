#pragma once
// Builds a model's template: the object tree a scene copies for every vehicle of that model.
#include <string>

#include "engine/core/json.h"
#include "tools/vehiclegen/model.h"

namespace vehiclegen {

eng::Json BuildTemplate(const Model& m);
// The template file's text: a short header comment, then the object.
std::string TemplateText(const Model& m);

// Content paths of a model's pictures.
std::string LiveryPath(const Model& m);       // "liveries/<name>/default.png"
std::string LayoutGuidePath(const Model& m);  // "liveries/<name>/layout.png"

}  // namespace vehiclegen
