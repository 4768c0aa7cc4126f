// Volume channels: every source that belongs to a channel plays at the channel's stored volume and
// follows the player's slider while it plays, measured on what OpenAL really renders.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "game/persistence/FilePrefs.h"
#include "game/vehicle/TrollVolume.h"
#include "tests/engine_audio/audio_test_util.h"
#include "tests/game_settings/settings_fixture.h"

using game::FilePrefs;
using game::TrollVolume;

namespace {

constexpr int kRate = 44100;
constexpr int kSettle = kRate / 10;  // gain changes ramp in over some milliseconds
constexpr int kWindow = kRate / 5;

class VolumeChannels : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ASSERT_TRUE(audio.OpenDevice(eng::AudioDevice::Loopback, kRate));
        world.CreateObject("camera")->AddComponent<eng::AudioListener>();
    }
    // A looping tone on an object of that name, in the channel.
    TrollVolume* Source(TrollVolume::Type type, const std::string& name) {
        eng::SceneObject* o = world.CreateObject(name);
        o->SetActive(false);
        auto* s = o->AddComponent<eng::AudioSource>();
        s->SetClip(audiotest::SineClip(440, 2));
        s->SetLoop(true);
        auto* v = o->AddComponent<TrollVolume>();
        v->type = type;
        o->SetActive(true);
        return v;
    }
    double Level() {
        std::vector<float> out = audio.RenderLoopback(kSettle + kWindow);
        return audiotest::Rms(out, 0, kSettle, kSettle + kWindow);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(settingstest::kFrame);
    }

    eng::World world;
    eng::AudioSystem& audio = world.GetSubsystem<eng::AudioSystem>();
};

struct ChannelCase {
    TrollVolume::Type type;
    const char* object;
    const char* key;
};

const ChannelCase kChannels[] = {
    {TrollVolume::Type::Engine, "ZiU", "Volume_ZiU"},
    {TrollVolume::Type::Doors, "DoorSound", "Volume_Doors"},
    {TrollVolume::Type::Horn, "Horn", "Volume_Horn"},
    {TrollVolume::Type::Interface, "Click", "Volume_Interface"},
    {TrollVolume::Type::Switch, "Switch", "Volume_Switch"},
    {TrollVolume::Type::Compessor, "Compressor", "Volume_Compressor"},
    {TrollVolume::Type::DepoMusic, "Music", "Volume_DepoMusic"},
    {TrollVolume::Type::Environment, "Birds", "Volume_Environment"},
};

}  // namespace

// Each channel starts at its stored volume and follows a change within a frame: the level heard
// falls in proportion, and another channel's slider leaves it alone.
TEST_F(VolumeChannels, EachChannelPlaysAtItsStoredVolumeAndFollowsItsSlider) {
    for (const ChannelCase& c : kChannels) {
        SCOPED_TRACE(c.key);
        FilePrefs::SetFloat(c.key, 1.0f);
        TrollVolume* v = Source(c.type, c.object);
        EXPECT_EQ(v->key(), c.key);
        v->source()->Play();
        Frames(1);
        const double full = Level();
        ASSERT_GT(full, 0.05);

        FilePrefs::SetFloat(c.key, 0.25f);
        Frames(1);
        EXPECT_FLOAT_EQ(v->source()->volume(), 0.25f);
        EXPECT_NEAR(Level() / full, 0.25, 0.02);

        // Someone else's slider.
        const std::string other = c.type == TrollVolume::Type::Horn ? "Volume_Doors" : "Volume_Horn";
        FilePrefs::SetFloat(other, 0.9f);
        Frames(2);
        EXPECT_FLOAT_EQ(v->source()->volume(), 0.25f);

        // Back up again, and down to silence.
        FilePrefs::SetFloat(c.key, 0.5f);
        Frames(1);
        EXPECT_NEAR(Level() / full, 0.5, 0.02);
        FilePrefs::SetFloat(c.key, 0.0f);
        Frames(1);
        EXPECT_LT(Level(), 1e-4);
        world.Destroy(&v->gameObject());
        Frames(1);
    }
}

TEST_F(VolumeChannels, StoredVolumeIsTakenWhenTheSourceWakes) {
    FilePrefs::SetFloat("Volume_Horn", 0.3f);
    TrollVolume* v = Source(TrollVolume::Type::Horn, "Horn");
    EXPECT_FLOAT_EQ(v->source()->volume(), 0.3f);
}

// The pause menu's sliders act while game time stands still.
TEST_F(VolumeChannels, FollowsTheSliderWhileThePauseMenuIsOpen) {
    FilePrefs::SetFloat("Volume_Environment", 1.0f);
    TrollVolume* v = Source(TrollVolume::Type::Environment, "Birds");
    v->source()->Play();
    Frames(1);
    world.time().timeScale = 0;
    FilePrefs::SetFloat("Volume_Environment", 0.4f);
    Frames(1);
    EXPECT_FLOAT_EQ(v->source()->volume(), 0.4f);
}

// A source switched off and on again (the horn object, the compressor) still follows the channel.
TEST_F(VolumeChannels, FollowsAgainAfterItsObjectIsSwitchedBackOn) {
    FilePrefs::SetFloat("Volume_Horn", 1.0f);
    TrollVolume* v = Source(TrollVolume::Type::Horn, "Horn");
    v->gameObject().SetActive(false);
    FilePrefs::SetFloat("Volume_Horn", 0.6f);
    Frames(1);
    v->gameObject().SetActive(true);
    FilePrefs::SetFloat("Volume_Horn", 0.2f);
    Frames(1);
    EXPECT_FLOAT_EQ(v->source()->volume(), 0.2f);
}

// A fresh game has no volumes stored yet: sources play at the channel's default instead of being
// silent, and an edited file's nonsense is kept within silent..full.
TEST_F(VolumeChannels, MissingAndEditedVolumesStayWithinRange) {
    struct Case {
        const char* stored;  // nullptr: no element at all
        float expected;
    };
    const Case cases[] = {{nullptr, 1.0f}, {"7", 1.0f}, {"-2", 0.0f}, {"loud", 1.0f}, {"0.35", 0.35f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Settings>\n";
        if (c.stored) xml += std::string("  <Volume_Horn value=\"") + c.stored + "\" />\n";
        xml += "</Settings>\n";
        WriteSettingsFile(xml);
        TrollVolume* v = Source(TrollVolume::Type::Horn, "Horn");
        EXPECT_FLOAT_EQ(v->source()->volume(), c.expected);
        world.Destroy(&v->gameObject());
        Frames(1);
    }
    EXPECT_FLOAT_EQ(TrollVolume::DefaultVolume(TrollVolume::Type::Engine), 0.75f);
}
