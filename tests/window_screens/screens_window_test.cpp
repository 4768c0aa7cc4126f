// Screens drawn by the renderer in a real (hidden) window: the city picture under the pause map with
// the markers standing on it where the vehicles are, the mirrors showing what is behind the bus, and
// the depot showing every model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/platform/window.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render.h"
#include "engine/render/screenshot.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/rect_transform.h"
#include "game/cameras/Switcher.h"
#include "game/liveries/Depo.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"
#include "game/shell/PauseMenu.h"
#include "game/ui/MapPicture.h"
#include "game/ui/PauseMap.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/support/succeeded.h"
#include "tests/support_window/window_suite.h"

namespace fs = std::filesystem;

namespace {

bool Reddish(eng::Color32 c) {
    return c.r > 150 && c.g < 80 && c.b < 80;
}
bool Greenish(eng::Color32 c) {
    return c.g > 150 && c.r < 80 && c.b < 80;
}
bool Bluish(eng::Color32 c) {
    return c.b > 120 && c.r < 60 && c.g < 60;
}

class ScreensWindow : public trolleysim_test::WindowSuite<1280, 720> {
protected:
    void SetUp() override {
        WindowSuite::SetUp();
        if (IsSkipped()) return;
        world_ = std::make_unique<eng::World>();
    }
    void TearDown() override {
        world_.reset();
        WindowSuite::TearDown();
    }
    void Load(const std::string& scene) {
        ASSERT_TRUE(trolleysim_test::Succeeded(eng::SceneManager::Of(*world_).LoadSceneNow(scene)));
    }
    void LoadText(const std::string& json) {
        const fs::path p = dataDir() / "scene.json";
        std::ofstream(p) << json;
        Load(p.string());
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world_->Frame(1.0f / 60.0f);
    }
    void Save(const eng::Texture2D& shot, const std::string& name) {
        if (const char* d = getenv("SCREENS_SHOT")) {
            auto b = shot.EncodeToPNG();
            std::ofstream(std::string(d) + name + ".png", std::ios::binary)
                .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        }
    }

    std::unique_ptr<eng::World> world_;
};

// ---- the city picture

// A grey ground with a red block north-east of the middle and a blue one south-west, and a green box
// on a falling body that must stay out of the picture.
const char* const kLittleCity = R"({"scene": "LittleCity", "objects": [
  {"name": "Sun", "rotation": {"euler": [60, -30, 0]}, "components": [{"type": "Light", "intensity": 1.0}]},
  {"name": "Ground", "position": [0, -0.5, 0], "components": [
     {"type": "MeshFilter", "mesh": {"primitive": "Box", "size": [200, 1, 100]}},
     {"type": "MeshRenderer", "materials": [{"shader": "Unlit/Color", "color": [0.5, 0.5, 0.5]}]}]},
  {"name": "Red", "position": [60, 5, 30], "components": [
     {"type": "MeshFilter", "mesh": {"primitive": "Box", "size": [20, 10, 20]}},
     {"type": "MeshRenderer", "materials": [{"shader": "Unlit/Color", "color": [1, 0, 0]}]}]},
  {"name": "Blue", "position": [-60, 5, -30], "components": [
     {"type": "MeshFilter", "mesh": {"primitive": "Box", "size": [20, 10, 20]}},
     {"type": "MeshRenderer", "materials": [{"shader": "Unlit/Color", "color": [0, 0, 1]}]}]},
  {"name": "Loose", "position": [0, 5, 0], "components": [
     {"type": "Rigidbody"},
     {"type": "MeshFilter", "mesh": {"primitive": "Box", "size": [30, 10, 30]}},
     {"type": "MeshRenderer", "materials": [{"shader": "Unlit/Color", "color": [0, 1, 0]}]}]}]})";

TEST_F(ScreensWindow, TheCityPictureLooksDownWithNorthUpAndLeavesOutWhatMoves) {
    LoadText(kLittleCity);
    Frames(1);
    const game::MapPicture pic = game::RenderMapPicture(*world_, 256);
    ASSERT_TRUE(pic.texture);
    ASSERT_TRUE(pic.frame.valid());
    const int w = pic.texture->width(), h = pic.texture->height();
    EXPECT_EQ(w, 256);
    EXPECT_NEAR(static_cast<float>(w) / static_cast<float>(h), pic.frame.size.x / pic.frame.size.y, 0.01f)
        << "the frame has the picture's aspect";
    EXPECT_GE(pic.frame.size.x, 200.0f);
    EXPECT_GE(pic.frame.size.y, 100.0f);
    const std::vector<eng::Color32> px = pic.texture->ReadPixels();
    ASSERT_EQ(px.size(), static_cast<size_t>(w) * static_cast<size_t>(h));
    auto at = [&](float x, float z) {  // rows from the bottom, as read back
        const float u = (x - pic.frame.centre.x) / pic.frame.size.x + 0.5f;
        const float v = (z - pic.frame.centre.y) / pic.frame.size.y + 0.5f;
        const int i = std::clamp(static_cast<int>(u * static_cast<float>(w)), 0, w - 1);
        const int j = std::clamp(static_cast<int>(v * static_cast<float>(h)), 0, h - 1);
        return px[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)];
    };
    EXPECT_TRUE(Reddish(at(60, 30))) << "east is right, north is up";
    EXPECT_TRUE(Bluish(at(-60, -30)));
    EXPECT_FALSE(Reddish(at(-60, 30)));
    EXPECT_FALSE(Reddish(at(60, -30)));
    const eng::Color32 middle = at(0, 0);
    EXPECT_FALSE(middle.g > 150 && middle.r < 80) << "the body on its rigid body is left out";
    EXPECT_NEAR(middle.r, 128, 12) << "the ground shows there";
    EXPECT_TRUE(world_->FindByName("Loose")->GetComponent<eng::MeshRenderer>()->enabled())
        << "and is drawn again afterwards";
}

// ---- the pause map on the city

TEST_F(ScreensWindow, PauseMapMarkersStandOnTheCityPictureWhereTheVehiclesAre) {
    Load("NSK");
    Frames(30);
    auto* pause = world_->FindObjectOfType<game::PauseMenu>();
    auto* switcher = world_->FindObjectOfType<game::Switcher>();
    ASSERT_TRUE(pause && switcher);
    pause->Pause();
    Frames(3);
    auto* map = world_->FindObjectOfType<game::PauseMap>();
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->pictureFrame().valid());
    ASSERT_NE(map->pictureImage(), nullptr);
    auto shot = eng::Screenshot::Read();
    ASSERT_TRUE(shot);
    Save(*shot, "pausemap");

    // Where the picture lies on screen, and so where each vehicle must be marked.
    const eng::Rect r = map->pictureImage()->GetComponent<eng::RectTransform>()->screenRect();
    const game::MapPictureFrame& f = map->pictureFrame();
    EXPECT_GT(r.width, 300);
    int marked = 0, controlled = 0, shown = 0;
    for (auto& ref : switcher->trolls) {
        game::Trolleybus* t = ref.get();
        if (!t) continue;
        const eng::Vector3 p =
            (t->thisTrollRoot ? &t->thisTrollRoot->transform() : &t->transform())->position();
        const float sx = r.x + ((p.x - f.centre.x) / f.size.x + 0.5f) * r.width;
        const float sy = r.y + ((p.z - f.centre.y) / f.size.y + 0.5f) * r.height;
        ASSERT_GE(sx, r.x);
        ASSERT_LE(sx, r.x + r.width) << "every vehicle is on the picture";
        ASSERT_GE(sy, r.y);
        ASSERT_LE(sy, r.y + r.height);
        ++shown;
        // A marker is 9 x 20 units: its middle lies within a few pixels of the vehicle's point.
        bool red = false, green = false;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const eng::Color32 c = shot->GetPixel32(static_cast<int>(sx) + dx, static_cast<int>(sy) + dy);
                red |= Reddish(c);
                green |= Greenish(c);
            }
        if (t->activeControl) controlled += green;
        marked += red || green;
    }
    EXPECT_GE(shown, 10);
    EXPECT_EQ(marked, shown);
    EXPECT_EQ(controlled, 1) << "the driven one in green";

    // The picture itself is the city: streets and blocks, not one flat colour.
    const std::vector<eng::Color32> px =
        static_cast<const eng::RenderTexture*>(map->pictureImage()->texture)->ReadPixels();
    ASSERT_FALSE(px.empty());
    int differ = 0;
    for (size_t i = 0; i < px.size(); i += 97)
        differ += std::abs(px[i].r - px[0].r) + std::abs(px[i].g - px[0].g) > 30;
    EXPECT_GT(differ, static_cast<int>(px.size() / 97 / 10));
}

// ---- mirrors

// The city's generated models and the test street's hand-made bus have the same mirrors.
class MirrorsWindow : public ScreensWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(MirrorsWindow, ShowARedWallBehindTheBusOnTheGlassAndInTheCabOverlay) {
    game::FilePrefs::SetInt("Mirrors", 1);
    game::FilePrefs::SetInt("MirrorsFrequncy", 3);
    Load(GetParam());
    Frames(5);
    auto* switcher = world_->FindObjectOfType<game::Switcher>();
    ASSERT_TRUE(switcher);
    game::Trolleybus* bus = switcher->current();
    ASSERT_TRUE(bus && bus->cameras.size() > 1);
    // A wide red wall 14 m behind the bus (its +z is the back), facing it.
    const eng::Transform& root = bus->thisTrollRoot ? bus->thisTrollRoot->transform() : bus->transform();
    eng::SceneObject* wall = eng::CreatePrimitive(*world_, eng::PrimitiveType::Box, "RedWall");
    wall->transform().SetPositionAndRotation(root.TransformPoint({0, 2, 14}), root.rotation());
    wall->transform().SetLocalScale({16, 8, 0.5f});
    auto red = std::make_shared<eng::Material>(eng::Shader::Find("Unlit/Color"));
    red->SetColor({1, 0, 0, 1});
    wall->GetComponent<eng::MeshRenderer>()->SetSharedMaterial(red);
    for (auto& c : bus->cameras)
        if (c) c->SetEnabled(false);
    bus->camIndex = 1;
    bus->cameras[1]->SetEnabled(true);
    Frames(40);

    for (const auto* picture : {bus->trollMirrors.mirrorLeft.get(), bus->trollMirrors.mirrorRight.get()}) {
        ASSERT_TRUE(picture && picture->IsCreated());
        const std::vector<eng::Color32> px = picture->ReadPixels();
        int redCount = 0;
        for (const eng::Color32& c : px) redCount += Reddish(c);
        EXPECT_GT(redCount, static_cast<int>(px.size() / 5)) << "the wall fills much of each mirror";
    }
    auto shot = eng::Screenshot::Read();
    ASSERT_TRUE(shot);
    Save(*shot, std::string("mirrors-") + GetParam());
    // The overlay: left and right of the cab view, at 60 % of the height (1:1 with the 1280 x 720
    // layout it was made for); the right one stands left of the dial.
    const int rightShift = 216;
    int left = 0, right = 0;
    for (int y = 432 - 80; y < 432 + 80; y += 4)
        for (int x = 30; x < 260; x += 4) {
            left += Reddish(shot->GetPixel32(x, y));
            right += Reddish(shot->GetPixel32(kWidth - 1 - rightShift - x, y));
        }
    EXPECT_GT(left, 200) << "the left mirror on screen";
    EXPECT_GT(right, 200);
    // Without the cab view the overlay goes, and nothing red is left where it was.
    bus->cameras[1]->SetEnabled(false);
    bus->cameras[0]->SetEnabled(true);
    bus->camIndex = 0;
    world_->Destroy(wall);
    Frames(5);
    shot = eng::Screenshot::Read();
    int after = 0;
    for (int y = 432 - 80; y < 432 + 80; y += 4)
        for (int x = 30; x < 260; x += 4) after += Reddish(shot->GetPixel32(x, y));
    EXPECT_LT(after, 20);
}

INSTANTIATE_TEST_SUITE_P(Scenes, MirrorsWindow, ::testing::Values("NSK", "TestStreet"));

// ---- the depot

// Share of the picture that changes when the displayed model is taken away: how much of the view it
// fills.
double ModelShare(const eng::Texture2D& with, const eng::Texture2D& without) {
    int differ = 0, all = 0;
    for (int y = 0; y < with.height(); y += 4)
        for (int x = 0; x < with.width(); x += 4, ++all) {
            const eng::Color32 a = with.GetPixel32(x, y), b = without.GetPixel32(x, y);
            differ += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30;
        }
    return static_cast<double>(differ) / all;
}

TEST_F(ScreensWindow, TheDepotShowsEveryModelInTurnInTheMiddleOfTheView) {
    Load("Depot");
    auto* depo = world_->FindObjectOfType<game::Depo>();
    ASSERT_NE(depo, nullptr);
    Frames(20);
    depo->rotationSpeed = 0;  // a still camera: only the model changes the picture
    const size_t n = depo->trollDepoInfo.size();
    ASSERT_EQ(n, 13u);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(depo->trollDepoInfo[i].trollName);
        Frames(4);
        auto with = eng::Screenshot::Read();
        ASSERT_TRUE(with);
        Save(*with, "depot" + std::to_string(i));
        ASSERT_TRUE(depo->spawnedTroll);
        depo->spawnedTroll->SetActive(false);
        Frames(1);
        auto without = eng::Screenshot::Read();
        depo->spawnedTroll->SetActive(true);
        const double share = ModelShare(*with, *without);
        EXPECT_GT(share, 0.03) << "the model is in view (end-on it is narrow)";
        EXPECT_LT(share, 0.9) << "and the hall shows round it";
        depo->Switch(1);
    }
    EXPECT_EQ(depo->trollIndex, 0);
}

}  // namespace
