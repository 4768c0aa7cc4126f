// One physics step with 10, 50 and 200 four-wheel 12 t trolleybuses driving circles on a road mesh
// (800 × 800 m, 5 m cells, 51 200 triangles). Each vehicle has a body box, two child trigger boxes
// (doors) and two kinematic pole tips, as the game's vehicles do; each step its driver caps the speed
// at 8 m/s like the game's drive train. Two contact wires hang over each vehicle's circle.
// Reported: microseconds per vehicle per step, and how many bodies and colliders the physics re-read
// from moved transforms per vehicle step.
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
    Transform* tips[2] = {};
    bool queries = false;
    int hits = 0;
    void FixedUpdate() override {
        Vector3 v = rb->velocity();
        float s = v.magnitude();
        for (int i = 2; i < 4; ++i) wheels[i]->motorTorque = s < 8 ? -4200.0f : 0.0f;
        if (s >= 8) rb->SetVelocity(v.normalized() * 8);
        if (!queries) return;
        // What the game asks each step: the AI's eight sensor rays ahead, and each pole moving its
        // tip, looking for wires near it and aiming at the nearest.
        PhysicsWorld& pw = world().GetSubsystem<PhysicsWorld>();
        Transform& t = transform();
        Vector3 eye = t.TransformPoint({0, 1, -6});
        for (int i = 0; i < 8; ++i) {
            Vector3 dir = t.TransformDirection({(static_cast<float>(i) - 3.5f) * 0.15f, 0, -1});
            hits += static_cast<int>(pw.RaycastAll(eye, dir, 3).size());
        }
        for (Transform* tip : tips) {
            tip->SetLocalPosition(tip->localPosition());
            for (Collider* c : pw.OverlapSphere(tip->position(), 0.2f))
                if (c->CompareTag("WirePlus")) hits += c->ClosestPoint(tip->position()).y > 0;
        }
    }
};

void BuildGround(World& world, float half, float cell) {
    auto* mc = world.CreateObject("Road")->AddComponent<MeshCollider>();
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
}

Driver* BuildBus(World& world, Vector3 pos) {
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
    auto* driver = root->AddComponent<Driver>();
    int tipIndex = 0;
    for (float x : {-0.3f, 0.3f}) {
        SceneObject* tip = world.CreateObject("PoleTip", &root->transform());
        driver->tips[tipIndex++] = &tip->transform();
        tip->transform().SetLocalPosition({x, 6, -1});
        tip->AddComponent<SphereCollider>()->SetRadius(0.2f);
        tip->AddComponent<Rigidbody>()->SetIsKinematic(true);
    }
    const Vector3 mounts[4] = {
        {1.1f, 0.6f, -3.2f}, {-1.1f, 0.6f, -3.2f}, {1.1f, 0.6f, 2.8f}, {-1.1f, 0.6f, 2.8f}};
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
    return driver;
}

// A wire over every vehicle's circle, 6 m up: thin tube meshes, as the map builder makes them.
void BuildWires(World& world, Vector3 centre) {
    for (float x : {-0.3f, 0.3f}) {
        SceneObject* w = world.CreateObject("Wire");
        w->SetTag("WirePlus");
        w->transform().SetPosition(centre + Vector3(x, 6.1f, 0));
        w->AddComponent<MeshCollider>()->SetMesh(MeshCollider::SegmentTube({0, 0, -25}, {0, 0, 25}, 0.01f));
    }
}

void RunStep(benchmark::State& state, bool queries) {
    const int count = static_cast<int>(state.range(0));
    World world;
    world.GetSubsystem<PhysicsWorld>().IgnoreLayerCollision(6, 6);
    BuildGround(world, 400, 5);
    // Circles of about 22 m radius at 15° steering: one 50 m cell per vehicle.
    int side = 1;
    while (side * side < count) ++side;
    for (int i = 0; i < count; ++i) {
        Vector3 at{-350.0f + 50.0f * static_cast<float>(i % side), 0.1f,
                   -350.0f + 50.0f * static_cast<float>(i / side)};
        BuildBus(world, at)->queries = queries;
        BuildWires(world, at);
    }
    for (int i = 0; i < 150; ++i) world.Frame(0.02f);  // settle and get going

    const long long synced = world.GetSubsystem<PhysicsWorld>().transformSyncCount();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) world.Frame(0.02f);
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    double steps = static_cast<double>(state.iterations());
    state.counters["us_per_vehicle_step"] = us / (steps * count);
    state.counters["us_per_step"] = us / steps;
    state.counters["vehicles"] = count;
    // Two pole tips riding on each body, and with queries each moved by hand as well.
    state.counters["resyncs_per_vehicle_step"] =
        static_cast<double>(world.GetSubsystem<PhysicsWorld>().transformSyncCount() - synced) /
        (steps * count);
}

void BM_PhysicsStep(benchmark::State& state) {
    RunStep(state, false);
}
// The same with each vehicle's queries of a step (8 sensor rays, 2 pole overlaps with nearest points).
// A query first takes in only what moved since the last one (here the pole tip just moved), so the
// cost of a query does not grow with the number of vehicles moved by hand.
void BM_PhysicsStepWithQueries(benchmark::State& state) {
    RunStep(state, true);
}

// What the write-back costs the transforms: a vehicle root with 40 descendants (8 parts of 4 pieces)
// set to a new pose, with none or 6 of them watched (a body, its colliders, pole tips) and the moved
// list taken each time as the physics does.
void BM_MoveVehicleRoot(benchmark::State& state) {
    World world;
    SceneObject* root = world.CreateObject("Trolleybus");
    std::vector<Transform*> parts;
    for (int i = 0; i < 8; ++i) {
        SceneObject* p = world.CreateObject("Part", &root->transform());
        parts.push_back(&p->transform());
        for (int j = 0; j < 4; ++j) {
            SceneObject* piece = world.CreateObject("Piece", &p->transform());
            parts.push_back(&piece->transform());
        }
    }
    static int watcher;
    const int watched = static_cast<int>(state.range(0));
    for (int i = 0; i < watched; ++i) {
        Transform& t = i == 0 ? root->transform() : *parts[static_cast<size_t>(i * 7)];
        t.SetWatcher(&watcher);
    }
    std::vector<Transform*> moved;
    float x = 0;
    for (auto _ : state) {
        x += 0.01f;
        root->transform().SetPositionAndRotation({x, 0, 0}, Quaternion::Euler(0, x, 0));
        world.TakeMovedTransforms(moved);
        benchmark::DoNotOptimize(moved.data());
    }
}

BENCHMARK(BM_PhysicsStep)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveVehicleRoot)->Arg(0)->Arg(6);
BENCHMARK(BM_PhysicsStepWithQueries)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
