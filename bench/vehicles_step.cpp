// The game's full step with 10, 50 and 200 driving trolleybuses against the bare physics of the same
// vehicles, measured side by side in one run.
//
// Game world: copies of the "Trolleybus" template (every component of the game's bus: controller and
// companions, poles lowered and searching for wires, rope reels, sounds, meshes) on a flat mesh
// ground, not under control, driven by the drive train with the pedal held (motorInput 1, power on,
// AI off), so they run at the 10 m/s limit. One world.Frame of exactly one physics step is timed.
// Bare world: for each bus a Rigidbody with the template's mass, box and centre of mass and its four
// WheelColliders with the same tuning, rear wheels driven at the template's torque; no game
// components, nothing but the engine's step (these keep accelerating, with no drive train to cap them).
//
// Raw world: the same fleet straight on Bullet, with no engine objects at all: one btRaycastVehicle
// per bus on a btDiscreteDynamicsWorld (the same mass, box, centre of mass, wheel places, radius,
// suspension travel, spring and damper, the same drive force on the rear wheels) over the same ground.
//
// Counters: game_us_per_vehicle_step, bare_us_per_vehicle_step, raw_us_per_vehicle_step, ratio
// (game / bare) and ratio_raw (game / raw, the target is 1.5 or less); the benchmark's own time is
// the game step.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics_components.h"
#include "engine/scene/scene_file.h"
#include "game/shell/GameSetup.h"
#include "game/vehicle/Trolleybus.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kStep = 0.02f;
constexpr int kColumns = 20;
constexpr float kColumnGap = 8.0f, kRowGap = 25.0f;
constexpr int kWarmUpSteps = 100;  // off the drop onto the springs and rolling

eng::Vector3 Slot(int i) {
    return {-80.0f + kColumnGap * static_cast<float>(i % kColumns), 1.0f,
            -kRowGap * static_cast<float>(i / kColumns)};
}

// A flat road of 50 m cells under every slot and far enough ahead for the run.
void BuildGround(eng::World& world) {
    auto* mc = world.CreateObject("Ground")->AddComponent<eng::MeshCollider>();
    std::vector<eng::Vector3> v;
    std::vector<int> t;
    const float x0 = -100, z0 = 50, cell = 50;
    const int nx = 4, nz = 20;  // 200 m across, 1000 m along
    for (int i = 0; i <= nz; ++i)
        for (int j = 0; j <= nx; ++j)
            v.push_back({x0 + static_cast<float>(j) * cell, 0, z0 - static_cast<float>(i) * cell});
    for (int i = 0; i < nz; ++i)
        for (int j = 0; j < nx; ++j) {
            int a = i * (nx + 1) + j, b = a + 1, c = a + nx + 1, d = c + 1;
            t.insert(t.end(), {a, c, b, b, c, d});
        }
    mc->SetMesh(std::move(v), std::move(t));
}

void BuildBareBus(eng::World& world, eng::Vector3 p) {
    eng::SceneObject* root = world.CreateObject("BareBus");
    root->transform().SetPosition(p);
    root->SetLayer(6);
    auto* box = root->AddComponent<eng::BoxCollider>();
    box->SetCenter({0, 1.1f, 4.7f});
    box->SetSize({2.5f, 2.6f, 12.0f});
    const eng::Vector3 mounts[4] = {
        {1.05f, -0.4f, 1.4f}, {-1.05f, -0.4f, 1.4f}, {1.05f, -0.4f, 7.4f}, {-1.05f, -0.4f, 7.4f}};
    for (int i = 0; i < 4; ++i) {
        eng::SceneObject* wo = world.CreateObject("Wheel", &root->transform());
        wo->transform().SetLocalPosition(mounts[i]);
        auto* w = wo->AddComponent<eng::WheelCollider>();
        w->radius = 0.5f;
        w->mass = 80;
        w->suspensionDistance = 0.3f;
        w->suspensionSpring = {250000.0f, 25000.0f, 0.5f};
        if (i >= 2) w->motorTorque = -3600;
    }
    auto* rb = root->AddComponent<eng::Rigidbody>();
    rb->SetMass(11000);
    rb->SetAngularDrag(0.3f);
    rb->SetCenterOfMass({0, -0.1f, 4.7f});
}

// The bare fleet straight on Bullet's own vehicle, for the step no engine can beat by much.
class RawFleet {
public:
    RawFleet() : world_(&dispatcher_, &broadphase_, &solver_, &config_) {
        world_.setGravity({0, -9.81f, 0});
        const float x0 = -100, z0 = 50, cell = 50;
        const int nx = 4, nz = 20;
        for (int i = 0; i <= nz; ++i)
            for (int j = 0; j <= nx; ++j)
                groundVerts_.push_back(
                    {x0 + static_cast<float>(j) * cell, 0, z0 - static_cast<float>(i) * cell});
        for (int i = 0; i < nz; ++i)
            for (int j = 0; j < nx; ++j) {
                int a = i * (nx + 1) + j, b = a + 1, c = a + nx + 1, d = c + 1;
                groundTris_.insert(groundTris_.end(), {a, c, b, b, c, d});
            }
        mesh_ = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(groundTris_.size() / 3), groundTris_.data(), 3 * static_cast<int>(sizeof(int)),
            static_cast<int>(groundVerts_.size()), reinterpret_cast<btScalar*>(groundVerts_.data()),
            static_cast<int>(sizeof(btVector3)));
        groundShape_ = std::make_unique<btBvhTriangleMeshShape>(mesh_.get(), true);
        ground_ = std::make_unique<btRigidBody>(0.0f, nullptr, groundShape_.get());
        world_.addRigidBody(ground_.get());
        // The box about the centre of mass, which lies 0.1 m below the root and 4.7 m ahead of it.
        box_ = std::make_unique<btBoxShape>(btVector3(1.25f, 1.3f, 6.0f));
        chassisShape_ = std::make_unique<btCompoundShape>();
        chassisShape_->addChildShape(btTransform(btQuaternion::getIdentity(), {0, 1.2f, 0}), box_.get());
        raycaster_ = std::make_unique<btDefaultVehicleRaycaster>(&world_);
    }
    ~RawFleet() {
        for (auto& v : vehicles_) world_.removeAction(v.get());
        for (auto& b : bodies_) world_.removeRigidBody(b.get());
        world_.removeRigidBody(ground_.get());
    }

    void Add(eng::Vector3 p) {
        const float mass = 11000;
        btVector3 inertia;
        chassisShape_->calculateLocalInertia(mass, inertia);
        auto motion = std::make_unique<btDefaultMotionState>(
            btTransform(btQuaternion::getIdentity(), {p.x, p.y - 0.1f, p.z + 4.7f}));
        btRigidBody::btRigidBodyConstructionInfo info(mass, motion.get(), chassisShape_.get(), inertia);
        info.m_angularDamping = 0.3f;
        auto body = std::make_unique<btRigidBody>(info);
        body->setActivationState(DISABLE_DEACTIVATION);
        world_.addRigidBody(body.get());
        btRaycastVehicle::btVehicleTuning tuning;
        // Bullet's spring and damper are per kilogram of the whole body.
        tuning.m_suspensionStiffness = 250000.0f / mass;
        tuning.m_suspensionDamping = 25000.0f / mass;
        tuning.m_suspensionCompression = 25000.0f / mass;
        tuning.m_maxSuspensionTravelCm = 30;
        tuning.m_maxSuspensionForce = 1e6f;
        auto v = std::make_unique<btRaycastVehicle>(tuning, body.get(), raycaster_.get());
        v->setCoordinateSystem(0, 1, 2);
        const btVector3 down(0, -1, 0), axle(-1, 0, 0);
        const float mounts[4][3] = {
            {1.05f, -0.4f, 1.4f}, {-1.05f, -0.4f, 1.4f}, {1.05f, -0.4f, 7.4f}, {-1.05f, -0.4f, 7.4f}};
        for (int i = 0; i < 4; ++i) {
            btVector3 at(mounts[i][0], mounts[i][1] + 0.1f, mounts[i][2] - 4.7f);
            v->addWheel(at, down, axle, 0.3f, 0.5f, tuning, i < 2);
        }
        for (int i = 2; i < 4; ++i) v->applyEngineForce(-3600.0f / 0.5f, i);
        world_.addAction(v.get());
        motions_.push_back(std::move(motion));
        bodies_.push_back(std::move(body));
        vehicles_.push_back(std::move(v));
    }
    void Step(float dt) { world_.stepSimulation(dt, 1, dt); }
    double MeanSpeed() const {
        double sum = 0;
        for (auto& b : bodies_) sum += b->getLinearVelocity().length();
        return bodies_.empty() ? 0 : sum / static_cast<double>(bodies_.size());
    }

private:
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    std::vector<btVector3> groundVerts_;
    std::vector<int> groundTris_;
    std::unique_ptr<btTriangleIndexVertexArray> mesh_;
    std::unique_ptr<btBvhTriangleMeshShape> groundShape_;
    std::unique_ptr<btRigidBody> ground_;
    std::unique_ptr<btBoxShape> box_;
    std::unique_ptr<btCompoundShape> chassisShape_;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster_;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles_;
};

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    eng::Log::SetEchoMinimum(eng::LogLevel::Warning);
    eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
    game::SetupGame("bench");
}

double MeanSpeed(const eng::World& world, bool game) {
    double sum = 0;
    int n = 0;
    if (game) {
        for (game::Trolleybus* t : world.FindObjectsOfType<game::Trolleybus>()) {
            if (t->carRigidbody) sum += t->carRigidbody->velocity().magnitude();
            ++n;
        }
    } else {
        for (eng::SceneObject* r : world.RootObjects())
            if (auto* rb = r->GetComponent<eng::Rigidbody>()) {
                sum += rb->velocity().magnitude();
                ++n;
            }
    }
    return n ? sum / n : 0;
}

void BM_VehiclesStep(benchmark::State& state) {
    SetUpOnce();
    const int count = static_cast<int>(state.range(0));

    // The bare world first: game code works on the newest world, which must be the game's.
    auto bare = std::make_unique<eng::World>();
    bare->time().fixedDeltaTime = kStep;
    BuildGround(*bare);
    for (int i = 0; i < count; ++i) BuildBareBus(*bare, Slot(i));
    RawFleet raw;
    for (int i = 0; i < count; ++i) raw.Add(Slot(i));

    auto game = std::make_unique<eng::World>();
    game->time().fixedDeltaTime = kStep;
    BuildGround(*game);
    eng::Result<const eng::Template*> found = eng::Templates::Get("Trolleybus");
    if (!found) {
        state.SkipWithError(("no Trolleybus template: " + found.error()).c_str());
        return;
    }
    const eng::Template* tmpl = found.value();
    std::vector<game::Trolleybus*> buses;
    for (int i = 0; i < count; ++i) {
        eng::SceneObject* o = eng::Instantiate(*tmpl, nullptr, Slot(i), eng::Quaternion::identity());
        auto* t = o ? o->GetComponent<game::Trolleybus>() : nullptr;
        if (!t) {
            state.SkipWithError("a Trolleybus copy has no controller");
            return;
        }
        buses.push_back(t);
    }
    auto drive = [&] {
        for (game::Trolleybus* t : buses) {
            t->AI = false;
            t->activeControl = false;
            t->isOn = true;
            t->motorInput = 1;
            t->steeringInput = 0;
        }
    };
    drive();
    for (int i = 0; i < kWarmUpSteps; ++i) {
        game->Frame(kStep);
        bare->Frame(kStep);
        raw.Step(kStep);
    }
    drive();  // in case a start changed anything

    double gameUs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        game->Frame(kStep);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        gameUs += us;
        state.SetIterationTime(us * 1e-6);
    }
    // The bare fleet for as many steps, after the game's rather than step by step in turn, so that
    // neither evicts the other's data from the caches every step.
    auto b0 = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) bare->Frame(kStep);
    const double bareUs = std::chrono::duration<double, std::micro>(Clock::now() - b0).count();
    auto r0 = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) raw.Step(kStep);
    const double rawUs = std::chrono::duration<double, std::micro>(Clock::now() - r0).count();
    const double steps = static_cast<double>(state.iterations());
    state.counters["vehicles"] = count;
    state.counters["game_us_per_vehicle_step"] = gameUs / (steps * count);
    state.counters["bare_us_per_vehicle_step"] = bareUs / (steps * count);
    state.counters["raw_us_per_vehicle_step"] = rawUs / (steps * count);
    state.counters["ratio"] = bareUs > 0 ? gameUs / bareUs : 0;
    state.counters["ratio_raw"] = rawUs > 0 ? gameUs / rawUs : 0;
    // Both fleets really drive: the game's at its 10 m/s limit.
    state.counters["game_mean_speed"] = MeanSpeed(*game, true);
    state.counters["bare_mean_speed"] = MeanSpeed(*bare, false);
    state.counters["raw_mean_speed"] = raw.MeanSpeed();
    state.counters["game_physics_steps"] = static_cast<double>(game->time().physicsStepCount);
    game.reset();
    bare.reset();
}

// 300 steps each (6 s of driving, ~60 m) after the warm-up keep the fleets on the ground.
BENCHMARK(BM_VehiclesStep)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
