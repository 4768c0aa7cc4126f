#pragma once
// Small scenes for the physics tests: a world at the 0.02 s step, a mesh ground, objects with
// components in a line each, and a recorder of trigger calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics_components.h"

namespace physics_test {

using namespace eng;

// Records every trigger call its object receives.
class TriggerLog : public Component {
public:
    struct Call {
        char kind;  // 'E'nter, 'S'tay, e'X'it
        Collider* other;
    };
    std::vector<Call> calls;
    void OnTriggerEnter(Collider& o) override { calls.push_back({'E', &o}); }
    void OnTriggerStay(Collider& o) override { calls.push_back({'S', &o}); }
    void OnTriggerExit(Collider& o) override { calls.push_back({'X', &o}); }
    int Count(char kind, const Collider* other = nullptr) const {
        int n = 0;
        for (const Call& c : calls)
            if (c.kind == kind && (!other || c.other == other)) ++n;
        return n;
    }
};

class PhysicsFixture : public ::testing::Test {
protected:
    World world;
    PhysicsWorld& physics = world.GetSubsystem<PhysicsWorld>();

    SceneObject* Make(const std::string& name, Vector3 pos = {}, SceneObject* parent = nullptr) {
        SceneObject* o = world.CreateObject(name, parent ? &parent->transform() : nullptr);
        if (parent)
            o->transform().SetLocalPosition(pos);
        else
            o->transform().SetPosition(pos);
        return o;
    }

    // A flat square grid of triangles at height y, `half` metres to each side.
    MeshCollider* Ground(float half = 200.0f, float cell = 20.0f, float y = 0.0f) {
        SceneObject* g = Make("Ground", {0, y, 0});
        auto* mc = g->AddComponent<MeshCollider>();
        std::vector<Vector3> v;
        std::vector<int> t;
        int n = static_cast<int>(2 * half / cell);
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j)
                v.push_back({-half + static_cast<float>(i) * cell, 0, -half + static_cast<float>(j) * cell});
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                int a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
                t.insert(t.end(), {a, b, d, a, d, c});
            }
        mc->SetMesh(std::move(v), std::move(t));
        return mc;
    }

    BoxCollider* StaticBox(Vector3 pos, Vector3 size, bool trigger = false, const std::string& name = "Box") {
        auto* b = Make(name, pos)->AddComponent<BoxCollider>();
        b->SetSize(size);
        b->SetIsTrigger(trigger);
        return b;
    }

    void Steps(int n) {
        for (int i = 0; i < n; ++i) world.Frame(0.02f);
    }
    void Seconds(float s) { Steps(static_cast<int>(s / 0.02f + 0.5f)); }
};

// A two-axle trolleybus of 12 t: body box 2.5 × 2.6 × 11.5 m, wheel radius 0.5 m, front axle at
// local -Z (the direction it drives with negative torque), rear axle driven.
struct Bus {
    SceneObject* root = nullptr;
    Rigidbody* rb = nullptr;
    BoxCollider* body = nullptr;
    WheelCollider* wheels[4] = {};  // front left, front right, rear left, rear right
    void Motor(float torque) {
        wheels[2]->motorTorque = torque;
        wheels[3]->motorTorque = torque;
    }
    void Brake(float torque) {
        for (auto* w : wheels) w->brakeTorque = torque;
    }
    void Steer(float deg) {
        wheels[0]->steerAngle = deg;
        wheels[1]->steerAngle = deg;
    }
};

inline Bus MakeBus(World& world, Vector3 pos, float mass = 12000.0f,
                   Quaternion rot = Quaternion::identity()) {
    Bus bus;
    bus.root = world.CreateObject("Trolleybus");
    bus.root->transform().SetPositionAndRotation(pos, rot);
    SceneObject* body = world.CreateObject("Body", &bus.root->transform());
    body->SetTag("Trolleybus");
    bus.body = body->AddComponent<BoxCollider>();
    bus.body->SetCenter({0, 2.2f, 0});
    bus.body->SetSize({2.5f, 2.6f, 11.5f});
    const Vector3 mounts[4] = {
        {1.1f, 0.6f, -3.2f}, {-1.1f, 0.6f, -3.2f}, {1.1f, 0.6f, 2.8f}, {-1.1f, 0.6f, 2.8f}};
    for (int i = 0; i < 4; ++i) {
        SceneObject* wo = world.CreateObject("Wheel" + std::to_string(i), &bus.root->transform());
        wo->transform().SetLocalPosition(mounts[i]);
        auto* w = wo->AddComponent<WheelCollider>();
        w->radius = 0.5f;
        w->mass = 100;
        w->suspensionDistance = 0.3f;
        w->suspensionSpring = {300000.0f, 25000.0f, 0.2f};
        bus.wheels[i] = w;
    }
    bus.rb = bus.root->AddComponent<Rigidbody>();
    bus.rb->SetMass(mass);
    bus.rb->SetCenterOfMass({0, 1.2f, 0});
    return bus;
}

}  // namespace physics_test
