// What a source plays, read from its own state: the same on every device, checked here on the null
// device (no output at all), as the headless runner uses it.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "tests/engine_audio/audio_test_util.h"

using namespace eng;
using audiotest::LogCapture;
using audiotest::SineClip;

namespace {

// Steps worlds by fixed frames and checks playback from what sources and the audio system report,
// not from samples. Most tests make a source with MakeSource, act on it and advance with Frames,
// where n frames are n / 32 of a second, so a one-second clip at pitch 1 ends on frame 32. Frame
// counts are often chosen to stop one short of the end and then step onto it, which pins down the
// exact frame. The last two tests do without the fixture because they are about how a world comes
// by its device.
constexpr float kDt = 1.0f / 32;  // exact in binary, so frame times add up to whole seconds

// The members depend on their order: audio and camera are both obtained from world, so it must be
// declared before them. The constructor body then opens the null device before a source exists.
class NullDevice : public ::testing::Test {
protected:
    NullDevice() {
        audio.OpenDevice(AudioDevice::Null);
        camera->AddComponent<AudioListener>();
    }
    // A source on a new object; the clip is set before it is enabled (as scene files do).
    AudioSource* MakeSource(std::shared_ptr<AudioClip> clip, bool playOnAwake, bool loop = false) {
        SceneObject* o = world.CreateObject("src");
        // Play on awake takes effect when the object becomes active, so clip, flag and loop are
        // set while it is inactive and SetActive(true) comes last.
        o->SetActive(false);
        auto* s = o->AddComponent<AudioSource>();
        s->SetClip(std::move(clip));
        s->SetPlayOnAwake(playOnAwake);
        s->SetLoop(loop);
        o->SetActive(true);
        return s;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(kDt);
    }

    World world;
    AudioSystem& audio = world.GetSubsystem<AudioSystem>();
    SceneObject* camera = world.CreateObject("camera");
};

}  // namespace

TEST_F(NullDevice, PlayOnEnableRunsForTheClipLengthThenStops) {
    auto clip = SineClip(440, 1.0);
    AudioSource* s = MakeSource(clip, true);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->clip(), clip);
    EXPECT_EQ(audio.device(), AudioDevice::Null);
    Frames(16);
    // Exact comparison works because 16 / 32 has no rounding error in binary.
    EXPECT_EQ(s->time(), 0.5f);
    Frames(15);
    // 31 frames are 0.96875 s, just short of the end.
    EXPECT_TRUE(s->isPlaying());
    Frames(1);  // 32 frames: the clip's second is over
    EXPECT_FALSE(s->isPlaying());
    // A source that has run out reports time 0, not the length of its clip.
    EXPECT_EQ(s->time(), 0.0f);
}

TEST_F(NullDevice, LoopingClipKeepsPlayingAndWrapsItsTime) {
    AudioSource* s = MakeSource(SineClip(440, 0.5), true, true);
    Frames(83);  // 2.59375 s
    EXPECT_TRUE(s->isPlaying());
    // 83 / 32 = 2.59375 s, which is five rounds of 0.5 s and 0.09375 s into the sixth.
    EXPECT_EQ(s->time(), 0.09375f);
    s->SetLoop(false);  // the current round is the last
    // 0.40625 s of the round are left, which is 13 frames: it still plays after 12 and ends on the
    // next.
    Frames(12);
    EXPECT_TRUE(s->isPlaying());
    Frames(1);
    EXPECT_FALSE(s->isPlaying());
}

// The motor hum: its source is switched on and off with the power.
TEST_F(NullDevice, EnablingPlaysAndDisablingStops) {
    AudioSource* s = MakeSource(SineClip(100, 1.0), true, true);
    Frames(10);
    s->SetEnabled(false);
    EXPECT_FALSE(s->isPlaying());
    // A disabled source also leaves the system's list, so that list holds enabled sources and not
    // every one that exists.
    EXPECT_TRUE(audio.sources().empty());
    Frames(5);
    s->SetEnabled(true);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0f);  // from the start again
    // Switching off the whole object must stop the sound just as disabling the component does.
    s->gameObject().SetActive(false);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(NullDevice, WithoutPlayOnAwakeNothingPlaysUntilAsked) {
    AudioSource* s = MakeSource(SineClip(440, 1.0), false);
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    Frames(10);
    s->Play();  // restarts
    EXPECT_EQ(s->time(), 0.0f);
    // The restart replaces the main voice; a second one layered on top would make this 2.
    EXPECT_EQ(s->voices().size(), 1u);
}

TEST_F(NullDevice, OneShotsOverlapAreCountedAndEndWithTheirClips) {
    AudioSource* s = MakeSource(nullptr, true);
    EXPECT_FALSE(s->isPlaying());  // a one-shot source has no clip of its own
    // In frames the click lasts 3.2 and the door 16, so the clicks are gone after 4 frames and the
    // door after 12 more.
    auto click = SineClip(2000, 0.1), door = SineClip(300, 0.5);
    s->PlayOneShot(click);
    s->PlayOneShot(click);  // two in one frame play twice
    s->PlayOneShot(door, 0.5f);
    EXPECT_EQ(s->oneShotCount(), 3);
    EXPECT_EQ(s->activeOneShots(), 3);
    EXPECT_EQ(s->lastOneShotClip(), door);
    // One-shots alone make isPlaying true, even with no clip set on the source.
    EXPECT_TRUE(s->isPlaying());
    Frames(4);
    EXPECT_EQ(s->activeOneShots(), 1);
    Frames(12);
    EXPECT_EQ(s->activeOneShots(), 0);
    EXPECT_FALSE(s->isPlaying());
    // oneShotCount is a running total and does not fall when voices end, unlike activeOneShots.
    EXPECT_EQ(s->oneShotCount(), 3);
}

TEST_F(NullDevice, OneShotsDoNotDisturbTheMainVoice) {
    AudioSource* s = MakeSource(SineClip(100, 1.0), true, true);
    Frames(10);
    s->PlayOneShot(SineClip(2000, 0.1));
    // 10 / 32 = 0.3125: time follows the main voice, and starting a one-shot does not move it.
    EXPECT_EQ(s->time(), 0.3125f);
    s->Play();  // restarts the main voice only
    EXPECT_EQ(s->activeOneShots(), 1);
    s->Stop();  // stops everything
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->activeOneShots(), 0);
}

TEST_F(NullDevice, PauseHoldsAndUnPauseCarriesOn) {
    AudioSource* s = MakeSource(SineClip(440, 1.0), true);
    s->PlayOneShot(SineClip(300, 1.0));
    Frames(10);
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(s->isPaused());
    Frames(100);  // longer than the clips
    EXPECT_EQ(s->time(), 0.3125f);
    // isPlaying is false during a pause, yet the voices are kept, so the one-shot still counts as
    // active.
    EXPECT_EQ(s->activeOneShots(), 1);
    s->UnPause();
    EXPECT_TRUE(s->isPlaying());
    // 10 frames were played before the pause, so 22 of the 32 remain: 21 leave both clips running
    // and one more ends them.
    Frames(21);
    EXPECT_TRUE(s->isPlaying());
    Frames(1);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(NullDevice, UnPauseDoesNotStartAStoppedSource) {
    AudioSource* s = MakeSource(SineClip(440, 1.0), false);
    s->UnPause();
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(NullDevice, PitchScalesHowFastTheClipRuns) {
    AudioSource* s = MakeSource(SineClip(440, 1.0), false);
    s->SetPitch(2);
    s->Play();
    // At pitch 2 the one-second clip lasts 16 frames; after 15 it stands at 0.9375 s.
    Frames(15);
    EXPECT_TRUE(s->isPlaying());
    Frames(1);
    EXPECT_FALSE(s->isPlaying());

    s->SetPitch(0);  // holds the sound where it is
    s->Play();
    Frames(100);
    // At pitch 0 the clip does not advance and so does not reach its end: the source counts as
    // playing for as long as it is left alone.
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0f);
}

// Sound runs on real frame time: the pause menu stops game time and pauses sources itself.
TEST_F(NullDevice, GameTimeScaleZeroDoesNotStopSound) {
    AudioSource* s = MakeSource(SineClip(440, 1.0), true);
    // With game time at zero, sound must still advance by the frame time passed to world.Frame.
    world.time().timeScale = 0;
    Frames(10);
    EXPECT_EQ(s->time(), 0.3125f);
}

TEST_F(NullDevice, GlobalPauseHoldsAllButSourcesThatIgnoreIt) {
    AudioSource* music = MakeSource(SineClip(440, 1.0), true);
    AudioSource* ui = MakeSource(SineClip(440, 1.0), true);
    ui->SetIgnoreListenerPause(true);
    audio.SetPaused(true);
    Frames(10);
    // A global pause leaves isPlaying true, while the source's own Pause makes it false. Code that
    // waits for a sound to end will therefore wait through a global pause.
    EXPECT_TRUE(music->isPlaying());  // held, not paused by the game
    EXPECT_EQ(music->time(), 0.0f);
    EXPECT_EQ(ui->time(), 0.3125f);
    audio.SetPaused(false);
    Frames(10);
    // Music goes on from 0 and has only these 10 frames behind it; the held ones are not caught
    // up.
    EXPECT_EQ(music->time(), 0.3125f);
}

TEST_F(NullDevice, SettingsAreKeptInRange) {
    AudioSource* s = MakeSource(nullptr, false);
    struct Case {
        const char* what;
        void (*set)(AudioSource&);
        float (*get)(const AudioSource&);
        float expected;
    };
    // The cases run in order on one source. The negative volume leaves it at 0, so the 1 expected
    // after NaN cannot be the old value kept by chance.
    const Case cases[] = {
        {"volume above 1", [](AudioSource& a) { a.SetVolume(1.5f); },
         [](const AudioSource& a) { return a.volume(); }, 1},
        {"negative volume", [](AudioSource& a) { a.SetVolume(-1); },
         [](const AudioSource& a) { return a.volume(); }, 0},
        {"NaN volume", [](AudioSource& a) { a.SetVolume(NAN); },
         [](const AudioSource& a) { return a.volume(); }, 1},
        {"negative pitch", [](AudioSource& a) { a.SetPitch(-2); },
         [](const AudioSource& a) { return a.pitch(); }, 0},
        {"huge pitch", [](AudioSource& a) { a.SetPitch(1e9f); },
         [](const AudioSource& a) { return a.pitch(); }, 10},
        {"blend above 1", [](AudioSource& a) { a.SetSpatialBlend(3); },
         [](const AudioSource& a) { return a.spatialBlend(); }, 1},
        {"max below min",
         [](AudioSource& a) {
             // The minimum goes first, so that the later maximum of 2 is the value that must be
             // raised to 5.
             a.SetMinDistance(5);
             a.SetMaxDistance(2);
         },
         [](const AudioSource& a) { return a.maxDistance(); }, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(*s);
        EXPECT_EQ(c.get(*s), c.expected);
    }
}

TEST_F(NullDevice, FlagsAreKeptAsSet) {
    AudioSource* s = MakeSource(nullptr, false);
    s->SetBypassEffects(true);
    s->SetBypassListenerEffects(true);
    s->SetBypassReverbZones(true);
    s->SetMute(true);
    EXPECT_TRUE(s->bypassEffects() && s->bypassListenerEffects() && s->bypassReverbZones() && s->mute());
}

TEST_F(NullDevice, MisuseIsWarnedOnceAndIgnored) {
    LogCapture log;
    AudioSource* none = MakeSource(nullptr, false);
    none->Play();
    none->Play();
    none->PlayOneShot(nullptr);
    EXPECT_FALSE(none->isPlaying());
    EXPECT_EQ(none->oneShotCount(), 0);
    // Two Play calls on the same source give a single warning, so a call repeated on every frame
    // does not flood the log.
    EXPECT_EQ(log.CountContaining(LogLevel::Warning, "has no clip"), 1);
    EXPECT_EQ(log.CountContaining(LogLevel::Warning, "one-shot without a clip"), 1);

    AudioSource* off = MakeSource(SineClip(440, 1), false);
    off->SetEnabled(false);
    off->Play();
    off->PlayOneShot(SineClip(440, 1));
    EXPECT_FALSE(off->isPlaying());
    // Play and PlayOneShot share this warning: whichever comes first on the disabled source uses
    // it up.
    EXPECT_EQ(log.CountContaining(LogLevel::Warning, "disabled"), 1);
}

TEST_F(NullDevice, NewClipStopsTheMainVoiceOnly) {
    AudioSource* s = MakeSource(SineClip(440, 1), true);
    s->PlayOneShot(SineClip(300, 1));
    s->SetClip(SineClip(500, 1));
    EXPECT_EQ(s->activeOneShots(), 1);
    // The one voice left is the one-shot; the main voice went with its old clip.
    EXPECT_EQ(s->voices().size(), 1u);
    s->SetClip("sounds/horn.wav");
    EXPECT_EQ(s->clip()->name(), "sounds/horn.wav");
}

TEST_F(NullDevice, DestroyedWhilePlaying) {
    AudioSource* s = MakeSource(SineClip(440, 1), true, true);
    s->PlayOneShot(SineClip(300, 1));
    world.Destroy(&s->gameObject());
    Frames(2);
    // Checked through the audio system, because s must not be used after its object is destroyed.
    EXPECT_TRUE(audio.sources().empty());
}

TEST_F(NullDevice, TheListenerEnabledLastHears) {
    AudioListener* first = camera->GetComponent<AudioListener>();
    EXPECT_EQ(audio.activeListener(), first);
    SceneObject* other = world.CreateObject("camera2");
    auto* second = other->AddComponent<AudioListener>();
    // Enabling a listener makes it the active one. When it is disabled the role falls back to the
    // one enabled before it, and to null when none is left.
    EXPECT_EQ(audio.activeListener(), second);
    second->SetEnabled(false);
    EXPECT_EQ(audio.activeListener(), first);
    first->SetEnabled(false);
    EXPECT_EQ(audio.activeListener(), nullptr);
}

// A world made after the headless runner chose the null device opens no output.
TEST(AudioDeviceChoice, DefaultDeviceIsUsedByNewWorlds) {
    // The setting is shared by the whole process, so it is restored at the end. The inner block
    // destroys the world before that.
    const AudioDevice before = AudioSystem::defaultDevice();
    AudioSystem::SetDefaultDevice(AudioDevice::Null);
    {
        World w;
        EXPECT_EQ(w.GetSubsystem<AudioSystem>().device(), AudioDevice::Null);
    }
    AudioSystem::SetDefaultDevice(before);
}

// The real device: the output under ctest (ALSOFT_DRIVERS=null) or, without one, the null device
// after one warning. Either way sources behave the same.
TEST(AudioDeviceChoice, DefaultDeviceOpensOrFallsBack) {
    World w;
    AudioSystem& a = w.GetSubsystem<AudioSystem>();
    // The return value is not checked, since which device opens depends on the machine; the line
    // below accepts either.
    a.OpenDevice(AudioDevice::Default);
    EXPECT_TRUE(a.device() == AudioDevice::Default || a.device() == AudioDevice::Null);
    w.CreateObject("cam")->AddComponent<AudioListener>();
    auto* s = w.CreateObject("src")->AddComponent<AudioSource>();
    s->SetClip(SineClip(440, 0.1));
    s->Play();
    // Three frames are 0.09375 s, just inside the 0.1 s clip; the fourth reaches 0.125 s and ends
    // it.
    for (int i = 0; i < 3; ++i) w.Frame(1.0f / 32);
    EXPECT_TRUE(s->isPlaying());
    w.Frame(1.0f / 32);
    EXPECT_FALSE(s->isPlaying());
}
