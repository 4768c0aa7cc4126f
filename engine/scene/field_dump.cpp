/*
 * Turns live components and objects into JSON for reading by people. DumpObject builds on
 * DumpComponent, which builds on DumpFields, where the registry entry of the component's type
 * writes the reflected fields.
 */
#include "engine/scene/field_dump.h"

#include "engine/core/world.h"
#include "engine/scene/registry.h"

namespace eng {

Json DumpFields(const Component& c) {
    const ComponentRegistry::Entry* e = ComponentRegistry::FindFor(c);
    if (!e) return Json::object();
    WriteContext ctx(&c.world());
    return e->write(c, ctx);
}

Json DumpComponent(const Component& c) {
    const ComponentRegistry::Entry* e = ComponentRegistry::FindFor(c);
    Json out{{"type", e ? e->name : std::string(c.typeName())}, {"enabled", c.enabled()}};
    Json fields = DumpFields(c);
    // Merged after the two header keys, so a reflected field named "type" or "enabled" replaces
    // the header's value.
    for (auto it = fields.begin(); it != fields.end(); ++it) out[it.key()] = it.value();
    return out;
}

Json DumpObject(const SceneObject& o) {
    std::string path = o.name();
    // Walks up to the root, prepending each ancestor: "body" under "bus1" becomes "bus1/body".
    for (const Transform* t = o.transform().parent(); t; t = t->parent())
        path = t->gameObject().name() + "/" + path;
    Json comps = Json::array();
    for (auto& c : o.components()) comps.push_back(DumpComponent(*c));
    return Json{{"name", o.name()},
                {"path", path},
                {"active", o.activeInHierarchy()},
                {"position", MathJson(o.transform().position())},
                {"rotation", MathJson(o.transform().rotation())},
                {"components", std::move(comps)}};
}

}  // namespace eng
