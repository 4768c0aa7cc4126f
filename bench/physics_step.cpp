// One physics step with 10, 50 and 200 four-wheel 12 t trolleybuses driving circles on a road mesh
// (800 × 800 m, 5 m cells, 51 200 triangles). Each vehicle has a body box, two child trigger boxes
// (doors) and two kinematic pole tips, as the game's vehicles do; each step its driver caps the speed
// at 8 m/s like the game's drive train. Reported: microseconds per vehicle per step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics_components.h"

namespace {

using namespace eng;

class Driver : public Component {
public:
    Rigidbody* rb = nullptr;
    WheelCollider* wheels[4] = {};
    void FixedUpdate() override {
        Vector3 v = rb->velocity();
        float s = v.magnitude();
        for (int i = 2; i < 4; ++i) wheels[i]->motorTorque = s < 8 ? -4200.0f : 0.0f;
        if (s >= 8) rb->SetVelocity(v.normalized() * 8);
    }
};

void BuildGround(World& world, float half, float cell) {
    auto* mc = world.CreateObject("Road")->AddComponent<MeshCollider>();
    std::vector<Vector3> v;
    std::vector<int> t;
    int n = static_cast<int>(2 * half / cell);
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) v.push_back({-half + i * cell, 0, -half + j * cell});
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
            t.insert(t.end(), {a, b, d, a, d, c});
        }
    mc->SetMesh(std::move(v), std::move(t));
}

void BuildBus(World& world, Vector3 pos) {
    SceneObject* root = world.CreateObject("Trolleybus");
    root->transform().SetPosition(pos);
    root->SetLayer(6);
    SceneObject* body = world.CreateObject("Body", &root->transform());
    body->SetTag("Trolleybus");
    auto* box = body->AddComponent<BoxCollider>();
    box->SetCenter({0, 2.2f, 0});
    box->SetSize({2.5f, 2.6f, 11.5f});
    for (float z : {-3.5f, 1.0f}) {
        SceneObject* door = world.CreateObject("Door", &root->transform());
        door->transform().SetLocalPosition({1.4f, 1.5f, z});
        door->SetTag("Door");
        auto* d = door->AddComponent<BoxCollider>();
        d->SetSize({0.6f, 2, 1.2f});
        d->SetIsTrigger(true);
    }
    for (float x : {-0.3f, 0.3f}) {
        SceneObject* tip = world.CreateObject("PoleTip", &root->transform());
        tip->transform().SetLocalPosition({x, 6, -1});
        tip->AddComponent<SphereCollider>()->SetRadius(0.2f);
        tip->AddComponent<Rigidbody>()->SetIsKinematic(true);
    }
    const Vector3 mounts[4] = {{1.1f, 0.6f, -3.2f}, {-1.1f, 0.6f, -3.2f}, {1.1f, 0.6f, 2.8f}, {-1.1f, 0.6f, 2.8f}};
    auto* driver = root->AddComponent<Driver>();
    for (int i = 0; i < 4; ++i) {
        SceneObject* wo = world.CreateObject("Wheel", &root->transform());
        wo->transform().SetLocalPosition(mounts[i]);
        auto* w = wo->AddComponent<WheelCollider>();
        w->radius = 0.5f;
        w->mass = 100;
        w->suspensionDistance = 0.3f;
        w->suspensionSpring = {300000.0f, 25000.0f, 0.2f};
        if (i < 2) w->steerAngle = 15;
        driver->wheels[i] = w;
    }
    driver->rb = root->AddComponent<Rigidbody>();
    driver->rb->SetMass(12000);
    driver->rb->SetCenterOfMass({0, 1.2f, 0});
}

void BM_PhysicsStep(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    World world;
    world.GetSubsystem<PhysicsWorld>().IgnoreLayerCollision(6, 6);
    BuildGround(world, 400, 5);
    // Circles of about 22 m radius at 15° steering: one 50 m cell per vehicle.
    int side = 1;
    while (side * side < count) ++side;
    for (int i = 0; i < count; ++i)
        BuildBus(world, {-350.0f + 50.0f * (i % side), 0.1f, -350.0f + 50.0f * (i / side)});
    for (int i = 0; i < 150; ++i) world.Frame(0.02f);  // settle and get going

    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) world.Frame(0.02f);
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    double steps = static_cast<double>(state.iterations());
    state.counters["us_per_vehicle_step"] = us / (steps * count);
    state.counters["us_per_step"] = us / steps;
    state.counters["vehicles"] = count;
}

BENCHMARK(BM_PhysicsStep)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
