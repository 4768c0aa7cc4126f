#pragma once
// Writes JSON the way a person would lay it out: short values on one line, long number lists
// wrapped, numbers with at most four decimals. The same document always gives the same bytes.
#include <string>

#include "engine/core/json.h"

namespace vehiclegen {

// A number rounded to the four decimals the files keep (and -0 made 0).
double R4(double v);

std::string FormatJson(const eng::Json& j, int width = 110);

}  // namespace vehiclegen
