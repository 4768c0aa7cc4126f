#pragma once
// Reflected fields as JSON for state dumps, logs and tools. References are written as the name of
// the object they point at, or null when they point at nothing (never set, or destroyed).
#include "engine/core/json.h"
#include "engine/scene/field_io.h"

namespace eng {

class Component;
class SceneObject;

// The component's reflected fields ({} when its type is not registered or has none).
Json DumpFields(const Component& c);
// {"type": name, "enabled": bool, ...fields}.
Json DumpComponent(const Component& c);
// {"name", "path", "active", "position", "rotation", "components": [...]}, world pose.
Json DumpObject(const SceneObject& o);
// The fields of a plain record (a Trolleybus companion, an Axis).
template <class T>
Json DumpRecord(const T& record, const World* world = nullptr) {
    WriteContext ctx(world);
    return WriteRecord(record, ctx);
}

}  // namespace eng
