// The tram model as the vehicle generator makes it: a body on two bogies with wheels, a pantograph
// up to the contact wire, rays that start in front of its own hull, and a livery of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/physics/collider.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_file.h"
#include "game/traffic/Tram.h"
#include "tests/content_vehicles/vehicles_fixture.h"
#include "tests/support/succeeded.h"

namespace vehicles {
namespace {

constexpr const char* kTram = "KTM-5";

class TramModel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(trolleysim_test::Succeeded(world_.run().LoadScene("Empty")));
        eng::Result<const eng::Template*> t = eng::Templates::Get(kTram);
        ASSERT_TRUE(trolleysim_test::Succeeded(t));
        root_ = eng::Instantiate(*t.value(), nullptr, {0, 0, 0}, eng::Quaternion::identity());
        ASSERT_NE(root_, nullptr);
        tram_ = root_->GetComponentInChildren<game::Tram>();
        ai_ = root_->GetComponentInChildren<game::TramAI>();
        ASSERT_NE(tram_, nullptr);
        ASSERT_NE(ai_, nullptr);
    }
    HeadlessWorld world_;
    eng::SceneObject* root_ = nullptr;
    game::Tram* tram_ = nullptr;
    game::TramAI* ai_ = nullptr;
};

TEST_F(TramModel, RidesOnTwoBogiesWithWheels) {
    ASSERT_EQ(root_->GetComponentsInChildren<game::Bogie>().size(), 2u);
    game::Bogie* front = tram_->frontBogie.get();
    game::Bogie* rear = tram_->rearBogie.get();
    ASSERT_NE(front, nullptr);
    ASSERT_NE(rear, nullptr);
    ASSERT_NE(front, rear);
    // The body sits on the rear bogie and faces the front one, 7 to 9 m ahead along +Z.
    const eng::Vector3 gap = front->transform().position() - rear->transform().position();
    EXPECT_GT(gap.z, 7.0f);
    EXPECT_LT(gap.z, 9.0f);
    EXPECT_NEAR(eng::Vector3::Distance(tram_->transform().position(), rear->transform().position()), 0, 1e-3);
    // Neither bogie is carried by the body: moving the body must not move them.
    EXPECT_FALSE(front->transform().IsChildOf(tram_->transform()));
    EXPECT_FALSE(rear->transform().IsChildOf(tram_->transform()));
    for (game::Bogie* b : {front, rear}) {
        EXPECT_EQ(b->Wheels.size(), 2u) << b->gameObject().name();
        for (auto& w : b->Wheels) {
            ASSERT_TRUE(w);
            EXPECT_TRUE(w->transform().IsChildOf(b->transform()));
            // Spinning about the bogie's axis turns the wheelset about the axle, across the track.
            const eng::Vector3 axle = w->transform().TransformDirection(b->axis);
            EXPECT_GT(std::fabs(axle.x), 0.99f) << w->name();
        }
    }
    // Both bogies and the body are put back when the tram is reset.
    EXPECT_EQ(ai_->bogies.size(), 2u);
    EXPECT_EQ(ai_->tramParts.size(), 3u);
    EXPECT_EQ(ai_->partsPoses.size(), 3u);
}

TEST_F(TramModel, PantographReachesTheContactWire) {
    eng::Transform* head = FindDeep(root_->transform(), "Head");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(FindDeep(root_->transform(), "Pantograph"), nullptr);
    // The city's contact wires hang 5.8 m over the road.
    EXPECT_NEAR(head->position().y, 5.8f, 0.15f);
}

TEST_F(TramModel, RaysStartInFrontOfItsOwnHull) {
    ASSERT_NE(ai_->lookPos, nullptr);
    eng::Transform* hull = FindDeep(root_->transform(), "Hull");
    ASSERT_NE(hull, nullptr);
    EXPECT_TRUE(hull->gameObject().CompareTag("Trolleybus"));
    auto* box = hull->gameObject().GetComponent<eng::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger()) << "trams move without physics and must not push anything";
    const float front = hull->position().z + box->size().z / 2;
    EXPECT_GT(ai_->lookPos->position().z, front);
    EXPECT_LT(ai_->lookPos->position().z, front + 1.0f);
    EXPECT_GT(ai_->lookPos->position().y, 0.8f);
    // Far enough to stop from cruising speed: the check's 0.3 s plus the 1 s ramp from maxSpeed.
    EXPECT_GT(ai_->sensorLength, ai_->maxSpeed * (0.3f + 0.5f) + 1.0f);
}

// The tram's own picture: the mean colour of its sides is far from every trolleybus's.
eng::Color SideColour(const std::string& model) {
    auto read = eng::Texture2D::FromPNGFile(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) /
                                            "content/liveries" / model / "default.png");
    EXPECT_TRUE(trolleysim_test::Succeeded(read)) << model;
    if (!read) return {};
    const std::shared_ptr<eng::Texture2D>& tex = read.value();
    double r = 0, g = 0, b = 0;
    int n = 0;
    // The LEFT and RIGHT regions: the top 360 of 512 rows of the picture (rows count from the bottom).
    for (int y = tex->height() - tex->height() * 360 / 512; y < tex->height(); y += 2)
        for (int x = 0; x < tex->width(); x += 2) {
            const eng::Color c = tex->GetPixel(x, y);
            r += c.r, g += c.g, b += c.b, ++n;
        }
    return {static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n), 1};
}

TEST(TramLivery, LooksUnlikeEveryTrolleybus) {
    const eng::Color tram = SideColour(kTram);
    for (const ModelFacts& m : AllModels()) {
        const eng::Color bus = SideColour(m.name);
        const float d = std::sqrt((tram.r - bus.r) * (tram.r - bus.r) + (tram.g - bus.g) * (tram.g - bus.g) +
                                  (tram.b - bus.b) * (tram.b - bus.b));
        EXPECT_GT(d, 0.12f) << m.name;
    }
}

}  // namespace
}  // namespace vehicles
