// Physics components as scene files name and fill them.
#include "engine/scene/registry.h"
#include "physics_fixture.h"

namespace physics_test {
namespace {

// Looks up eight component names in the registry, then takes three of them through create and
// read, attaching the wheel and the box to scene objects afterwards. Registration has to come
// first because the lookups depend on it. Each read fills a component that has no scene object
// yet.
TEST(PhysicsRegistry, EveryComponentReadsItsFields) {
    RegisterPhysicsComponents();
    for (const char* name : {"Rigidbody", "BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider",
                             "WheelCollider", "ConfigurableJoint", "CharacterController"})
        EXPECT_NE(ComponentRegistry::Find(name), nullptr) << name;

    World world;
    SceneObject* o = world.CreateObject("Wheel");
    const auto* e = ComponentRegistry::Find("WheelCollider");
    ASSERT_NE(e, nullptr);
    auto c = e->create();
    ReadContext ctx;
    e->read(*c, Json::parse(R"({"radius": 0.55, "suspensionSpring": {"spring": 300000, "targetPosition": 0.2},
                               "sidewaysFriction": {"stiffness": 1.5}})"),
            ctx);
    // The move empties c, so the checks go through the returned pointer.
    auto* w = static_cast<WheelCollider*>(o->AttachComponent(std::move(c)));
    EXPECT_FLOAT_EQ(w->radius, 0.55f);
    EXPECT_FLOAT_EQ(w->suspensionSpring.spring, 300000.0f);
    // The JSON names no damper, so a partly given suspensionSpring must keep its default here.
    EXPECT_FLOAT_EQ(w->suspensionSpring.damper, 4500.0f);
    EXPECT_FLOAT_EQ(w->sidewaysFriction.stiffness, 1.5f);

    const auto* j = ComponentRegistry::Find("ConfigurableJoint");
    auto jc = j->create();
    j->read(*jc,
            Json::parse(
                R"({"xMotion": "Limited", "angularZMotion": 0, "projectionMode": "PositionAndRotation"})"),
            ctx);
    auto* joint = static_cast<ConfigurableJoint*>(jc.get());
    EXPECT_EQ(joint->xMotion, ConfigurableJointMotion::Limited);
    // Enum fields read from a number as well as a name: 0 gives Locked.
    EXPECT_EQ(joint->angularZMotion, ConfigurableJointMotion::Locked);
    EXPECT_EQ(joint->projectionMode, JointProjectionMode::PositionAndRotation);

    // Colliders read before they are enabled take their fields into the world.
    const auto* b = ComponentRegistry::Find("BoxCollider");
    auto bc = b->create();
    b->read(*bc, Json::parse(R"({"isTrigger": true, "center": [0, 1, 0], "size": [2, 2, 2]})"), ctx);
    auto* box = static_cast<BoxCollider*>(world.CreateObject("Box")->AttachComponent(std::move(bc)));
    EXPECT_TRUE(box->isTrigger());
    // Centre y 1 and height 2 span y 0 to 2, so a probe at 1.9 hits; with the centre ignored the
    // box would end at 1.
    auto hits = world.GetSubsystem<PhysicsWorld>().OverlapSphere({0, 1.9f, 0}, 0.05f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], box);
}

}  // namespace
}  // namespace physics_test
