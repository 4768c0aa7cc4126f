// The player's settings on the test street: what the store holds shapes the running scene from its
// first frame, and a change made while the game is paused shows at once.
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/state_dump.h"
#include "engine/runner/headless.h"
#include "game/persistence/FilePrefs.h"
#include "game/shell/GameSetup.h"
#include "tests/game_settings/settings_fixture.h"

using game::FilePrefs;

namespace {

class StreetSettings : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        static bool once = [] {
            game::SetupGame("test");
            return true;
        }();
        (void)once;
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
    }
    void TearDown() override {
        run.reset();
        SettingsTest::TearDown();
    }
    void Load() {
        run = std::make_unique<eng::HeadlessRun>();
        std::string error;
        ASSERT_TRUE(run->LoadScene("TestStreet", &error)) << error;
    }
    eng::Json Dump() { return eng::StateDump::Build(run->world()); }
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
        const eng::Json* c = Find(d["cameras"], cam);
        ASSERT_NE(c, nullptr);
        EXPECT_FLOAT_EQ((*c)["fieldOfView"].get<float>(), 75);
        EXPECT_FLOAT_EQ((*c)["farClipPlane"].get<float>(), 900);
    }
    ASSERT_EQ(d["steeringControls"].size(), 1u);
    const eng::Json& s = d["steeringControls"][0];
    EXPECT_EQ(s["wheel"], true);
    EXPECT_EQ(s["arrows"], false);
    EXPECT_FLOAT_EQ(s["wheelMaxAngle"].get<float>(), 270);
    const eng::Json* sw = Find(d["volumeChannels"], "Switch Main St km0.2");
    ASSERT_NE(sw, nullptr);
    EXPECT_FLOAT_EQ((*sw)["volume"].get<float>(), 0.6f);
    const eng::Json* doors = Find(d["volumeChannels"], "DoorSound");
    ASSERT_NE(doors, nullptr);
    EXPECT_EQ((*doors)["key"], "Volume_Doors");
}

TEST_F(StreetSettings, ChangesMadeWhilePausedShowAtOnce) {
    Load();
    run->RunFrames(3);
    run->world().time().timeScale = 0;
    FilePrefs::SetInt("FOV", 90);
    FilePrefs::SetInt("SteerType", 2);
    FilePrefs::SetFloat("Volume_Doors", 0.2f);
    run->RunFrames(2);
    eng::Json d = Dump();
    EXPECT_FLOAT_EQ((*Find(d["cameras"], "ChaseCamera"))["fieldOfView"].get<float>(), 90);
    EXPECT_FLOAT_EQ((*Find(d["volumeChannels"], "DoorSound"))["volume"].get<float>(), 0.2f);
    EXPECT_EQ(d["steeringControls"][0]["brake2"], true);
    EXPECT_EQ(d["steeringControls"][0]["brake1"], false);
    EXPECT_EQ(d["steeringControls"][0]["arrows"], false);
}
