// Coupled bodies in the city: the tow truck backs up to the broken-down bus on its depot track,
// couples and pulls it away; the articulated buses keep their rear axle in their lane through the
// curves of their routes; the two-car train runs on its route and keeps its spacing while it brakes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/json.h"

#include "engine/physics/rigidbody.h"
#include "engine/physics/wheel_collider.h"
#include "engine/runner/headless.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "game/cameras/Switcher.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Sections.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Towing.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/scene_nsk/nsk_plan.h"
#include "tests/support/succeeded.h"

namespace fs = std::filesystem;

namespace {

using nsktest::ArcOf;
using nsktest::Flat;

constexpr const char* kTowButton = "HUD/MobileControls/Towing";

class NskCoupled : public ::testing::Test {
protected:
    void SetUp() override {
        run_ = std::make_unique<eng::HeadlessRun>();
        ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene("NSK")));
        run_->RunFrames(2);
        switcher_ = world().FindObjectOfType<game::Switcher>();
        ASSERT_NE(switcher_, nullptr);
    }
    eng::World& world() { return run_->world(); }
    void Press(eng::Key k) {
        world().input().QueueKey(k, true);
        run_->RunFrames(1);
        world().input().QueueKey(k, false);
        run_->RunFrames(1);
    }
    // A mouse click at the middle of a shown interface object, as a player's.
    void Click(const std::string& path) {
        eng::SceneObject* o = world().FindByPath(path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_TRUE(o->activeInHierarchy()) << path;
        const eng::Rect r = o->GetComponent<eng::RectTransform>()->screenRect();
        world().input().SetMousePosition({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
        world().input().QueueMouseButton(0, true);
        run_->RunFrames(1);
        world().input().QueueMouseButton(0, false);
        run_->RunFrames(2);
    }
    game::Trolleybus* Named(const std::string& name, bool ai) {
        for (auto& r : switcher_->trolls)
            if (r && r->gameObject().name() == name && r->AI == ai) return r.get();
        return nullptr;
    }
    std::unique_ptr<eng::HeadlessRun> run_;
    game::Switcher* switcher_ = nullptr;
};

TEST_F(NskCoupled, TheTowTruckBacksUpToTheBrokenDownBusCouplesAndPullsItAway) {
    game::Trolleybus* truck = Named("KTG-1", false);
    ASSERT_NE(truck, nullptr);
    auto* ktg = truck->GetComponent<game::KTG>();
    ASSERT_NE(ktg, nullptr);
    game::Trolleybus* broken = nullptr;
    for (auto& r : switcher_->trolls)
        if (r && !r->thisTrolleybusCanRunOnRoutes && !r->DrivenByLeader()) broken = r.get();
    ASSERT_NE(broken, nullptr) << "a broken-down bus waits in the depot";
    auto* towed = broken->GetComponent<game::Towed>();
    ASSERT_NE(towed, nullptr);
    // On the truck's track, behind it, facing the same way.
    const eng::Vector3 behind = truck->transform().InverseTransformPoint(broken->transform().position());
    EXPECT_NEAR(behind.x, 0, 0.05);
    EXPECT_GT(behind.z, 9.5);
    EXPECT_LT(behind.z, 25);
    EXPECT_LT(eng::Quaternion::Angle(truck->transform().rotation(), broken->transform().rotation()), 1);

    // The towing button shows only while the player follows a tow truck.
    eng::SceneObject* towButton = world().FindByPath(kTowButton);
    ASSERT_NE(towButton, nullptr);
    ASSERT_FALSE(truck->activeControl);
    EXPECT_FALSE(towButton->activeInHierarchy()) << "no tow truck followed: no towing button";

    // The player takes the truck, raises its poles and backs up until the marker shows.
    for (int hops = 0; !truck->activeControl && hops < switcher_->count(); ++hops) Press(eng::Key::Tab);
    ASSERT_TRUE(truck->activeControl);
    EXPECT_TRUE(towButton->activeInHierarchy()) << "the tow truck's button";
    auto* towPress = towButton->GetComponent<eng::Button>();
    ASSERT_NE(towPress, nullptr);
    EXPECT_FALSE(towPress->interactable) << "nothing in reach: greyed";
    Press(eng::Key::T);
    run_->Run(3);
    ASSERT_TRUE(truck->ShtangiIsConnected());
    // Backing up at a walking pace, as a driver would near another bus.
    for (int f = 0; f < 60 * 40 && !ktg->towedTroll; ++f) {
        const bool slow = truck->carRigidbody->velocity().magnitude() < 0.8f;
        world().input().SetAxis("Vertical", slow ? -0.3f : 0.0f);
        run_->RunFrames(1);
    }
    world().input().SetAxis("Vertical", 0);
    ASSERT_EQ(ktg->towedTroll.get(), towed) << "the broken-down bus comes into reach";
    EXPECT_NE(ktg->cylinder.get(), nullptr);
    run_->RunFrames(2);  // the button follows in the next physics step
    EXPECT_TRUE(towPress->interactable) << "a bus in reach: the button couples";
    world().input().QueueKey(eng::Key::Space, true);
    run_->Run(2);
    world().input().QueueKey(eng::Key::Space, false);
    Press(eng::Key::Y);
    run_->Run(1);
    ASSERT_TRUE(ktg->isTowing);
    ASSERT_TRUE(towed->active);

    // Out along the track at the towing limit, the bus in tow.
    const eng::Vector3 start = broken->transform().position();
    world().input().SetAxis("Vertical", 1);
    float worstGap = 0, top = 0;
    for (int f = 0; f < 60 * 15; ++f) {
        run_->RunFrames(1);
        worstGap = std::max(worstGap, ktg->Separation());
        top = std::max(top, truck->carRigidbody->velocity().magnitude());
    }
    EXPECT_GT(eng::Vector3::Distance(start, broken->transform().position()), 20) << "towed away";
    EXPECT_LT(worstGap, 0.05f);
    EXPECT_LT(top, 4.05f);
    for (auto& s : broken->shtangi) EXPECT_FALSE(s->isConnected);

    // The on-screen button lets go as the key does, and couples again while the bus is in reach.
    world().input().SetAxis("Vertical", 0);
    world().input().QueueKey(eng::Key::Space, true);
    run_->Run(3);
    world().input().QueueKey(eng::Key::Space, false);
    EXPECT_TRUE(towPress->interactable) << "in tow: the button lets go";
    Click(kTowButton);
    EXPECT_FALSE(ktg->isTowing);
    EXPECT_FALSE(towed->active);
    EXPECT_EQ(truck->trollMove.maxSpeed, ktg->ownMaxSpeed);
    run_->Run(0.5);
    ASSERT_EQ(ktg->towedTroll.get(), towed) << "still standing in reach";
    Click(kTowButton);
    run_->Run(1);
    EXPECT_TRUE(ktg->isTowing);
    EXPECT_TRUE(towed->active);
    EXPECT_LT(ktg->Separation(), 0.05f);
}

// NSK with only its depot vehicles and its articulated buses: what is measured is how the rear
// section follows the front, so nothing else need run.
class NskArticulated : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(nsktest::kSource / "content/scenes/NSK.json");
        eng::Json doc = eng::Json::parse(in, nullptr, true, true);
        for (auto& o : doc["objects"]) {
            if (o.value("name", "") != "SpawnZone") continue;
            eng::Json kept = eng::Json::array();
            for (auto& v : o["children"]) {
                const std::string model = v.value("template", "");
                const bool ai = v["overrides"][""]["components"]["Trolleybus"].value("AI", false);
                if ((!ai && !v.contains("components")) || model == "Ikarus" || model == "O405-GTZ")
                    kept.push_back(v);
            }
            o["children"] = kept;
        }
        file_ = fs::temp_directory_path() / ("nsk_articulated_" + std::to_string(::getpid()) + ".json");
        std::ofstream(file_) << doc.dump();
        run_ = std::make_unique<eng::HeadlessRun>();
        ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene(file_.string())));
    }
    void TearDown() override {
        run_.reset();
        std::error_code ec;
        fs::remove(file_, ec);
    }
    fs::path file_;
    std::unique_ptr<eng::HeadlessRun> run_;
};

// Distance in the plane from p to the polyline through `trail`.
double TrailDistance(const std::vector<mapbuilder::Vec2>& trail, mapbuilder::Vec2 p) {
    double best = 1e9;
    for (size_t i = 1; i < trail.size(); ++i) {
        const mapbuilder::Vec2 a = trail[i - 1], b = trail[i];
        const double len2 = mapbuilder::Dot(b - a, b - a);
        const double k = len2 > 0 ? std::clamp(mapbuilder::Dot(p - a, b - a) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, mapbuilder::Distance(p, a + (b - a) * k));
    }
    return best;
}

// Through every curve of its route the rear axle runs in the track of the front body's last axle
// (its distance from that axle's trail measured), so it keeps to the lane wherever the front does.
TEST_F(NskArticulated, TheRearAxleRunsInTheFrontsTrackThroughEveryCurveOfItsRoute) {
    const nsktest::Plan& plan = nsktest::NskPlan();
    struct Watched {
        game::Pricep* section;
        const mapbuilder::Path* lane;
        std::vector<mapbuilder::Vec2> trail;  // the front body's last axle, every half metre
        double lastArc = -1, covered = 0;
        double offTrack = 0, rearOffLane = 0, frontOffLane = 0;
        int curveSamples = 0;
    };
    std::vector<Watched> buses;
    for (game::Pricep* p : run_->world().FindObjectsOfType<game::Pricep>()) {
        ASSERT_NE(p->trolleybus.get(), nullptr);
        ASSERT_NE(p->trolleybus->path.get(), nullptr);
        for (const auto& rp : plan.net.routes)
            if (rp.name == p->trolleybus->path->gameObject().name()) buses.push_back({p, &rp.lane, {}});
    }
    ASSERT_EQ(buses.size(), 2u) << "NSK runs both articulated models";
    double longest = 0;
    for (auto& b : buses) longest = std::max(longest, mapbuilder::PathLength(*b.lane));
    auto mid = [](eng::WheelCollider& l, eng::WheelCollider& r) {
        return Flat((l.transform().position() + r.transform().position()) * 0.5f);
    };
    const double seconds = longest / 4.5 + 30;
    for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
        run_->RunFrames(1);
        if (f % 3) continue;
        for (auto& b : buses) {
            game::Pricep& p = *b.section;
            const game::Axis& last = p.trolleybus->trollMove.axes.back();
            const mapbuilder::Vec2 front = mid(*last.wheels[0], *last.wheels[1]);
            if (b.trail.empty() || mapbuilder::Distance(b.trail.back(), front) > 0.5)
                b.trail.push_back(front);
            if (b.trail.size() > 200) b.trail.erase(b.trail.begin());
            const mapbuilder::Vec2 rear = mid(*p.Wheels[0], *p.Wheels[1]);
            double off = 0;
            const double arc = ArcOf(*b.lane, rear, &off);
            if (b.lastArc >= 0) b.covered += std::clamp(arc - b.lastArc, 0.0, 5.0);
            b.lastArc = arc;
            if (mapbuilder::PointAt(*b.lane, arc).radius == 0 || b.trail.size() < 40) continue;
            ++b.curveSamples;
            b.offTrack = std::max(b.offTrack, TrailDistance(b.trail, rear));
            b.rearOffLane = std::max(b.rearOffLane, off);
            double frontOff = 0;
            ArcOf(*b.lane, front, &frontOff);
            b.frontOffLane = std::max(b.frontOffLane, frontOff);
        }
    }
    for (auto& b : buses) {
        const std::string name = b.section->trolleybus->gameObject().name();
        EXPECT_GT(b.covered, mapbuilder::PathLength(*b.lane) * 0.95) << name << " drove its whole route";
        EXPECT_GT(b.curveSamples, 100) << name;
        // Lane 3.5 m, body 2.5 m: close to the front's track the rear keeps to the lane wherever the
        // front does, and strays hardly further from the lane centre than the front (a rear axle
        // that does not steer cuts each curve by a quarter of a metre more).
        EXPECT_LT(b.offTrack, 0.4) << name;
        EXPECT_LT(b.rearOffLane, b.frontOffLane + 0.12) << name;
    }
}

TEST_F(NskCoupled, TheTwoCarTrainRunsOnItsRouteAndKeepsItsSpacingWhileBraking) {
    game::CME* car = world().FindObjectOfType<game::CME>();
    ASSERT_NE(car, nullptr) << "NSK runs a two-car train";
    game::Trolleybus* lead = car->trolleybus.get();
    ASSERT_NE(lead, nullptr);
    EXPECT_TRUE(lead->AI);
    ASSERT_NE(lead->path.get(), nullptr);
    auto* carRb = car->GetComponent<eng::Rigidbody>();
    // The second car takes its current through the leading car: its poles are tied down and stay so.
    game::Trolleybus* second = car->car();
    ASSERT_NE(second, nullptr);
    ASSERT_FALSE(second->shtangi.empty());
    for (auto& pole : second->shtangi) EXPECT_TRUE(game::IsStowed(*pole));
    const float rest = eng::Vector3::Distance(lead->transform().position(), car->transform().position());
    const eng::Vector3 start = lead->transform().position();
    run_->Run(20);
    for (int f = 0; f < 60 * 30 && lead->carRigidbody->velocity().magnitude() < 4.8f; ++f) run_->RunFrames(1);
    ASSERT_GT(lead->carRigidbody->velocity().magnitude(), 4.8f) << "the train runs";
    for (auto& pole : second->shtangi) {
        EXPECT_TRUE(game::IsStowed(*pole));
        EXPECT_FALSE(pole->isConnected);
    }
    // What the leading car signals, the rear car shows to the traffic behind.
    ASSERT_FALSE(second->trollLights.leftBlinkers.empty());
    if (!lead->trollLights.LeftBlinkerOn) lead->trollLights.LeftBlinkersOnOff();
    run_->RunFrames(2);
    EXPECT_TRUE(second->trollLights.LeftBlinkerOn);
    EXPECT_TRUE(second->trollLights.leftBlinkers[0]->activeSelf());
    lead->trollLights.LeftBlinkersOnOff();
    run_->RunFrames(2);
    EXPECT_FALSE(second->trollLights.leftBlinkers[0]->activeSelf());
    EXPECT_NEAR(carRb->velocity().magnitude(), lead->carRigidbody->velocity().magnitude(), 0.2f);
    EXPECT_GT(eng::Vector3::Distance(start, lead->transform().position()), 60) << "along its route";

    // Held as at a stop: the leading car brakes, the second brakes with it.
    lead->trollAI.onStop = true;
    float worst = 0;
    bool carBraked = false;
    for (int f = 0; f < 60 * 10; ++f) {
        run_->RunFrames(1);
        const float d = eng::Vector3::Distance(lead->transform().position(), car->transform().position());
        worst = std::max(worst, std::fabs(d - rest));
        carBraked = carBraked || (car->isBraking && car->axes[0].wheels[0]->brakeTorque > 1000);
    }
    EXPECT_LT(lead->carRigidbody->velocity().magnitude(), 0.2f) << "the train stopped";
    EXPECT_LT(carRb->velocity().magnitude(), 0.2f);
    EXPECT_TRUE(carBraked) << "the second car brakes too";
    EXPECT_LT(worst, 0.05f) << "the cars keep their spacing";
    EXPECT_LT(eng::Quaternion::Angle(lead->transform().rotation(), car->transform().rotation()), 10);
}

}  // namespace
