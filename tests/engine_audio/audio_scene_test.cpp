// Sources and listeners as scene files write them.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/scene/field_dump.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_file.h"
#include "tests/engine_audio/audio_test_util.h"
#include "tests/support/succeeded.h"

using namespace eng;

namespace {

// Builds worlds from one JSON scene and checks that the audio components come out with the clips,
// settings and playback the text asks for, and that the dumps report them back. The fixture
// registers the audio components and makes the null device the default before a test creates its
// World, because a new world takes its device from that default. Tests then build the scene, check
// the result before touching its roots, and wake the trees, after which sources set to play on
// awake are running.
class AudioScene : public ::testing::Test {
protected:
    void SetUp() override {
        ComponentRegistry::AddModule(RegisterAudioComponents);
        previous_ = AudioSystem::defaultDevice();
        AudioSystem::SetDefaultDevice(AudioDevice::Null);
    }
    // The default device is static and outlives the test, so it is put back for whatever runs next
    // in the process.
    void TearDown() override { AudioSystem::SetDefaultDevice(previous_); }
    AudioDevice previous_ = AudioDevice::Default;
};

// Tests depend on the order of the objects: Horn is edited as index 1, and the sound dump is read
// as Horn, Doors, Missing.
const char* kScene = R"({
  "scene": "Sounds",
  "objects": [
    {"name": "Camera", "components": [{"type": "AudioListener"}]},
    {"name": "Horn", "position": [3, 0, 0], "components": [{
      "type": "AudioSource", "clip": "sounds/horn.wav", "loop": true, "volume": 0.8, "pitch": 1.5,
      "spatialBlend": 1, "minDistance": 2, "maxDistance": 80,
      "bypassEffects": true, "bypassListenerEffects": true, "bypassReverbZones": true}]},
    {"name": "Doors", "components": [{"type": "AudioSource", "playOnAwake": false}]},
    {"name": "Missing", "components": [{"type": "AudioSource", "clip": "sounds/not_there.wav"}]}
  ]
})";

}  // namespace

TEST_F(AudioScene, LoadsSourcesWithTheirClipsAndSettings) {
    World w;
    // Has to exist before the scene is built, so that the error about the absent file is captured.
    audiotest::LogCapture log;
    auto b = BuildSceneJson(w, Json::parse(kScene), "Sounds.json");
    ASSERT_TRUE(trolleysim_test::Succeeded(b));
    w.WakeTrees(b->roots);

    auto* horn = w.FindByName("Horn")->GetComponent<AudioSource>();
    ASSERT_TRUE(horn && horn->clip());
    // Compares pointers: loading the same path again must give the very clip object the scene
    // uses.
    EXPECT_EQ(horn->clip(), AudioClip::Load("sounds/horn.wav"));
    EXPECT_TRUE(horn->isPlaying());  // play on awake, the default
    EXPECT_TRUE(horn->loop());
    EXPECT_FLOAT_EQ(horn->volume(), 0.8f);
    EXPECT_FLOAT_EQ(horn->pitch(), 1.5f);
    EXPECT_FLOAT_EQ(horn->spatialBlend(), 1);
    EXPECT_FLOAT_EQ(horn->minDistance(), 2);
    EXPECT_FLOAT_EQ(horn->maxDistance(), 80);
    EXPECT_TRUE(horn->bypassEffects() && horn->bypassListenerEffects() && horn->bypassReverbZones());

    auto* doors = w.FindByName("Doors")->GetComponent<AudioSource>();
    EXPECT_FALSE(doors->clip());
    EXPECT_FALSE(doors->isPlaying());

    // A sound file that is not there: the scene loads, the source has no clip, one error says why.
    auto* missing = w.FindByName("Missing")->GetComponent<AudioSource>();
    EXPECT_FALSE(missing->clip());
    EXPECT_EQ(log.CountContaining(LogLevel::Error, "sounds/not_there.wav"), 1);

    EXPECT_EQ(w.GetSubsystem<AudioSystem>().activeListener(),
              w.FindByName("Camera")->GetComponent<AudioListener>());
    EXPECT_EQ(DumpFields(*horn)["clip"], "sounds/horn.wav");
    EXPECT_TRUE(DumpFields(*doors)["clip"].is_null());
}

TEST_F(AudioScene, AWrongClipValueIsAFaultOfTheFile) {
    World w;
    Json doc = Json::parse(kScene);
    // A value of the wrong type fails the whole build, whereas a well-formed path to an absent
    // file only leaves the source without a clip.
    doc["objects"][1]["components"][0]["clip"] = 7;
    auto b = BuildSceneJson(w, doc, "Sounds.json");
    EXPECT_FALSE(b);
    EXPECT_NE(b.error().find("clip"), std::string::npos) << b.error();
}

TEST_F(AudioScene, StateDumpSaysWhatPlays) {
    World w;
    auto b = BuildSceneJson(w, Json::parse(kScene), "Sounds.json");
    ASSERT_TRUE(trolleysim_test::Succeeded(b));
    w.WakeTrees(b->roots);
    auto* doors = w.FindByName("Doors")->GetComponent<AudioSource>();
    doors->PlayOneShot(AudioClip::Load("sounds/door_open.wav"));
    w.FindByName("Missing")->SetActive(false);
    w.Frame(0.25f);

    Json d = DescribeSounds(w);
    // One entry per source; Camera has only a listener and gets none.
    ASSERT_EQ(d.size(), 3u);  // inactive objects too
    EXPECT_EQ(d[0]["object"], "Horn");
    EXPECT_EQ(d[0]["clip"], "sounds/horn.wav");
    EXPECT_EQ(d[0]["playing"], true);
    // 0.25 * 1.5 = 0.375. Horn loops, so this needs a clip longer than that, or the time would
    // have wrapped.
    EXPECT_NEAR(d[0]["time"].get<double>(), 0.375, 1e-6);  // a quarter second at pitch 1.5
    EXPECT_EQ(d[1]["oneShots"], 1);
    // Still active only because the door sound lasts longer than the 0.25 s frame.
    EXPECT_EQ(d[1]["activeOneShots"], 1);
    EXPECT_EQ(d[1]["lastOneShot"], "sounds/door_open.wav");
    EXPECT_EQ(d[2]["enabled"], false);
    EXPECT_EQ(d[2]["playing"], false);
}
