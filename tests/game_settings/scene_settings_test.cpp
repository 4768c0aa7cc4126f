// Settings applied in a running scene: camera view, steering controls and vegetation follow the
// store at once, also while the pause menu holds the game.
#include <string>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/ui/on_screen_controls.h"
#include "game/cameras/FollowCamera.h"
#include "game/persistence/FilePrefs.h"
#include "game/settings/CamGame.h"
#include "game/settings/StartSettings.h"
#include "game/settings/SteerGameSettings.h"
#include "game/settings/Vegetation.h"
#include "tests/game_settings/settings_fixture.h"

using game::CamGame;
using game::FilePrefs;

namespace {

// Builds small worlds by hand instead of loading a scene, so a test holds just the components it
// checks. The world is a member and is destroyed only after the tear-down has reloaded the store.
class SceneSettings : public settingstest::SettingsTest {
protected:
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) world.Frame(settingstest::kFrame);
    }
    // The camera's own 30 degrees differ from the default of 60 and from the stored values used
    // here, so a camera that kept its view can be told from one that was given a view.
    CamGame* MakeCamera(bool freeCamera, float ownFov = 30) {
        eng::SceneObject* o = world.CreateObject("Cam");
        auto* c = o->AddComponent<eng::Camera>();
        c->fieldOfView = ownFov;
        o->AddComponent<game::FollowCamera>();
        auto* g = o->AddComponent<CamGame>();
        g->freeCamera = freeCamera;
        return g;
    }
    eng::World world;
};

}  // namespace

TEST_F(SceneSettings, FreshStoreGivesTheFirstFrameTheDefaultView) {
    world.CreateObject("Settings")->AddComponent<game::StartSettings>();
    CamGame* g = MakeCamera(false);
    // StartSettings has filled the store as it was added, before any frame. A fallback of 0 would
    // show a key it left out.
    EXPECT_EQ(FilePrefs::GetInt("RenderDistance", 0), 500);
    EXPECT_EQ(FilePrefs::GetInt("FOV", 0), 60);
    EXPECT_EQ(FilePrefs::GetInt("Sensitivity", 0), 10);
    Frames();
    EXPECT_FLOAT_EQ(g->cam()->fieldOfView, 60);
    EXPECT_FLOAT_EQ(g->cam()->farClipPlane, 500);
    // Sensitivity is stored in tenths, so the default of 10 becomes a factor of 1.
    EXPECT_FLOAT_EQ(g->rotationIntensity, 1.0f);

    // What the player chose is kept.
    FilePrefs::SetInt("FOV", 80);
    // A second start finds the key present and must not write its default of 60 over it.
    world.CreateObject("Settings2")->AddComponent<game::StartSettings>();
    EXPECT_EQ(FilePrefs::GetInt("FOV", 0), 80);
}

TEST_F(SceneSettings, CamerasFollowTheStoreEveryFrameEvenWhilePaused) {
    struct Case {
        const char* what;
        bool freeCamera;
        const char* fov;
        const char* distance;
        const char* sensitivity;
        float expectFov, expectFar, expectIntensity;
    };
    // The nonsense row shows that 0, a negative number and text are each replaced by the default:
    // 60, 500 and a factor of 1. In the last row only the view of 400 degrees is refused; the
    // distance of 1200 and the factor 5 / 10 = 0.5 are still taken.
    const Case cases[] = {
        {"player's values", false, "75", "900", "25", 75, 900, 2.5f},
        {"free camera keeps its own view", true, "75", "300", "10", 30, 300, 1.0f},
        {"nonsense falls back", false, "0", "-5", "x", 60, 500, 1.0f},
        {"no view wider than a half turn", false, "400", "1200", "5", 60, 1200, 0.5f},
    };
    // Both cameras live through all the rows in one world, and each row checks the one it names.
    CamGame* normal = MakeCamera(false);
    CamGame* free = MakeCamera(true);
    Frames();
    // A time scale of 0 stops game time but not the frames, so the cameras must not depend on time
    // passing.
    world.time().timeScale = 0;  // the pause menu is open
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written as text, so that a row can hold what is not a number.
        FilePrefs::SetString("FOV", c.fov);
        FilePrefs::SetString("RenderDistance", c.distance);
        FilePrefs::SetString("Sensitivity", c.sensitivity);
        Frames();
        CamGame* g = c.freeCamera ? free : normal;
        EXPECT_FLOAT_EQ(g->cam()->fieldOfView, c.expectFov);
        EXPECT_FLOAT_EQ(g->cam()->farClipPlane, c.expectFar);
        EXPECT_FLOAT_EQ(g->rotationIntensity, c.expectIntensity);
        ASSERT_NE(g->followCamera.get(), nullptr);
        // The factor has to be handed on to the camera's FollowCamera as well, not just kept in
        // CamGame.
        EXPECT_FLOAT_EQ(g->followCamera->rotIntensity, c.expectIntensity);
    }
}

TEST_F(SceneSettings, SteeringTypeShowsItsControlsAndTunesTheWheel) {
    auto* ui = world.CreateObject("Controls");
    auto* s = ui->AddComponent<game::SteerGameSettings>();
    eng::SceneObject* left = world.CreateObject("SteerLeft");
    eng::SceneObject* right = world.CreateObject("SteerRight");
    auto* wheel = world.CreateObject("Wheel")->AddComponent<eng::SteeringWheel>();
    eng::SceneObject* brake1 = world.CreateObject("Brake");
    eng::SceneObject* brake2 = world.CreateObject("TiltBrake");
    // The links a scene file would fill in are set by hand.
    s->steeringArrows = {left, right};
    s->steeringWheel = wheel;
    s->brake1 = brake1;
    s->brake2 = brake2;

    struct Case {
        const char* stored;  // nullptr: absent
        bool arrows, wheel, brake1, brake2;
    };
    // Type 0 shows the arrows, 1 the wheel, and 2 neither of them but the second brake in place of
    // the first. An absent key and the unknown 9 both act as 0.
    const Case cases[] = {
        {nullptr, true, false, true, false}, {"0", true, false, true, false}, {"1", false, true, true, false},
        {"2", false, false, false, true},    {"9", true, false, true, false},
    };
    Frames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        if (c.stored)
            FilePrefs::SetString("SteerType", c.stored);
        else
            FilePrefs::DeleteKey("SteerType");
        Frames(2);  // at least one physics step
        EXPECT_EQ(left->activeSelf(), c.arrows);
        EXPECT_EQ(right->activeSelf(), c.arrows);
        EXPECT_EQ(wheel->gameObject().activeSelf(), c.wheel);
        EXPECT_EQ(brake1->activeSelf(), c.brake1);
        EXPECT_EQ(brake2->activeSelf(), c.brake2);
    }

    // The wheel's angle and return speed follow only when stored, and never become zero.
    EXPECT_FLOAT_EQ(wheel->maxAngle, 180);
    FilePrefs::SetInt("SteerAngle", 270);
    FilePrefs::SetInt("SteerSpeed", 120);
    Frames(2);
    EXPECT_FLOAT_EQ(wheel->maxAngle, 270);
    EXPECT_FLOAT_EQ(wheel->returnSpeed, 120);
    FilePrefs::SetInt("SteerAngle", 0);
    Frames(2);
    // The stored 0 is ignored, and the wheel keeps the last good angle rather than going back to
    // 180.
    EXPECT_FLOAT_EQ(wheel->maxAngle, 270);
}

TEST_F(SceneSettings, VegetationShowsTheLayersUpToTheLevelAndFollowsAChange) {
    auto* v = world.CreateObject("Vegetation")->AddComponent<game::Vegetation>();
    v->low = world.CreateObject("Grass");
    v->medium = world.CreateObject("Bushes");
    v->high = world.CreateObject("Trees");
    struct Case {
        const char* stored;  // nullptr: absent
        bool low, medium, high;
    };
    // Despite the key's name, a higher number shows more: the level is the number of layers shown,
    // starting with the low one. So 2 shows grass and bushes without trees, 12 counts as all
    // three, -1 as none, and an absent key as all. Going from 0 to 2 also proves that hidden
    // layers come back.
    const Case cases[] = {{nullptr, true, true, true}, {"3", true, true, true},   {"0", false, false, false},
                          {"2", true, true, false},    {"1", true, false, false}, {"12", true, true, true},
                          {"-1", false, false, false}};
    Frames();
    world.time().timeScale = 0;  // changed in the pause menu
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        if (c.stored)
            FilePrefs::SetString("DisableVegetation", c.stored);
        else
            FilePrefs::DeleteKey("DisableVegetation");
        Frames();
        EXPECT_EQ(v->low->activeSelf(), c.low);
        EXPECT_EQ(v->medium->activeSelf(), c.medium);
        EXPECT_EQ(v->high->activeSelf(), c.high);
    }
}
