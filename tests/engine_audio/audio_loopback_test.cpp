// What a source really sounds like: OpenAL renders into memory through its loopback device and the
// tests measure the samples.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "tests/engine_audio/audio_test_util.h"

using namespace eng;
using audiotest::Rms;
using audiotest::SineClip;
using audiotest::ZeroCrossings;

namespace {

// Plays synthetic sines through the audio system into memory and judges volume, pitch, pause,
// looping, mixing and placement by the samples that come back. A test typically changes a setting,
// renders a first stretch that is left unmeasured while the change ramps in, then measures the
// stretch after it. Levels are mostly compared with one taken earlier in the same test, so the
// output's own scaling cancels out. Samples are produced when RenderLoopback asks for them, so the
// results do not hang on the wall clock.
constexpr int kRate = 44100;
// Gain and pitch changes ramp in over some milliseconds; measure after this.
constexpr int kSettle = kRate / 10;
// 8820 frames hold 88 whole cycles of the 440 Hz tone, so the rms does not depend on where in a
// cycle the window begins.
constexpr int kWindow = kRate / 5;

class Loopback : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so tests can rely on an open loopback
    // device and a listener.
    void SetUp() override {
        ASSERT_TRUE(audio.OpenDevice(AudioDevice::Loopback, kRate));
        listener = world.CreateObject("camera")->AddComponent<AudioListener>();
    }
    AudioSource* MakeSource(std::shared_ptr<AudioClip> clip, bool loop, const char* name = "src") {
        auto* s = world.CreateObject(name)->AddComponent<AudioSource>();
        s->SetClip(std::move(clip));
        s->SetLoop(loop);
        return s;
    }
    // Renders `frames` and returns the rms of the left channel over the last kWindow of them.
    double Level(int frames = kSettle + kWindow) {
        out = audio.RenderLoopback(frames);
        // `frames` must be at least kWindow. A smaller value makes the start negative, the cast
        // turns it into a huge index, and Rms returns 0 for the empty range, which a silence check
        // would accept.
        return Rms(out, 0, static_cast<size_t>(frames - kWindow), static_cast<size_t>(frames));
    }

    World world;
    // Refers to a subsystem inside world, so world has to stay declared first.
    AudioSystem& audio = world.GetSubsystem<AudioSystem>();
    AudioListener* listener = nullptr;
    std::vector<float> out;
};

}  // namespace

TEST_F(Loopback, HalfVolumeIsHalfTheLevel) {
    AudioSource* s = MakeSource(SineClip(440, 2), true);
    s->Play();
    const double full = Level();
    // A sine of amplitude 0.5 has an rms of about 0.35 before mixing. This floor keeps the ratios
    // below from being taken against silence.
    ASSERT_GT(full, 0.1);
    s->SetVolume(0.5f);
    EXPECT_NEAR(Level() / full, 0.5, 0.02);
    audio.SetVolume(0.5f);  // global volume multiplies
    EXPECT_NEAR(Level() / full, 0.25, 0.02);
}

TEST_F(Loopback, PitchTwoDoublesTheFrequency) {
    AudioSource* s = MakeSource(SineClip(440, 2), true);
    s->Play();
    audio.RenderLoopback(kSettle);
    out = audio.RenderLoopback(kWindow);
    // Two crossings per cycle: 2 * 440 * 8820 / 44100 = 176, and about 352 once the pitch is 2.
    const int normal = ZeroCrossings(out, 0, 0, kWindow);
    EXPECT_NEAR(normal, 2 * 440 * kWindow / kRate, 4);
    s->SetPitch(2);
    audio.RenderLoopback(kSettle);
    out = audio.RenderLoopback(kWindow);
    EXPECT_NEAR(double(ZeroCrossings(out, 0, 0, kWindow)) / normal, 2.0, 0.03);
}

TEST_F(Loopback, PauseIsSilentAndUnPauseSoundsAgain) {
    AudioSource* s = MakeSource(SineClip(440, 2), true);
    s->Play();
    const double full = Level();
    s->Pause();
    EXPECT_LT(Level(), 1e-4);
    s->UnPause();
    // Comparing with the level before the pause shows that the voice was held and not ended, since
    // a stopped source would stay silent.
    EXPECT_NEAR(Level(), full, full * 0.05);
    audio.SetPaused(true);
    EXPECT_LT(Level(), 1e-4);
    audio.SetPaused(false);
    EXPECT_NEAR(Level(), full, full * 0.05);
}

TEST_F(Loopback, LoopingClipKeepsPlayingAndOtherEnds) {
    AudioSource* looped = MakeSource(SineClip(440, 0.25), true, "loop");
    looped->Play();
    // The window covers 0.8 s to 1.0 s, long after a single pass of the clip would have ended at
    // 0.25 s.
    EXPECT_GT(Level(kRate), 0.1);  // a second of a quarter-second clip
    looped->Stop();
    EXPECT_LT(Level(), 1e-4);

    AudioSource* once = MakeSource(SineClip(440, 0.25), false, "once");
    once->Play();
    out = audio.RenderLoopback(kRate);
    // The clip fills frames 0 to 11025. This range, 2205 to 8820, lies inside it, and the next one
    // starts at 22050, well past its end.
    EXPECT_GT(Rms(out, 0, kRate / 20, kRate / 5), 0.1);
    EXPECT_LT(Rms(out, 0, kRate / 2, kRate), 1e-4);
}

// Nothing is heard when the sound is muted, at volume 0, or with no listener to hear it.
TEST_F(Loopback, SilentWhenItShouldBe) {
    // The members are plain function pointers, so the lambdas cannot capture and get what they
    // change as arguments.
    struct Case {
        const char* what;
        void (*make)(AudioSource&, AudioListener&, AudioSystem&);
        void (*undo)(AudioSource&, AudioListener&, AudioSystem&);
    };
    const Case cases[] = {
        {"mute", [](AudioSource& s, AudioListener&, AudioSystem&) { s.SetMute(true); },
         [](AudioSource& s, AudioListener&, AudioSystem&) { s.SetMute(false); }},
        {"volume 0", [](AudioSource& s, AudioListener&, AudioSystem&) { s.SetVolume(0); },
         [](AudioSource& s, AudioListener&, AudioSystem&) { s.SetVolume(1); }},
        {"global volume 0", [](AudioSource&, AudioListener&, AudioSystem& a) { a.SetVolume(0); },
         [](AudioSource&, AudioListener&, AudioSystem& a) { a.SetVolume(1); }},
        {"no listener", [](AudioSource&, AudioListener& l, AudioSystem&) { l.SetEnabled(false); },
         [](AudioSource&, AudioListener& l, AudioSystem&) { l.SetEnabled(true); }},
        {"pitch 0", [](AudioSource& s, AudioListener&, AudioSystem&) { s.SetPitch(0); },
         [](AudioSource& s, AudioListener&, AudioSystem&) { s.SetPitch(1); }},
    };
    AudioSource* s = MakeSource(SineClip(440, 2), true);
    s->Play();
    const double full = Level();
    // The cases share one playing source, so each undo must restore what its make changed or the
    // next case starts silent. The check after it also shows that the sound was not stopped. Rms
    // counts a constant offset as level, so pitch 0 has to give zeros and not a held sample.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(*s, *listener, audio);
        EXPECT_LT(Level(), 1e-4);
        c.undo(*s, *listener, audio);
        EXPECT_NEAR(Level(), full, full * 0.05);
    }
}

TEST_F(Loopback, OneShotsAddUp) {
    AudioSource* s = MakeSource(nullptr, false);
    auto clip = SineClip(440, 1);
    s->PlayOneShot(clip);
    const double one = Level();
    // Ends the first one-shot, which has most of its second left and would otherwise sound along
    // with the next two.
    s->Stop();
    s->PlayOneShot(clip);
    s->PlayOneShot(clip);  // in phase: twice the amplitude
    EXPECT_NEAR(Level() / one, 2.0, 0.05);
}

// Placed sound: heard from its side, quieter with distance; flat sound ignores where it is.
TEST_F(Loopback, SpatialBlendPlacesTheSound) {
    AudioSource* s = MakeSource(SineClip(440, 4), true);
    s->SetSpatialBlend(1);
    s->SetMinDistance(1);
    s->transform().SetPosition({2, 0, 0});  // to the listener's right
    s->Play();
    // Moves and turns are followed by a frame before rendering, unlike the volume and pitch
    // changes in the tests above, which are measured without one.
    world.Frame(0.01f);
    out = audio.RenderLoopback(kSettle + kWindow);
    const double left = Rms(out, 0, kSettle, kSettle + kWindow),
                 right = Rms(out, 1, kSettle, kSettle + kWindow);
    EXPECT_GT(right, left * 2);

    // Turning the listener round puts the sound on the other side.
    listener->transform().SetEulerAngles({0, 180, 0});
    world.Frame(0.01f);
    out = audio.RenderLoopback(kSettle + kWindow);
    EXPECT_GT(Rms(out, 0, kSettle, kSettle + kWindow), Rms(out, 1, kSettle, kSettle + kWindow) * 2);
    listener->transform().SetEulerAngles({0, 0, 0});

    // Sums the two channels, so the distance check does not depend on how the sound is shared
    // between left and right.
    auto both = [&] {
        out = audio.RenderLoopback(kSettle + kWindow);
        return Rms(out, 0, kSettle, kSettle + kWindow) + Rms(out, 1, kSettle, kSettle + kWindow);
    };
    s->transform().SetPosition({0, 0, 1});
    world.Frame(0.01f);
    const double near = both();
    // Four times the minimum distance of 1, so the level should fall to 1 / 4 of the one measured
    // at distance 1.
    s->transform().SetPosition({0, 0, 4});
    world.Frame(0.01f);
    EXPECT_NEAR(both() / near, 0.25, 0.02);  // min distance / distance

    // At distance 50 a placed sound would drop to about 1 / 50. With blend 0 it must match the
    // level at the minimum distance, equal on both sides.
    s->SetSpatialBlend(0);
    s->transform().SetPosition({50, 0, 0});
    world.Frame(0.01f);
    out = audio.RenderLoopback(kSettle + kWindow);
    const double l = Rms(out, 0, kSettle, kSettle + kWindow), r = Rms(out, 1, kSettle, kSettle + kWindow);
    EXPECT_NEAR(l, r, l * 0.02);
    EXPECT_NEAR(l + r, near, near * 0.05);
}

// Switching devices while a sound plays: it carries on where it was.
TEST_F(Loopback, ReopeningTheDeviceKeepsSoundsPlaying) {
    AudioSource* s = MakeSource(SineClip(440, 2), true);
    s->Play();
    const double full = Level();
    ASSERT_TRUE(audio.OpenDevice(AudioDevice::Loopback, kRate));
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(Level(), full, full * 0.05);
    // This device renders nothing, so Level must not be used from here on: it would index an empty
    // buffer. The source still counts as playing.
    audio.OpenDevice(AudioDevice::Null);
    EXPECT_TRUE(audio.RenderLoopback(100).empty());
    EXPECT_TRUE(s->isPlaying());
}
