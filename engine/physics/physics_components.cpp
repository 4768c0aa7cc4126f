// Scene-file names of the physics components.
#include "engine/physics/physics_components.h"

#include "engine/scene/registry.h"

namespace eng {

// Ties each component type to the literal string scene files know it by, independent of the C++
// class name: a class can be renamed freely, but changing its string stops scenes saved under the
// old one from matching.
void RegisterPhysicsComponents() {
    ComponentRegistry::Register<Rigidbody>("Rigidbody");
    ComponentRegistry::Register<BoxCollider>("BoxCollider");
    ComponentRegistry::Register<SphereCollider>("SphereCollider");
    ComponentRegistry::Register<CapsuleCollider>("CapsuleCollider");
    ComponentRegistry::Register<MeshCollider>("MeshCollider");
    ComponentRegistry::Register<WheelCollider>("WheelCollider");
    ComponentRegistry::Register<ConfigurableJoint>("ConfigurableJoint");
    ComponentRegistry::Register<CharacterController>("CharacterController");
}

}  // namespace eng
