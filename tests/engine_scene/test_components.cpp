/*
 * Holds the event list that Lifecycle components append to and the fixture empties, and registers
 * the test components under the names given here.
 */
#include "tests/engine_scene/test_components.h"

#include "engine/scene/registry.h"

namespace scenetest {

std::vector<std::string>& Events() {
    static std::vector<std::string> e;
    return e;
}

// An unset peer or a zero value leaves its part out: object A with peer B and value 3 records
// "Awake:A peer=B value=3".
void Lifecycle::Awake() {
    // The fields are set before the wake: the peer's name shows it.
    Events().push_back("Awake:" + name() + (peer ? " peer=" + peer->name() : "") +
                       (value ? " value=" + std::to_string(value) : ""));
}

namespace {
void Register() {
    using eng::ComponentRegistry;
    ComponentRegistry::Register<Probe>("Probe");
    ComponentRegistry::Register<Marker>("Marker");
    ComponentRegistry::Register<OtherMarker>("OtherMarker");
    ComponentRegistry::Register<Plain>("Plain");
    ComponentRegistry::Register<Lifecycle>("Lifecycle");
}
}  // namespace

void RegisterTestComponents() {
    eng::ComponentRegistry::AddModule(&Register);
}

}  // namespace scenetest
