#pragma once
// A sound source on a scene object.
//
// The source's own state is the truth the game reads: isPlaying(), time(), the clip and the
// settings are kept here and advance with the frames, whatever the device. OpenAL only mirrors
// them, so the game behaves the same with a sound card, the null device (headless runs, tests) or
// the loopback device.
//
// Each Play() uses the main voice (restarting it); each PlayOneShot() starts a voice of its own that
// overlaps the others and ends with its clip. Disabling the source stops every voice; enabling it
// plays the clip again when playOnAwake is set (the motor hum is switched on and off that way).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/object.h"

namespace eng {

class AudioSystem;

// One sound being played by a source. Owned by the source; the system keeps its OpenAL side.
struct AudioVoice {
    std::shared_ptr<AudioClip> clip;
    double position = 0;    // seconds into the clip
    float volumeScale = 1;  // of PlayOneShot
    bool oneShot = false;
    bool paused = false;
    unsigned alSource = 0;   // OpenAL source name, 0 when the device has none for it
    bool alPlaying = false;  // what OpenAL was last told
    float alGain = -1, alPitch = -1;
    float alPos[3] = {0, 0, 0};
    int alLooping = -1;
};

class AudioSource : public Component {
public:
    AudioSource() = default;
    ~AudioSource() override;

    // ---- clip ----
    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A new clip stops the main voice; one-shots play on.
    void SetClip(std::shared_ptr<AudioClip> clip);
    // The clip at a content path ("sounds/horn.wav"); an empty path clears the clip.
    void SetClip(const std::string& contentPath);

    // ---- playing ----
    // Plays the clip from its start on the main voice (restarting it when it plays).
    void Play();
    // Plays the clip once on a voice of its own, at volume × volumeScale, overlapping other sounds.
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);
    // Stops every voice.
    void Stop();
    // Holds every playing voice where it is; UnPause carries them on.
    void Pause();
    void UnPause();
    // A voice plays and is not paused (one-shots count).
    bool isPlaying() const;
    // Some voice is held by Pause().
    bool isPaused() const;
    // Seconds into the clip of the main voice (0 when it does not play).
    float time() const;
    void SetTime(float seconds);

    // ---- settings ----
    float volume() const { return volume_; }
    void SetVolume(float v);  // 0..1
    float pitch() const { return pitch_; }
    void SetPitch(float p);  // playback speed factor, 0..10 (0 holds the sound)
    bool loop() const { return loop_; }
    void SetLoop(bool on);
    bool mute() const { return mute_; }
    void SetMute(bool on);
    bool playOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool on) { playOnAwake_ = on; }
    // 0: heard flat, as from inside the listener's head; 1: placed at the object's position.
    float spatialBlend() const { return spatialBlend_; }
    void SetSpatialBlend(float b);  // 0..1
    // Metres: full volume up to minDistance, then falling as minDistance / distance, no further
    // beyond maxDistance.
    float minDistance() const { return minDistance_; }
    void SetMinDistance(float d);
    float maxDistance() const { return maxDistance_; }
    void SetMaxDistance(float d);
    // Effects, listener effects and reverb zones are not used by this engine; the flags are kept
    // for the scene and the game that sets them.
    bool bypassEffects() const { return bypassEffects_; }
    void SetBypassEffects(bool on) { bypassEffects_ = on; }
    bool bypassListenerEffects() const { return bypassListenerEffects_; }
    void SetBypassListenerEffects(bool on) { bypassListenerEffects_ = on; }
    bool bypassReverbZones() const { return bypassReverbZones_; }
    void SetBypassReverbZones(bool on) { bypassReverbZones_ = on; }
    // Plays on while the audio system is paused (interface sounds of a pause menu).
    bool ignoreListenerPause() const { return ignoreListenerPause_; }
    void SetIgnoreListenerPause(bool on);

    // ---- what is playing (tests, the headless runner's state dump) ----
    // PlayOneShot calls since the source was made.
    long long oneShotCount() const { return oneShotCount_; }
    // The clip of the last PlayOneShot (nullptr before the first).
    const std::shared_ptr<AudioClip>& lastOneShotClip() const { return lastOneShot_; }
    // One-shot voices still sounding.
    int activeOneShots() const;
    const std::vector<AudioVoice>& voices() const { return voices_; }

    template <class V>
    void Reflect(V& v) {
        v("clip", clip_);
        v("volume", volume_);
        v("pitch", pitch_);
        v("loop", loop_);
        v("mute", mute_);
        v("playOnAwake", playOnAwake_);
        v("spatialBlend", spatialBlend_);
        v("minDistance", minDistance_);
        v("maxDistance", maxDistance_);
        v("bypassEffects", bypassEffects_);
        v("bypassListenerEffects", bypassListenerEffects_);
        v("bypassReverbZones", bypassReverbZones_);
        v("ignoreListenerPause", ignoreListenerPause_);
    }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class AudioSystem;
    void StartVoice(AudioVoice v);
    void Sanitize();
    void Changed();
    void WarnOnce(int bit, const std::string& message);

    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1;
    float pitch_ = 1;
    bool loop_ = false;
    bool mute_ = false;
    bool playOnAwake_ = true;
    float spatialBlend_ = 0;
    float minDistance_ = 1;
    float maxDistance_ = 500;
    bool bypassEffects_ = false;
    bool bypassListenerEffects_ = false;
    bool bypassReverbZones_ = false;
    bool ignoreListenerPause_ = false;

    // The main voice, when there is one, is voices_[0] with oneShot false.
    std::vector<AudioVoice> voices_;
    AudioSystem* system_ = nullptr;  // set while enabled
    long long oneShotCount_ = 0;
    std::shared_ptr<AudioClip> lastOneShot_;
    unsigned warned_ = 0;
};

}  // namespace eng
