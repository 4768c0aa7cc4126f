/*
 * Holds one table for the whole program that maps component names and C++ types to their entries.
 * Register, in the header, builds an entry and Add files it under both keys; scene code then finds
 * it by name to create a component and by type to read or write its fields. The maps point into
 * the entry list, so entries are never removed.
 */
#include "engine/scene/registry.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "engine/core/log.h"

namespace eng {
namespace {

struct RegistryState {
    std::deque<ComponentRegistry::Entry> entries;  // deque: entries keep their address
    std::unordered_map<std::string, const ComponentRegistry::Entry*> byName;
    std::unordered_map<std::type_index, const ComponentRegistry::Entry*> byType;  // the first name
    std::vector<ComponentRegistry::Module> modules;
};

RegistryState& State() {
    static RegistryState s;
    return s;
}

}  // namespace

const ComponentRegistry::Entry& ComponentRegistry::Add(Entry e) {
    RegistryState& s = State();
    if (auto it = s.byName.find(e.name); it != s.byName.end()) {
        if (it->second->type != e.type)
            Log::Error("component name \"" + e.name +
                       "\" is already registered for another type; kept the first");
        return *it->second;
    }
    s.entries.push_back(std::move(e));
    const Entry* added = &s.entries.back();
    s.byName.emplace(added->name, added);
    // emplace keeps an existing key, so a type registered as "A" and then as "B" is found by both
    // names but saved as "A".
    s.byType.emplace(added->type, added);
    return *added;
}

const ComponentRegistry::Entry* ComponentRegistry::Find(std::string_view name) {
    auto& m = State().byName;
    auto it = m.find(std::string(name));
    return it == m.end() ? nullptr : it->second;
}

const ComponentRegistry::Entry* ComponentRegistry::Find(std::type_index type) {
    auto& m = State().byType;
    auto it = m.find(type);
    return it == m.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> out;
    for (const Entry& e : State().entries) out.push_back(e.name);
    return out;
}

void ComponentRegistry::AddModule(Module registerComponents) {
    if (!registerComponents) return;
    auto& m = State().modules;
    if (std::find(m.begin(), m.end(), registerComponents) != m.end()) return;
    // Listed before it runs, so a module that adds itself again, directly or through another,
    // returns above instead of recursing.
    m.push_back(registerComponents);
    registerComponents();
}

}  // namespace eng
