#pragma once
// The JSON document type of scene files, state dumps and tools. Game code uses it through this header.
#include <nlohmann/json.hpp>

namespace eng {
using Json = nlohmann::ordered_json;
}
