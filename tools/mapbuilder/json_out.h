#pragma once
// Compact, byte-stable JSON text: no spaces, keys in insertion order, every float rounded to the
// millimetre and written without trailing zeros ("1.5", "2", "-0.125"), so the same scene gives the
// same bytes on every run and machine.
#include <string>

#include <nlohmann/json.hpp>

namespace mapbuilder {

using Json = nlohmann::ordered_json;

// A float rounded to 3 decimals (what the writer prints); -0 becomes 0.
double Mm(double v);
std::string WriteCompact(const Json& j);

}  // namespace mapbuilder
