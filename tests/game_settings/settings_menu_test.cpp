// The settings panel on its own scene: defaults on first start, every section's change stored at
// once and kept over a restart, labels, the volume rows, the keyboard bindings and an edited file.
#include <cmath>
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/input/key_bindings.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/runner/headless.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/persistence/FilePrefs.h"
#include "game/settings/KeyBindingStore.h"
#include "game/settings/Settings.h"
#include "game/shell/GameSetup.h"
#include "game/vehicle/Mirror.h"
#include "tests/game_settings/settings_fixture.h"
#include "tests/support/succeeded.h"

using game::FilePrefs;

namespace {

constexpr const char* kMenu = TROLLEYSIM_SOURCE_DIR "/content/scenes/SettingsMenu.json";

// Drives the real settings panel without a window, through its own sliders, lists and switches.
// Key bindings are static like the store, so they are put back both before and after a test.
class SettingsMenu : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // Runs the game's registration for the first test of the process only; the static keeps
        // later ones from repeating it.
        static bool once = [] {
            game::SetupGame("test");
            return true;
        }();
        (void)once;
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        eng::KeyBindings::ResetToDefaults();
    }
    void TearDown() override {
        // The world is destroyed before the bindings and the store are put back, so no live panel
        // sees them change. The panel pointer dangles from here on.
        run.reset();
        eng::KeyBindings::ResetToDefaults();
        SettingsTest::TearDown();
    }
    void Open() {
        run = std::make_unique<eng::HeadlessRun>();
        ASSERT_TRUE(trolleysim_test::Succeeded(run->LoadScene(kMenu)));
        run->RunFrames(2);
        panel = run->world().FindObjectOfType<game::Settings>();
        ASSERT_NE(panel, nullptr);
    }
    // Closes and opens the panel in the same world, with a frame after each step. Opening makes
    // the panel read the store again and build its volume rows anew.
    void Reopen() {
        panel->gameObject().SetActive(false);
        run->RunFrames(1);
        panel->gameObject().SetActive(true);
        run->RunFrames(1);
    }
    // Opens a section as the player does, with its tab.
    void Tab(const std::string& section) {
        // Found without asking for inactive objects, so the tab itself must be visible, as it must
        // be for a player. The section is looked up with them included, so that a closed one fails
        // on its state and not on a null pointer.
        eng::SceneObject* tab = run->world().FindByName("Tab" + section);
        ASSERT_NE(tab, nullptr);
        tab->GetComponent<eng::Button>()->Press();
        ASSERT_TRUE(run->world().FindByName(section, true)->activeSelf());
    }
    // The slider is a child of its row, and the row's object carries the channel's name. Entries
    // whose slider is gone are skipped, and null means there is no such row.
    eng::Slider* VolumeSlider(const std::string& channel) {
        for (auto& s : panel->createdSliders)
            if (s && s->gameObject().transform().parent()->gameObject().name() == channel) return s.get();
        return nullptr;
    }
    // Expected labels are built from the loaded translation, so the tests do not depend on the
    // language.
    static const std::string& Tr(std::string_view key) {
        return game::LocalizationManager::Instance().GetLocalizedValue(key);
    }
    std::unique_ptr<eng::HeadlessRun> run;
    game::Settings* panel = nullptr;
};

}  // namespace

TEST_F(SettingsMenu, FirstStartWritesEveryDefaultButTheSteeringTypeAndMirrorRate) {
    Open();
    Restart();  // what is in the file, not only in memory
    // Compared as text, exactly as stored: whole numbers have no decimals, while the one
    // fractional volume reads 0.75.
    const std::pair<const char*, const char*> ints[] = {
        {"SteerAngle", "180"},
        {"SteerSpeed", "360"},
        {"TiltSens", "1"},
        {"RenderDistance", "500"},
        {"FOV", "60"},
        {"Sensitivity", "10"},
        {"DisableVegetation", "3"},
        {"Mirrors", "1"},
        {"Markers", "1"},
        {"DisableTrollCollisions", "0"},
        {"UseJoy", "0"},
        {"Volume_Horn", "1"},
        {"Volume_ZiU", "0.75"},
        {"Volume_Environment", "1"},
    };
    for (auto [key, value] : ints) EXPECT_EQ(FilePrefs::GetString(key, "absent"), value) << key;
    // These two stay absent until the player picks something.
    EXPECT_FALSE(FilePrefs::HasKey("SteerType"));
    EXPECT_FALSE(FilePrefs::HasKey("MirrorsFrequncy"));
}

TEST_F(SettingsMenu, EveryChangeIsStoredAtOnceAndSurvivesARestart) {
    Open();
    struct Case {
        const char* what;
        std::function<void(game::Settings&)> change;
        const char* key;
        const char* stored;
    };
    // Angles are stored as whole numbers with halves going to the even neighbour: 180.5 gives 180
    // and 181.5 gives 182. Tilt sensitivity keeps its fraction.
    const Case cases[] = {
        {"steering angle rounds halves to even", [](game::Settings& s) { s.SteerAngle->SetValue(180.5f); },
         "SteerAngle", "180"},
        {"steering angle 181.5", [](game::Settings& s) { s.SteerAngle->SetValue(181.5f); }, "SteerAngle",
         "182"},
        {"return speed", [](game::Settings& s) { s.SteerSpeed->SetValue(540); }, "SteerSpeed", "540"},
        {"tilt sensitivity", [](game::Settings& s) { s.TiltSens->SetValue(1.25f); }, "TiltSens", "1.25"},
        {"steering type", [](game::Settings& s) { s.MobileSteeringType->SetValue(2); }, "SteerType", "2"},
        {"vegetation", [](game::Settings& s) { s.disableVegetation->SetValue(1); }, "DisableVegetation", "1"},
        {"drawing distance", [](game::Settings& s) { s.rdist->SetValue(1200); }, "RenderDistance", "1200"},
        {"field of view", [](game::Settings& s) { s.fov->SetValue(75); }, "FOV", "75"},
        {"sensitivity", [](game::Settings& s) { s.sensitivity->SetValue(25); }, "Sensitivity", "25"},
        {"mirror rate", [](game::Settings& s) { s.mirrorsFrequncy->SetValue(3); }, "MirrorsFrequncy", "3"},
        {"a switch row", [](game::Settings& s) { s.otherSettings[0].toggle->SetIsOn(false); }, "Mirrors",
         "0"},
        {"the FPS row",
         [](game::Settings& s) {
             // This row is found by its setting name, so its place in the list does not matter.
             for (auto& r : s.otherSettings)
                 if (r.settingName == "EnableFPS") r.toggle->SetIsOn(true);
         },
         "EnableFPS", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(*panel);
        // Comes straight after the change, with no frame and no save call between, so the change
        // must already be in the file.
        Restart();
        EXPECT_EQ(FilePrefs::GetString(c.key, "absent"), c.stored);
    }
    // A volume row of the generated list.
    eng::Slider* horn = VolumeSlider("Horn");
    ASSERT_NE(horn, nullptr);
    horn->SetValue(0.4f);
    Restart();
    // Stored as text, the fraction has to come back as the same float.
    EXPECT_FLOAT_EQ(FilePrefs::GetFloat("Volume_Horn", -1), 0.4f);

    // Reopened after the restart, the panel shows what was stored.
    Reopen();
    EXPECT_FLOAT_EQ(panel->fov->value(), 75);
    EXPECT_EQ(panel->mirrorsFrequncy->value(), 3);
    EXPECT_EQ(panel->disableVegetation->value(), 1);
    // Looked up again because reopening replaces the rows, and the earlier pointer belongs to an
    // old one.
    EXPECT_FLOAT_EQ(VolumeSlider("Horn")->value(), 0.4f);
}

TEST_F(SettingsMenu, LabelsShowTheValueAndTheDefaultFieldOfView) {
    Open();
    // Lets the slider hold a half. The label then shows 180.5, although the stored angle is
    // rounded.
    panel->SteerAngle->wholeNumbers = false;
    panel->SteerAngle->SetValue(180.5f);
    EXPECT_EQ(panel->angleText->text, Tr(game::keys::kSteeringAngle) + " 180.5");
    panel->sensitivity->wholeNumbers = false;
    panel->sensitivity->SetValue(24.6f);
    // Here the label rounds, 24.6 to 25, while tilt below is written with two decimals.
    EXPECT_EQ(panel->sensitivityValue->text, Tr(game::keys::kCameraSensitivity) + " 25");
    panel->TiltSens->SetValue(1.5f);
    EXPECT_EQ(panel->tiltText->text, Tr(game::keys::kTiltSensitivity) + " 1.50");
    panel->fov->SetValue(60);
    // This label is read after a frame; the ones above are right at once.
    run->RunFrames(1);
    EXPECT_EQ(panel->fovValue->text, Tr(game::keys::kFieldOfView) + " 60(" + Tr(game::keys::kDefault) + ")");
    panel->fov->SetValue(61);
    run->RunFrames(1);
    EXPECT_EQ(panel->fovValue->text, Tr(game::keys::kFieldOfView) + " 61");
    // The post-processing switch is off and cannot be pressed.
    EXPECT_FALSE(panel->postEffects->isOn());
    EXPECT_FALSE(panel->postEffects->IsInteractable());
}

TEST_F(SettingsMenu, OneVolumeRowPerChannelOtherChannelsFirstAndOnlyOneSetAfterReopening) {
    Open();
    // The expected number comes from the panel's two channel lists, so adding a channel needs no
    // change here.
    const size_t rows = panel->otherVolumeProperties.size() + panel->trollsVolumeProperties.size();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first opening" : "reopened");
        // Both sizes are asserted before the loop indexes the children; a leftover row from the
        // last opening would show up here.
        ASSERT_EQ(panel->createdSliders.size(), rows);
        ASSERT_EQ(panel->volumeContent->transform().children().size(), rows);
        for (size_t i = 0; i < rows; ++i) {
            eng::Transform* row = panel->volumeContent->transform().children()[i];
            const std::string expect =
                i < panel->otherVolumeProperties.size()
                    ? panel->otherVolumeProperties[i].volumeName
                    : panel->trollsVolumeProperties[i - panel->otherVolumeProperties.size()].trollName;
            EXPECT_EQ(row->gameObject().name(), expect);
            // Rows hang downwards, hence the minus signs. With an offset of 20 and a spacing of
            // 50, say, row 2 would stand at -120, and three rows would make the content 170 high.
            EXPECT_FLOAT_EQ(row->gameObject().GetComponent<eng::RectTransform>()->anchoredPosition.y,
                            -panel->initialOffset - panel->sliderSpacing * static_cast<float>(i));
        }
        EXPECT_FLOAT_EQ(panel->volumeContent->sizeDelta.y,
                        panel->initialOffset + panel->sliderSpacing * static_cast<float>(rows));
        Reopen();
        run->RunFrames(1);  // the old rows go at the end of the frame
    }
}

TEST_F(SettingsMenu, TrolleybusCollisionsFollowTheirSwitchAtOnce) {
    Open();
    game::OtherSetting* row = nullptr;
    for (auto& r : panel->otherSettings)
        if (r.settingName == "DisableTrollCollisions") row = &r;
    ASSERT_NE(row, nullptr);
    row->toggle->SetIsOn(true);
    // The setting is worded as a negative: switched on, the pair of layer 6 with itself is
    // ignored. The flag belongs to the physics as a whole, so the test ends with it off again.
    EXPECT_TRUE(eng::Physics::GetIgnoreLayerCollision(6, 6));
    row->toggle->SetIsOn(false);
    EXPECT_FALSE(eng::Physics::GetIgnoreLayerCollision(6, 6));
}

TEST_F(SettingsMenu, AKeyIsReboundByPressingItsButtonThenTheKeyAndIsKept) {
    Open();
    // Presses the button of the row with this action, which starts the wait for a key, or ends it
    // if that row is already waiting.
    auto press = [&](const char* action) {
        for (auto& r : panel->keyBindings)
            if (r.action == action) r.button->Press();
    };
    auto keyText = [&](const char* action) {
        for (auto& r : panel->keyBindings)
            if (r.action == action) return r.keyText->text;
        return std::string();
    };
    EXPECT_EQ(keyText("LeftBlinker"), "1");
    Tab("Controls");
    // Opening one section closes the one shown before.
    EXPECT_FALSE(run->world().FindByName("Volume", true)->activeSelf());
    press("Doors");
    EXPECT_EQ(panel->waitingForKey(), "Doors");
    EXPECT_EQ(keyText("Doors"), Tr(game::keys::kPressAKey));
    run->world().input().QueueKey(eng::Key::E, true);
    // Queued keys reach the panel when a frame runs.
    run->RunFrames(1);
    EXPECT_TRUE(panel->waitingForKey().empty());
    EXPECT_EQ(eng::KeyBindings::Get("Doors"), eng::Key::E);
    EXPECT_EQ(keyText("Doors"), "E");

    // A key another action has: the two change places.
    run->world().input().QueueKey(eng::Key::E, false);
    // The release of E queued just above lets the next E count as a new press. Doors holds E by
    // now, so Horn takes it and Doors gets Horn's old H.
    press("Horn");
    run->world().input().QueueKey(eng::Key::E, true);
    run->RunFrames(1);
    EXPECT_EQ(eng::KeyBindings::Get("Horn"), eng::Key::E);
    EXPECT_EQ(eng::KeyBindings::Get("Doors"), eng::Key::H);

    // Pressing the waiting row again gives up and changes nothing.
    press("View");
    press("View");
    // Nobody waits for a key any more, so Z binds nothing and View keeps C.
    run->world().input().QueueKey(eng::Key::Z, true);
    run->RunFrames(1);
    EXPECT_EQ(eng::KeyBindings::Get("View"), eng::Key::C);

    Restart();
    // The defaults are Q for Doors and H for Horn, so after this the swapped keys can only come
    // from the file.
    eng::KeyBindings::ResetToDefaults();
    game::KeyBindingStore::Load();
    EXPECT_EQ(eng::KeyBindings::Get("Horn"), eng::Key::E);
    EXPECT_EQ(eng::KeyBindings::Get("Doors"), eng::Key::H);
}

TEST_F(SettingsMenu, AnEditedFileWithNonsenseOpensWithDefaultsAndALogLine) {
    // Positions beyond their lists, a field of view that is no number, an unknown key name, and
    // one key given to two actions.
    WriteSettingsFile(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Settings>\n"
        "  <SteerType value=\"7\" />\n  <MirrorsFrequncy value=\"-3\" />\n"
        "  <DisableVegetation value=\"9\" />\n  <FOV value=\"wide\" />\n"
        "  <Key_Doors value=\"Banana\" />\n  <Key_View value=\"T\" />\n  <Key_Horn value=\"T\" />\n"
        "</Settings>\n");
    Open();
    // The fallbacks differ: steering and mirror rate go to the first entry, while vegetation goes
    // to 3, which shows all of it.
    EXPECT_EQ(panel->MobileSteeringType->value(), 0);
    EXPECT_EQ(panel->mirrorsFrequncy->value(), 0);
    EXPECT_EQ(panel->disableVegetation->value(), 3);
    EXPECT_EQ(eng::KeyBindings::Get("Doors"), eng::Key::Q);
    // T twice: the first action of the controls list keeps it, the other keeps its own key.
    EXPECT_EQ(eng::KeyBindings::Get("View"), eng::Key::T);
    // Horn is refused T because View already has it, and stays on its default.
    EXPECT_EQ(eng::KeyBindings::Get("Horn"), eng::Key::H);
    EXPECT_EQ(eng::KeyBindings::Get("Poles"), eng::Key::C);  // the poles took the view's old key
    int banana = 0, twice = 0;
    for (auto& line : log.lines) {
        if (line.level != eng::LogLevel::Warning) continue;
        banana += line.message.find("Banana") != std::string::npos;
        // The Russian text says that a key is assigned twice, and must match the log's wording
        // letter for letter.
        twice += line.message.find("назначена дважды") != std::string::npos;
    }
    EXPECT_EQ(banana, 1);
    EXPECT_EQ(twice, 1);
    // The player's texts stay as they were until the player changes them.
    Restart();
    EXPECT_EQ(FilePrefs::GetString("Key_Doors"), "Banana");
}

TEST_F(SettingsMenu, PickingAMirrorRateSwitchesTheMirrorsOfTheSceneAtOnce) {
    Open();
    // Stored before the mirrors exist, so the shown one starts in Economy and the later switch is
    // a real change.
    FilePrefs::SetInt("MirrorsFrequncy", 0);
    eng::World& w = run->world();
    eng::SceneObject* shown = w.CreateObject("Mirrors");
    shown->AddComponent<eng::Camera>();
    auto* active = shown->AddComponent<game::Mirror>();
    eng::SceneObject* hidden = w.CreateObject("HiddenMirrors");
    // Made inactive before its Mirror is added, so the component sits on a hidden object from the
    // start.
    hidden->SetActive(false);
    auto* asleep = hidden->AddComponent<game::Mirror>();
    run->RunFrames(1);
    ASSERT_EQ(active->currentMode, game::Mirror::FrameRateMode::Economy);
    // No frame runs before the checks: the panel itself must reach each mirror, including one that
    // is inactive and gets no updates.
    panel->mirrorsFrequncy->SetValue(2);
    EXPECT_EQ(active->currentMode, game::Mirror::FrameRateMode::High) << "no restart of the scene";
    EXPECT_TRUE(active->refreshRunning());
    EXPECT_EQ(asleep->currentMode, game::Mirror::FrameRateMode::High) << "a hidden one too";
    panel->mirrorsFrequncy->SetValue(3);
    // At rate 3 the mirror's own timed refresh stops, and the camera has to be left enabled, or
    // the mirror would no longer be drawn.
    EXPECT_FALSE(active->refreshRunning()) << "every frame: the cameras draw by themselves";
    EXPECT_TRUE(shown->GetComponent<eng::Camera>()->enabled());
}
