#pragma once
// The state dump of a headless run: one JSON document with `time` and one array per kind of thing
// the game has ("vehicles", "switches", ...). Each subsystem of the game adds its own section.
#include <functional>
#include <string>

#include "engine/core/json.h"

namespace eng {

class World;

class StateDump {
public:
    using Section = std::function<Json(World&)>;
    // Adds (or replaces) the section written under `name`.
    static void AddSection(const std::string& name, Section section);
    static void ClearSections();
    static Json Build(World& world);
    // Writes the document atomically; false (with a logged error) when it could not be written.
    static bool Write(World& world, const std::string& path);
};

}  // namespace eng
