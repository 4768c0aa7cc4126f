// The player's settings on the test street: what the store holds shapes the running scene from its
// first frame, and a change made while the game is paused shows at once.
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/state_dump.h"
#include "engine/input/key_bindings.h"
#include "engine/physics/rigidbody.h"
#include "engine/runner/headless.h"
#include "engine/ui/selectable.h"
#include "game/persistence/FilePrefs.h"
#include "game/settings/Settings.h"
#include "game/shell/GameSetup.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_settings/settings_fixture.h"
#include "tests/support/succeeded.h"

using game::FilePrefs;

namespace {

// Runs scenes headless and checks how player settings act on them, mostly by reading the JSON
// state dump and, for rebound keys, by watching the bus itself. Values written to FilePrefs before
// the scene loads exercise start-up; values written or set on the settings panel afterwards
// exercise live updates. After a change a test runs some frames before it takes a new dump,
// because a dump already taken stays as it was. Each test has its own run, which must be gone
// before the shared key bindings are reset.
class StreetSettings : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The initialiser of a function-local static runs once per process, so the first test to
        // get here sets the game up and the later ones share that setup.
        static bool once = [] {
            game::SetupGame("test");
            return true;
        }();
        (void)once;
        // Set before the test body builds its HeadlessRun, so the default is already in place when
        // the run's world starts.
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
    }
    void TearDown() override {
        // The run is destroyed first, while the bindings and the base fixture still stand. The
        // bindings are static and outlive a test, so without the reset one test's keys would carry
        // into the next.
        run.reset();
        eng::KeyBindings::ResetToDefaults();
        SettingsTest::TearDown();
    }
    void Load() {
        run = std::make_unique<eng::HeadlessRun>();
        ASSERT_TRUE(trolleysim_test::Succeeded(run->LoadScene("TestStreet")));
    }
    eng::Json Dump() { return eng::StateDump::Build(run->world()); }
    // Returns the first entry of that name, or null if there is none. The pointer points into the
    // list, so the caller must keep the dump alive while using it.
    static const eng::Json* Find(const eng::Json& list, const std::string& name) {
        for (const auto& e : list)
            if (e["name"] == name) return &e;
        return nullptr;
    }
    std::unique_ptr<eng::HeadlessRun> run;
};

}  // namespace

TEST_F(StreetSettings, StoredSettingsShapeTheSceneFromItsFirstFrames) {
    FilePrefs::SetInt("FOV", 75);
    FilePrefs::SetInt("RenderDistance", 900);
    FilePrefs::SetInt("SteerType", 1);
    FilePrefs::SetInt("SteerAngle", 270);
    FilePrefs::SetFloat("Volume_Horn", 0.3f);
    FilePrefs::SetFloat("Volume_Switch", 0.6f);
    Load();
    run->RunFrames(3);
    eng::Json d = Dump();
    for (const char* cam : {"ChaseCamera", "CabCamera"}) {
        SCOPED_TRACE(cam);
        // Both cameras are checked by name, so a setting that reached just one of them fails here.
        const eng::Json* c = Find(d["cameras"], cam);
        ASSERT_NE(c, nullptr);
        EXPECT_FLOAT_EQ((*c)["fieldOfView"].get<float>(), 75);
        EXPECT_FLOAT_EQ((*c)["farClipPlane"].get<float>(), 900);
    }
    ASSERT_EQ(d["steeringControls"].size(), 1u);
    const eng::Json& s = d["steeringControls"][0];
    // SteerType 1 selects the wheel, which must also switch the arrows off.
    EXPECT_EQ(s["wheel"], true);
    EXPECT_EQ(s["arrows"], false);
    EXPECT_FLOAT_EQ(s["wheelMaxAngle"].get<float>(), 270);
    const eng::Json* sw = Find(d["volumeChannels"], "Switch Main St km0.2");
    ASSERT_NE(sw, nullptr);
    EXPECT_FLOAT_EQ((*sw)["volume"].get<float>(), 0.6f);
    const eng::Json* doors = Find(d["volumeChannels"], "DoorSound");
    ASSERT_NE(doors, nullptr);
    // This test stores no door volume, so the channel is checked by its key instead of its level.
    EXPECT_EQ((*doors)["key"], "Volume_Doors");
}

TEST_F(StreetSettings, ChangesMadeWhilePausedShowAtOnce) {
    Load();
    run->RunFrames(3);
    // Zero time scale stops game time while RunFrames still steps frames, so the new values must
    // arrive without scaled time passing.
    run->world().time().timeScale = 0;
    FilePrefs::SetInt("FOV", 90);
    FilePrefs::SetInt("SteerType", 2);
    FilePrefs::SetFloat("Volume_Doors", 0.2f);
    run->RunFrames(2);
    eng::Json d = Dump();
    EXPECT_FLOAT_EQ((*Find(d["cameras"], "ChaseCamera"))["fieldOfView"].get<float>(), 90);
    EXPECT_FLOAT_EQ((*Find(d["volumeChannels"], "DoorSound"))["volume"].get<float>(), 0.2f);
    // SteerType 2 turns on brake2 alone of the three flags checked here.
    EXPECT_EQ(d["steeringControls"][0]["brake2"], true);
    EXPECT_EQ(d["steeringControls"][0]["brake1"], false);
    EXPECT_EQ(d["steeringControls"][0]["arrows"], false);
}

// The keys the player bound drive the bus; the keys they replaced do nothing any more.
TEST_F(StreetSettings, ReboundKeysDriveTheBus) {
    FilePrefs::SetString("Key_Throttle", "I");
    FilePrefs::SetString("Key_Poles", "P");
    Load();
    auto* bus = run->world().FindObjectOfType<game::Trolleybus>();
    ASSERT_NE(bus, nullptr);
    eng::InputState& in = run->world().input();
    auto speed = [&] { return bus->carRigidbody->velocity().magnitude(); };

    // The replaced key is tried first, while the poles are still down; once P had connected them,
    // this check could not tell whether T did anything.
    in.QueueKey(eng::Key::T, true);  // no longer the poles' key
    run->RunFrames(6);
    in.QueueKey(eng::Key::T, false);
    run->Run(1.0);
    EXPECT_FALSE(bus->ShtangiIsConnected());

    in.QueueKey(eng::Key::P, true);
    run->RunFrames(6);
    in.QueueKey(eng::Key::P, false);
    run->Run(1.0);
    // An ASSERT, because the throttle checks below say little about the keys if the poles are not
    // connected.
    ASSERT_TRUE(bus->ShtangiIsConnected());

    in.QueueKey(eng::Key::W, true);  // the old throttle key
    run->Run(2.0);
    in.QueueKey(eng::Key::W, false);
    // A small tolerance instead of exactly zero, so slight movement of the physics body does not
    // count as driving.
    EXPECT_LT(speed(), 0.3f);

    // The key is not released, so motorInput is read with the throttle still held.
    in.QueueKey(eng::Key::I, true);
    run->Run(4.0);
    EXPECT_GT(speed(), 2.0f);
    EXPECT_GT(bus->motorInput, 0.5f);
}

// In the city, the pause menu's settings act on the paused map at once: the view, the trees and the
// touch steering layout.
TEST_F(StreetSettings, ThePauseMenusSettingsApplyToTheRunningMap) {
    run = std::make_unique<eng::HeadlessRun>();
    ASSERT_TRUE(trolleysim_test::Succeeded(run->LoadScene("NSK")));
    run->RunFrames(5);
    eng::InputState& in = run->world().input();
    // The key is looked up in the bindings, so the test works with whatever key Pause has.
    in.QueueKey(eng::KeyBindings::Get("Pause"), true);
    run->RunFrames(2);
    in.QueueKey(eng::KeyBindings::Get("Pause"), false);
    ASSERT_EQ(run->world().time().timeScale, 0.0f);
    eng::SceneObject* open = run->world().FindByPath("PauseMenu/PausePanel/PauseHome/Settings");
    ASSERT_NE(open, nullptr);
    open->GetComponent<eng::Button>()->Press();
    run->RunFrames(2);
    auto* panel = run->world().FindObjectOfType<game::Settings>();
    ASSERT_NE(panel, nullptr);

    // These go through the panel's own controls, not FilePrefs, so the path from control to
    // running scene is tested too.
    panel->fov->SetValue(80);
    panel->disableVegetation->SetValue(1);
    panel->MobileSteeringType->SetValue(1);
    run->RunFrames(2);
    eng::Json d = Dump();
    EXPECT_EQ(run->world().time().timeScale, 0.0f);  // still paused
    // Disabled cameras are skipped, and the count makes sure the loop checked at least one.
    int shown = 0;
    for (const auto& c : d["cameras"])
        if (c["enabled"] == true) {
            ++shown;
            EXPECT_FLOAT_EQ(c["fieldOfView"].get<float>(), 80) << c["name"];
        }
    EXPECT_GT(shown, 0);
    ASSERT_EQ(d["vegetation"].size(), 1u);
    EXPECT_EQ(d["vegetation"][0]["low"], true);
    EXPECT_EQ(d["vegetation"][0]["medium"], false);
    EXPECT_EQ(d["vegetation"][0]["high"], false);
    ASSERT_EQ(d["steeringControls"].size(), 1u);
    // While still paused the dump already reports the chosen type; which control is on display is
    // checked after the resume.
    EXPECT_EQ(d["steeringControls"][0]["steerType"], 1);

    // Back in the game, the driving interface shows the wheel instead of the arrows.
    run->world()
        .FindByPath("PauseMenu/PausePanel/Screens/Settings/Close")
        ->GetComponent<eng::Button>()
        ->Press();
    run->RunFrames(1);
    run->world().FindByPath("PauseMenu/PausePanel/PauseHome/Resume")->GetComponent<eng::Button>()->Press();
    run->RunFrames(3);
    d = Dump();
    EXPECT_EQ(d["steeringControls"][0]["wheel"], true);
    EXPECT_EQ(d["steeringControls"][0]["arrows"], false);
}
