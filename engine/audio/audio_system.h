#pragma once
// The sound of one world: the output device, the listener and every enabled source.
//
// Devices:
//   Default  - the system's sound output; when there is none (no sound card), the null device,
//              with one logged warning.
//   Null     - no output at all: sources keep their state and advance with the frames. Headless
//              runs use it.
//   Loopback - OpenAL renders only when asked (RenderLoopback), sample-exact; tests measure what a
//              source really plays with it.
//
// Every frame, at its start, the sources' voices advance by the real frame time (game pauses at
// time scale 0 do not stop sound; the pause menu pauses sources itself), and at its end the
// positions and settings go to OpenAL. Distance and spatial blend are worked out here, not by
// OpenAL, so that the blend between flat and placed sound is ours and the same on every device.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"

namespace eng {

class AudioSource;
class AudioListener;
struct AudioVoice;
class AudioClip;

enum class AudioDevice { Default, Null, Loopback };

class AudioSystem : public Subsystem {
public:
    explicit AudioSystem(World& world);
    ~AudioSystem() override;

    // The device that new audio systems open (the headless runner picks Null before the world).
    static void SetDefaultDevice(AudioDevice kind);
    static AudioDevice defaultDevice();

    // Opens a device in place of the current one; playing sounds carry on where they are.
    // Returns false (and falls back to the null device) when it cannot be opened.
    bool OpenDevice(AudioDevice kind, int loopbackFrequency = 44100);
    // The device in use: Null also after a failed Default.
    AudioDevice device() const { return kind_; }
    // The output's name ("No Output", a card's name, "Loopback", "Null").
    const std::string& deviceName() const { return deviceName_; }

    // Loopback device only: renders `frames` sample frames of stereo output (interleaved float, L R).
    // Empty on other devices.
    std::vector<float> RenderLoopback(int frames);
    int loopbackFrequency() const { return loopbackFrequency_; }

    // Global pause: every source holds (apart from those that ignore it); isPlaying stays as it was.
    void SetPaused(bool on);
    bool paused() const { return paused_; }
    // Global volume, 0..1, over every source.
    void SetVolume(float v);
    float volume() const { return volume_; }

    // The listener that hears (nullptr: none enabled).
    AudioListener* activeListener() const;
    // Enabled sources, in the order they were enabled.
    const std::vector<AudioSource*>& sources() const { return sources_; }

    // Pushes the settings and position of a source to OpenAL now (also done every frame).
    void Apply(AudioSource& source);

    void BeginFrame() override;
    void Render() override;

private:
    friend class AudioSource;
    friend class AudioListener;
    struct Backend;

    void AddSource(AudioSource& s);
    void RemoveSource(AudioSource& s);
    void AddListener(AudioListener& l);
    void RemoveListener(AudioListener& l);
    // OpenAL side of a voice.
    void VoiceStarted(AudioSource& s, AudioVoice& v);
    void VoiceEnded(AudioVoice& v);
    void VoiceSought(AudioVoice& v);
    void SyncVoice(AudioSource& s, AudioVoice& v);
    void Advance(float dt);
    void UpdateListener();
    void CloseBackend();

    World& world_;
    std::unique_ptr<Backend> backend_;
    AudioDevice kind_ = AudioDevice::Null;
    std::string deviceName_ = "Null";
    int loopbackFrequency_ = 44100;
    bool paused_ = false;
    float volume_ = 1;
    std::vector<AudioSource*> sources_;
    std::vector<AudioListener*> listeners_;
    bool warnedListeners_ = false;
    bool warnedNoListener_ = false;
};

}  // namespace eng
