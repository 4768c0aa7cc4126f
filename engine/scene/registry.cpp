#include "engine/scene/registry.h"

#include <algorithm>
#include <deque>

#include "engine/core/log.h"

namespace eng {
namespace {

struct RegistryState {
    std::deque<ComponentRegistry::Entry> entries;  // deque: entries keep their address
    std::vector<ComponentRegistry::Module> modules;
};

RegistryState& State() {
    static RegistryState s;
    return s;
}

}  // namespace

const ComponentRegistry::Entry& ComponentRegistry::Add(Entry e) {
    RegistryState& s = State();
    for (const Entry& old : s.entries) {
        if (old.name != e.name) continue;
        if (old.type != e.type)
            Log::Error("component name \"" + e.name +
                       "\" is already registered for another type; kept the first");
        return old;
    }
    s.entries.push_back(std::move(e));
    return s.entries.back();
}

const ComponentRegistry::Entry* ComponentRegistry::Find(std::string_view name) {
    for (const Entry& e : State().entries)
        if (e.name == name) return &e;
    return nullptr;
}

const ComponentRegistry::Entry* ComponentRegistry::Find(std::type_index type) {
    for (const Entry& e : State().entries)
        if (e.type == type) return &e;
    return nullptr;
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
    m.push_back(registerComponents);
    registerComponents();
}

}  // namespace eng
