// Every model's template: it loads, and a copy of it is a complete vehicle of the right shape, with
// the objects that doors, lamps, sounds, towing and liveries look for.
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/physics/collider.h"
#include "engine/physics/configurable_joint.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/wheel_collider.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_file.h"
#include "game/vehicle/Battery.h"
#include "game/vehicle/Blinkers.h"
#include "game/vehicle/BotBrake.h"
#include "game/vehicle/Door.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/content_vehicles/vehicles_fixture.h"
#include "tests/support/succeeded.h"

namespace vehicles {
namespace {

class ModelTemplate : public ::testing::TestWithParam<ModelFacts> {
protected:
    void SetUp() override {
        ASSERT_TRUE(trolleysim_test::Succeeded(world_.run().LoadScene("Empty")));
        eng::Result<const eng::Template*> t = eng::Templates::Get(GetParam().name);
        ASSERT_TRUE(trolleysim_test::Succeeded(t));
        root_ = eng::Instantiate(*t.value(), nullptr, {0, 1, 0}, eng::Quaternion::identity());
        ASSERT_NE(root_, nullptr);
        bus_ = root_->GetComponent<game::Trolleybus>();
        ASSERT_NE(bus_, nullptr);
    }
    eng::Transform& root() { return root_->transform(); }
    // A point of an object in the root's frame (x left, z backwards from 1.3 m behind the front).
    eng::Vector3 Local(eng::Transform& t) { return root().InverseTransformPoint(t.position()); }
    eng::Transform& Need(const std::string& name) {
        eng::Transform* t = FindDeep(root(), name);
        if (!t) ADD_FAILURE() << GetParam().name << ": no object named " << name;
        return t ? *t : root();
    }
    eng::Transform* Trailer() { return root().Find("Trailer"); }
    // The body that carries the rear end: the trailer of an articulated model, else the root.
    eng::Transform& RearBody() { return GetParam().articulated && Trailer() ? *Trailer() : root(); }

    HeadlessWorld world_;
    eng::SceneObject* root_ = nullptr;
    game::Trolleybus* bus_ = nullptr;
};

// Signed volume of a closed mesh: positive when its triangles face outwards.
double SignedVolume(const eng::Mesh& mesh) {
    const auto& v = mesh.vertices();
    const auto& t = mesh.GetTriangles(0);
    double vol = 0;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const eng::Vector3 a = v[t[i]], b = v[t[i + 1]], c = v[t[i + 2]];
        vol += eng::Vector3::Dot(a, eng::Vector3::Cross(b, c)) / 6.0;
    }
    return vol;
}

TEST_P(ModelTemplate, IsACompleteTrolleybusNamedAfterItsModel) {
    const ModelFacts& m = GetParam();
    EXPECT_EQ(root_->name(), std::string(m.name) + " (Clone)");
    EXPECT_TRUE(root_->CompareTag("Trolleybus"));
    EXPECT_EQ(root_->layer(), 6);
    EXPECT_EQ(bus_->thisTrollRoot.get(), root_);
    ASSERT_NE(root_->GetComponent<eng::Rigidbody>(), nullptr);
    auto* brake = root_->GetComponent<game::BotBrake>();
    ASSERT_NE(brake, nullptr);
    EXPECT_EQ(brake->troll.get(), root_);
    EXPECT_FALSE(brake->isTrailer);
    EXPECT_EQ(root_->GetComponent<game::Battery>() != nullptr, m.battery);
    EXPECT_NEAR(bus_->vehicleWidth, m.width, 1e-3);

    ASSERT_EQ(bus_->shtangi.size(), 2u);
    for (auto& pole : bus_->shtangi) {
        ASSERT_TRUE(pole);
        EXPECT_EQ(pole->trolleybus.get(), bus_);
        ASSERT_TRUE(pole->connectPoint && pole->pivotPoint && pole->offPoint);
        EXPECT_TRUE(pole->connectPoint->gameObject().CompareTag("TrollShtangi"));
        // The pivots stand on the roof of the front body, the tips rest behind them.
        const eng::Vector3 pivot = Local(*pole->pivotPoint), tip = Local(*pole->connectPoint);
        EXPECT_TRUE(pole->pivotPoint->IsChildOf(root()));
        EXPECT_GT(pivot.y + 1.0, m.height);
        EXPECT_GT(tip.z, pivot.z + 3.0);
    }
    EXPECT_NE(bus_->shtangi[0].get(), bus_->shtangi[1].get());
    // The retriever ropes run from the reels at the rear to the poles.
    auto reels = root_->GetComponentsInChildren<game::Baraban>(true);
    ASSERT_EQ(reels.size(), 2u);
    for (auto* reel : reels) {
        ASSERT_NE(reel->_obj2, nullptr);
        EXPECT_EQ(reel->_obj2->gameObject().name(), "RopeEnd");
        EXPECT_GT(Local(reel->transform()).z, m.length - 1.3 - 0.1);
    }

    // Views: a chase camera behind and above, a cab camera at the driver's seat on the left.
    ASSERT_EQ(bus_->cameras.size(), 2u);
    ASSERT_EQ(bus_->camerasObjects.size(), 1u);
    eng::SceneObject* cams = bus_->camerasObjects[0].get();
    ASSERT_NE(cams, nullptr);
    EXPECT_EQ(cams->name(), "Cameras");
    EXPECT_FALSE(cams->activeSelf());
    const eng::Vector3 chase = Local(bus_->cameras[0]->transform());
    const eng::Vector3 cab = Local(bus_->cameras[1]->transform());
    EXPECT_EQ(bus_->cameras[0]->gameObject().name(), "ChaseCamera");
    EXPECT_EQ(bus_->cameras[1]->gameObject().name(), "CabCamera");
    EXPECT_GT(chase.z, m.length - 1.3 + 5);
    EXPECT_GT(cab.x, 0);
    EXPECT_LT(cab.x, m.width / 2);
    EXPECT_LT(cab.z, 0);
    EXPECT_GT(cab.z, -1.3);
    EXPECT_LT(cab.y + 1.0, m.height);

    // The motor hum is the sounds companion's; horn and compressor wait switched off.
    ASSERT_TRUE(bus_->trollSounds.audioSource);
    ASSERT_NE(bus_->trollSounds.audioSource->clip(), nullptr);
    eng::Transform& horn = Need("Horn");
    eng::Transform& compressor = Need("Compressor");
    EXPECT_FALSE(horn.gameObject().activeSelf());
    EXPECT_FALSE(compressor.gameObject().activeSelf());
    for (eng::Transform* t : {&horn, &compressor}) {
        auto* src = t->gameObject().GetComponent<eng::AudioSource>();
        ASSERT_NE(src, nullptr) << t->gameObject().name();
        EXPECT_NE(src->clip(), nullptr) << t->gameObject().name();
    }
    ASSERT_TRUE(bus_->trollDoors.doorSound);
    EXPECT_EQ(bus_->trollDoors.doorSound->gameObject().name(), "DoorSound");
    EXPECT_NE(bus_->trollDoors.openSound, nullptr);
    EXPECT_NE(bus_->trollDoors.closeSound, nullptr);
}

TEST_P(ModelTemplate, WheelsStandOnTheRoadUnderTheBodyAndTheRearAxleDrives) {
    const ModelFacts& m = GetParam();
    const auto& axes = bus_->trollMove.axes;
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_TRUE(axes[0].steering);
    EXPECT_FALSE(axes[0].motor);
    EXPECT_FALSE(axes[1].steering);
    EXPECT_TRUE(axes[1].motor);
    EXPECT_LT(bus_->trollMove.maxMotorTorque, 0);  // positive throttle drives towards -Z
    float lastZ = -10;
    for (const auto& axis : axes) {
        ASSERT_EQ(axis.wheels.size(), 2u);
        for (const auto& w : axis.wheels) {
            ASSERT_TRUE(w);
            // The pose object moved to the simulated wheel holds the meshes.
            ASSERT_NE(w->transform().GetChild(0), nullptr);
            EXPECT_EQ(w->transform().GetChild(0)->gameObject().name(), "Pose");
            const eng::Vector3 p = Local(w->transform());
            EXPECT_LT(std::fabs(p.x), m.width / 2);
            EXPECT_GT(p.z, -1.3);
            // The mount sits above the wheel's centre on the road, within the suspension's travel.
            EXPECT_GT(p.y + 1.0, w->radius);
            EXPECT_LT(p.y + 1.0, w->radius + w->suspensionDistance);
            EXPECT_GT(w->suspensionSpring.damper, 0.05f * w->suspensionSpring.spring);
        }
        EXPECT_GT(Local(axis.wheels[0]->transform()).z, lastZ);
        lastZ = Local(axis.wheels[0]->transform()).z;
        // Left and right wheels of an axle mirror each other.
        EXPECT_NEAR(Local(axis.wheels[0]->transform()).x, -Local(axis.wheels[1]->transform()).x, 1e-3);
    }
    // The springs carry the body: summed over the wheels, the static load of the body's mass at a
    // sag of a few centimetres to about fifteen.
    auto* rb = root_->GetComponent<eng::Rigidbody>();
    double stiffness = 0;
    for (const auto& axis : axes)
        for (const auto& w : axis.wheels) stiffness += w->suspensionSpring.spring;
    const double sag = rb->mass() * 9.81 / stiffness;
    if (!m.articulated) {
        EXPECT_GT(sag, 0.05);
        EXPECT_LT(sag, 0.16);
    }
    // The centre of mass lies between the axles, below the window line.
    const eng::Vector3 com = bus_->com;
    EXPECT_GT(com.z, Local(axes[0].wheels[0]->transform()).z);
    EXPECT_LT(com.z, Local(axes[1].wheels[0]->transform()).z);
    EXPECT_LT(com.y + 1.0, 1.3);
}

TEST_P(ModelTemplate, BodyShellHasTheModelsSizeFacesOutwardsAndWearsItsLivery) {
    const ModelFacts& m = GetParam();
    std::vector<eng::Transform*> bodies = {root().Find("Body")};
    if (m.articulated) {
        ASSERT_NE(Trailer(), nullptr);
        bodies.push_back(Trailer()->Find("Body"));
    }
    float front = 1e9f, rear = -1e9f, top = -1e9f, bottom = 1e9f, half = 0;
    for (eng::Transform* b : bodies) {
        ASSERT_NE(b, nullptr);
        auto* mf = b->gameObject().GetComponent<eng::MeshFilter>();
        auto* mr = b->gameObject().GetComponent<eng::MeshRenderer>();
        ASSERT_TRUE(mf && mr && mf->mesh());
        const eng::Mesh& mesh = *mf->mesh();
        ASSERT_TRUE(trolleysim_test::Succeeded(mesh.Validate()));
        ASSERT_EQ(mesh.uv().size(), mesh.vertices().size());
        for (const eng::Vector2& uv : mesh.uv()) {
            ASSERT_GE(uv.x, 0.0f);
            ASSERT_LE(uv.x, 1.0f);
            ASSERT_GE(uv.y, 0.0f);
            ASSERT_LE(uv.y, 1.0f);
        }
        // Closed and facing outwards: the signed volume is most of the bounding box (a good part of
        // it for the tow truck, whose bed is lower than its cab).
        const eng::MeshBounds& bb = mesh.bounds();
        const double box = bb.size().x * bb.size().y * bb.size().z;
        const double vol = SignedVolume(mesh);
        EXPECT_GT(vol, (m.towTruck ? 0.4 : 0.6) * box) << b->gameObject().name();
        EXPECT_LT(vol, 1.0001 * box);
        for (const eng::Vector3& v : mesh.vertices()) {
            const eng::Vector3 p = root().InverseTransformPoint(b->TransformPoint(v));
            front = std::min(front, p.z);
            rear = std::max(rear, p.z);
            top = std::max(top, p.y);
            bottom = std::min(bottom, p.y);
            half = std::max(half, std::fabs(p.x));
        }
        ASSERT_EQ(mr->materialDescs.size(), 1u);
        EXPECT_EQ(mr->materialDescs[0].mainTexture, std::string("liveries/") + m.name + "/default.png");
        ASSERT_NE(mr->sharedMaterial(), nullptr);
        EXPECT_NE(mr->sharedMaterial()->mainTexture(), nullptr);
    }
    // The front face 1.3 m ahead of the root, the root 1 m above the road.
    EXPECT_NEAR(front, -1.3, 0.02);
    EXPECT_NEAR(rear - front, m.length, 0.02);
    EXPECT_NEAR(top + 1.0, m.height, 0.02);
    EXPECT_NEAR(half, m.width / 2, 0.01);
    EXPECT_GT(bottom + 1.0, 0.15);
    EXPECT_LT(bottom + 1.0, 0.5);

    // The default livery and the painter's guide are 1024 x 512 pictures.
    for (const char* file : {"default.png", "layout.png"}) {
        auto read = eng::Texture2D::FromPNGFile(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) /
                                                "content/liveries" / m.name / file);
        ASSERT_TRUE(trolleysim_test::Succeeded(read));
        const std::shared_ptr<eng::Texture2D>& tex = read.value();
        EXPECT_EQ(tex->width(), 1024);
        EXPECT_EQ(tex->height(), 512);
    }
}

TEST_P(ModelTemplate, DoorsHaveLeavesAPlaceToWaitAndADoorwayOnTheKerbSide) {
    const ModelFacts& m = GetParam();
    const auto& poses = bus_->trollDoors.doorPoses;
    ASSERT_EQ(poses.size(), static_cast<size_t>(m.doors));
    std::set<std::string> leafNames;
    for (const auto& leaf : bus_->trollDoors._Doors) {
        ASSERT_TRUE(leaf);
        leafNames.insert(leaf->name());
        // Each leaf is swung by its own animator through "Open" and "Close".
        auto* anim = leaf->GetComponent<eng::Animator>();
        ASSERT_NE(anim, nullptr) << leaf->name();
        EXPECT_TRUE(anim->HasParameter("Open"));
        EXPECT_TRUE(anim->HasParameter("Close"));
        EXPECT_LT(Local(leaf->transform()).x, -m.width / 2);
    }
    int doorways = 0;
    for (int i = 1; i <= m.doors; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_TRUE(leafNames.count("Door" + n + "Left")) << "Door" << n << "Left";
        eng::Transform* pos = poses[i - 1];
        ASSERT_NE(pos, nullptr);
        EXPECT_EQ(pos->gameObject().name(), "DoorPos" + n);
        // Outside, at the kerb (the driver's right, -X), on the road.
        const eng::Vector3 p = Local(*pos);
        EXPECT_LT(p.x, -m.width / 2 - 0.3);
        EXPECT_NEAR(p.y, -1.0, 0.05);
        eng::Transform& way = Need("Doorway" + n);
        EXPECT_TRUE(way.gameObject().CompareTag("Door"));
        auto* box = way.gameObject().GetComponent<eng::BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isTrigger());
        auto* door = way.gameObject().GetComponent<game::Door>();
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(door->troll.get(), bus_);
        // The doorway reaches from the door position's side to the body side, level with the door.
        const eng::Vector3 w = Local(way);
        EXPECT_NEAR(w.z, p.z, 0.01);
        EXPECT_LT(w.x - box->size().x / 2, p.x + 0.2);
        EXPECT_GT(w.x + box->size().x / 2, -m.width / 2);
        ++doorways;
    }
    EXPECT_EQ(doorways, m.doors);
    // Doorways go front to back.
    for (int i = 1; i < m.doors; ++i) EXPECT_LT(Local(*poses[i - 1]).z, Local(*poses[i]).z);
}

// Q opens the doors of the vehicle the player drives: every leaf swings into the bus, clear of the
// kerb where the boarders stand, and comes back when closed.
TEST_P(ModelTemplate, DoorLeavesSwingInwardsAndBack) {
    const ModelFacts& m = GetParam();
    bus_->AI = false;
    bus_->activeControl = true;
    std::vector<std::pair<eng::Transform*, float>> leaves;  // the leaf panel and its closed x
    for (const auto& leaf : bus_->trollDoors._Doors) {
        eng::Transform* panel = leaf->transform().Find("Leaf");
        ASSERT_NE(panel, nullptr) << leaf->name();
        leaves.push_back({panel, Local(*panel).x});
        EXPECT_NEAR(Local(*panel).x, -m.width / 2, 0.05) << leaf->name();
    }
    ASSERT_TRUE(trolleysim_test::Succeeded(
        world_.run().input().Parse("0.2 key Q down\n0.3 key Q up\n3.0 key Q down\n3.1 key Q up\n")));
    world_.run().Run(2.5);
    ASSERT_TRUE(bus_->trollDoors.opened);
    for (auto& [panel, closedX] : leaves) {
        const float x = Local(*panel).x;
        EXPECT_GT(x, closedX + 0.15f) << panel->parent()->gameObject().name();
        EXPECT_LT(x, m.width / 2) << panel->parent()->gameObject().name();
    }
    world_.run().Run(2.5);
    ASSERT_FALSE(bus_->trollDoors.opened);
    for (auto& [panel, closedX] : leaves) EXPECT_NEAR(Local(*panel).x, closedX, 0.01f);
}

TEST_P(ModelTemplate, LampGroupsAreOffAndGlowWhenLit) {
    const ModelFacts& m = GetParam();
    const auto& lights = bus_->trollLights;
    ASSERT_FALSE(lights.leftBlinkers.empty());
    ASSERT_FALSE(lights.rightBlinkers.empty());
    ASSERT_EQ(lights.brakeLights.size(), 1u);
    ASSERT_TRUE(lights.rearLights);
    EXPECT_EQ(lights.brakeLights[0]->name(), "BrakeLights");
    EXPECT_EQ(lights.rearLights->name(), "ReverseLights");
    for (const auto& g : lights.leftBlinkers) EXPECT_EQ(g->name(), "BlinkersLeft");
    for (const auto& g : lights.rightBlinkers) EXPECT_EQ(g->name(), "BlinkersRight");
    std::vector<eng::SceneObject*> groups = {lights.brakeLights[0].get(), lights.rearLights.get(),
                                             &Need("HeadLights").gameObject()};
    for (const auto& g : lights.leftBlinkers) groups.push_back(g.get());
    for (const auto& g : lights.rightBlinkers) groups.push_back(g.get());
    for (eng::SceneObject* g : groups) {
        EXPECT_FALSE(g->activeSelf()) << g->name();
        auto renderers = g->GetComponentsInChildren<eng::MeshRenderer>(true);
        ASSERT_FALSE(renderers.empty()) << g->name();
        for (auto* r : renderers) {
            ASSERT_FALSE(r->materialDescs.empty());
            const eng::Color e = r->materialDescs[0].emission;
            EXPECT_GT(e.r + e.g + e.b, 1.0f) << g->name();
        }
    }
    for (const auto& g : lights.leftBlinkers) EXPECT_NE(g->GetComponent<game::Blinkers>(), nullptr);
    for (const auto& g : lights.rightBlinkers) EXPECT_NE(g->GetComponent<game::Blinkers>(), nullptr);
    // Left is the driver's side (+X); the head lamps at the front, brake and reversing lamps at the
    // rear of the last body.
    for (const auto& g : lights.leftBlinkers)
        for (auto* r : g->GetComponentsInChildren<eng::MeshRenderer>(true))
            EXPECT_GT(Local(r->transform()).x, 0);
    for (const auto& g : lights.rightBlinkers)
        for (auto* r : g->GetComponentsInChildren<eng::MeshRenderer>(true))
            EXPECT_LT(Local(r->transform()).x, 0);
    for (auto* r : Need("HeadLights").gameObject().GetComponentsInChildren<eng::MeshRenderer>(true))
        EXPECT_LT(Local(r->transform()).z, -1.3);
    for (eng::SceneObject* g : {lights.brakeLights[0].get(), lights.rearLights.get()}) {
        EXPECT_TRUE(g->transform().IsChildOf(RearBody()));
        for (auto* r : g->GetComponentsInChildren<eng::MeshRenderer>(true))
            EXPECT_GT(Local(r->transform()).z, m.length - 1.3);
    }
}

TEST_P(ModelTemplate, CanBeTowedByItsFront) {
    eng::Transform& trig = Need("TowTrigger");
    EXPECT_TRUE(trig.gameObject().CompareTag("TowTrigger"));
    auto* box = trig.gameObject().GetComponent<eng::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger());
    // Inside the front end, at the height of the tow truck's probe (the root's).
    const eng::Vector3 p = Local(trig);
    EXPECT_LT(p.z - box->size().z / 2, -1.25);
    EXPECT_GT(p.z - box->size().z / 2, -1.35);
    EXPECT_NEAR(p.y, 0, 0.3);
    EXPECT_LT(Local(Need("TowPoint")).z, -1.3);
}

TEST_P(ModelTemplate, ArticulatedModelsTrailASectionOfTheirOwnOnAJoint) {
    const ModelFacts& m = GetParam();
    if (!m.articulated) {
        EXPECT_EQ(Trailer(), nullptr);
        EXPECT_EQ(root_->GetComponentsInChildren<eng::ConfigurableJoint>(true).size(), 0u);
        return;
    }
    eng::Transform* tr = Trailer();
    ASSERT_NE(tr, nullptr);
    eng::SceneObject& t = tr->gameObject();
    auto* rb = t.GetComponent<eng::Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_NE(rb, root_->GetComponent<eng::Rigidbody>());
    EXPECT_GT(rb->mass(), 3000);
    EXPECT_TRUE(t.CompareTag("Trolleybus"));
    EXPECT_EQ(t.layer(), 6);
    ASSERT_NE(t.GetComponent<eng::BoxCollider>(), nullptr);
    auto* brake = t.GetComponent<game::BotBrake>();
    ASSERT_NE(brake, nullptr);
    EXPECT_EQ(brake->troll.get(), root_);
    EXPECT_TRUE(brake->isTrailer);
    auto* joint = t.GetComponent<eng::ConfigurableJoint>();
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->connectedBody.get(), root_->GetComponent<eng::Rigidbody>());
    using M = eng::ConfigurableJointMotion;
    EXPECT_EQ(joint->xMotion, M::Locked);
    EXPECT_EQ(joint->yMotion, M::Locked);
    EXPECT_EQ(joint->zMotion, M::Locked);
    EXPECT_EQ(joint->angularYMotion, M::Limited);
    EXPECT_FLOAT_EQ(joint->angularYLimit.limit, 45);
    EXPECT_EQ(joint->angularXMotion, M::Limited);
    EXPECT_EQ(joint->angularZMotion, M::Limited);
    EXPECT_LE(std::fabs(joint->lowAngularXLimit.limit), 10);
    EXPECT_LE(std::fabs(joint->highAngularXLimit.limit), 10);
    EXPECT_LE(joint->angularZLimit.limit, 10);
    // The joint sits between the two bodies, behind the front one; the front body marks it too.
    const eng::Vector3 j = Local(*tr);
    eng::Transform* coupling = root().Find("Coupling");
    ASSERT_NE(coupling, nullptr);
    EXPECT_LT(eng::Vector3::Distance(Local(*coupling), j), 0.01f);
    EXPECT_GT(j.z, 5);
    EXPECT_LT(j.z, m.length - 1.3 - 4);
    // Its own axle, under its own body; the poles stay on the front body.
    auto wheels = t.GetComponentsInChildren<eng::WheelCollider>(true);
    ASSERT_EQ(wheels.size(), 2u);
    for (auto* w : wheels) EXPECT_EQ(w->attachedRigidbody(), rb);
    for (auto& pole : bus_->shtangi) EXPECT_FALSE(pole->transform().IsChildOf(*tr));
}

TEST_P(ModelTemplate, TheTowTruckCarriesItsProbeHitchAndBar) {
    const ModelFacts& m = GetParam();
    if (!m.towTruck) {
        EXPECT_EQ(FindDeep(root(), "TowProbe"), nullptr);
        return;
    }
    // The probe looks backwards from the rear face; the bar hangs off the hitch, hidden until coupled.
    eng::Transform& probe = Need("TowProbe");
    EXPECT_NEAR(Local(probe).z, m.length - 1.3, 0.05);
    EXPECT_GT(eng::Vector3::Dot(probe.forward(), root().forward()), 0.99f);
    eng::Transform& bar = Need("TowBar");
    EXPECT_FALSE(bar.gameObject().activeSelf());
    EXPECT_GT(Local(Need("Hitch")).z, m.length - 1.3);
    // A cab in front and a bed behind: two body boxes, the rear one lower.
    auto boxes = root_->GetComponents<eng::BoxCollider>();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_LT(boxes[0]->center().z, boxes[1]->center().z);
    EXPECT_GT(boxes[0]->size().y, boxes[1]->size().y + 0.8f);
}

INSTANTIATE_TEST_SUITE_P(ContentVehicles, ModelTemplate, ::testing::ValuesIn(AllModels()), TestName);

TEST(ContentVehiclesTemplates, EveryModelLoadsByName) {
    SetUpGameOnce();
    for (const ModelFacts& m : AllModels()) {
        eng::Result<const eng::Template*> t = eng::Templates::Get(m.name);
        ASSERT_TRUE(trolleysim_test::Succeeded(t)) << m.name;
        EXPECT_EQ(t.value()->name(), m.name);
        EXPECT_EQ(t.value()->root().value("name", std::string()), m.name);
    }
}

TEST(ContentVehiclesTemplates, TheSmallBusIsTheLightestAndTheArticulatedOnesTheHeaviest) {
    SetUpGameOnce();
    HeadlessWorld w;
    ASSERT_TRUE(trolleysim_test::Succeeded(w.run().LoadScene("Empty")));
    std::map<std::string, float> mass;
    for (const ModelFacts& m : AllModels()) {
        eng::SceneObject* v = eng::Instantiate(m.name, nullptr, {0, 1, 0}, eng::Quaternion::identity());
        ASSERT_NE(v, nullptr);
        float total = 0;
        for (auto* rb : v->GetComponentsInChildren<eng::Rigidbody>(true))
            if (!rb->isKinematic()) total += rb->mass();
        mass[m.name] = total;
        w.world().DestroyImmediate(v);
    }
    for (const ModelFacts& m : AllModels()) {
        if (std::string(m.name) != "PAZ") {
            EXPECT_GT(mass[m.name], mass["PAZ"]) << m.name;
        }
        if (!m.articulated) {
            EXPECT_LT(mass[m.name], mass["Ikarus"]) << m.name;
            EXPECT_LT(mass[m.name], mass["O405-GTZ"]) << m.name;
        }
    }
}

}  // namespace
}  // namespace vehicles
