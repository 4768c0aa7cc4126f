/*
 * Keeps a source's voices and settings and passes changes on to the AudioSystem, which mirrors
 * them to OpenAL. Play() and PlayOneShot() build a voice and hand it to StartVoice();
 * AudioSystem::Advance() then moves its position and removes it once it has run out. Setters go
 * through Changed(), which corrects the values before syncing the voices. Playing needs system_,
 * which is null while the source is disabled.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace eng {
namespace {

// More overlapping one-shots than this on one source are not heard apart; the oldest gives way.
constexpr int kMaxOneShots = 32;

float Finite(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

enum WarnBit : int { kWarnDisabled = 1, kWarnNoClip = 2, kWarnNullOneShot = 4 };

}  // namespace

AudioSource::~AudioSource() {
    if (system_) {
        Stop();
        system_->RemoveSource(*this);
    }
}

// warned_ is never reset, so each kind of message appears at most once in a source's life, even if
// Play() fails every frame.
void AudioSource::WarnOnce(int bit, const std::string& message) {
    if (warned_ & static_cast<unsigned>(bit)) return;
    warned_ |= static_cast<unsigned>(bit);
    Log::Warning(message);
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    // Play() appends, so the main voice can sit behind older one-shots: find it by its flag, not
    // by index.
    auto it = std::find_if(voices_.begin(), voices_.end(), [](const AudioVoice& v) { return !v.oneShot; });
    if (it != voices_.end()) {
        // Comes before the erase, because the voice holds the OpenAL source name needed to delete
        // that source.
        if (system_) system_->VoiceEnded(*it);
        voices_.erase(it);
    }
    clip_ = std::move(clip);
}

void AudioSource::SetClip(const std::string& contentPath) {
    SetClip(contentPath.empty() ? nullptr : AudioClip::Load(contentPath));
}

// Callers must have checked system_. The voice is stored first because VoiceStarted() writes the
// OpenAL source name into the element it is given.
void AudioSource::StartVoice(AudioVoice v) {
    voices_.push_back(std::move(v));
    system_->VoiceStarted(*this, voices_.back());
}

void AudioSource::Play() {
    if (!system_) {
        WarnOnce(kWarnDisabled, "AudioSource on '" + gameObject().name() + "' is disabled and cannot play");
        return;
    }
    if (!clip_) {
        WarnOnce(kWarnNoClip, "AudioSource on '" + gameObject().name() + "' has no clip to play");
        return;
    }
    auto it = std::find_if(voices_.begin(), voices_.end(), [](const AudioVoice& v) { return !v.oneShot; });
    if (it != voices_.end()) {
        system_->VoiceEnded(*it);
        voices_.erase(it);
    }
    AudioVoice v;
    v.clip = clip_;
    StartVoice(std::move(v));
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!system_) {
        WarnOnce(kWarnDisabled, "AudioSource on '" + gameObject().name() + "' is disabled and cannot play");
        return;
    }
    if (!clip) {
        WarnOnce(kWarnNullOneShot, "AudioSource on '" + gameObject().name() + "': one-shot without a clip");
        return;
    }
    if (activeOneShots() >= kMaxOneShots) {
        // Voices are appended and erasing keeps their order, so the first one-shot is the oldest:
        // with 32 active, a 33rd call drops it.
        auto oldest =
            std::find_if(voices_.begin(), voices_.end(), [](const AudioVoice& v) { return v.oneShot; });
        system_->VoiceEnded(*oldest);
        voices_.erase(oldest);
    }
    ++oneShotCount_;
    lastOneShot_ = clip;
    AudioVoice v;
    v.clip = std::move(clip);
    v.oneShot = true;
    // NaN or infinity counts as 1 and negatives as 0; values above 1 are kept.
    v.volumeScale = std::max(0.0f, Finite(volumeScale, 1.0f));
    StartVoice(std::move(v));
}

void AudioSource::Stop() {
    if (system_)
        for (AudioVoice& v : voices_) system_->VoiceEnded(v);
    voices_.clear();
}

void AudioSource::Pause() {
    for (AudioVoice& v : voices_) {
        if (v.paused) continue;
        v.paused = true;
        if (system_) system_->SyncVoice(*this, v);
    }
}

void AudioSource::UnPause() {
    for (AudioVoice& v : voices_) {
        if (!v.paused) continue;
        v.paused = false;
        if (system_) system_->SyncVoice(*this, v);
    }
}

// Reads only the voices' own flags: a source held by AudioSystem::SetPaused() or by pitch 0 still
// counts as playing.
bool AudioSource::isPlaying() const {
    return std::any_of(voices_.begin(), voices_.end(), [](const AudioVoice& v) { return !v.paused; });
}

bool AudioSource::isPaused() const {
    return std::any_of(voices_.begin(), voices_.end(), [](const AudioVoice& v) { return v.paused; });
}

int AudioSource::activeOneShots() const {
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const AudioVoice& v) { return v.oneShot; }));
}

float AudioSource::time() const {
    for (const AudioVoice& v : voices_)
        if (!v.oneShot) return static_cast<float>(v.position);
    return 0.0f;
}

void AudioSource::SetTime(float seconds) {
    for (AudioVoice& v : voices_) {
        if (v.oneShot) continue;
        const double len = v.clip->length();
        double t = std::isfinite(seconds) ? std::max(0.0, static_cast<double>(seconds)) : 0.0;
        // Stay below the length, since Advance() ends or wraps a voice that reaches it: on a 2 s
        // clip, SetTime(5) lands just under 2.
        v.position = len > 0 ? std::min(t, std::nextafter(len, 0.0)) : 0.0;
        if (system_) system_->VoiceSought(v);
    }
}

void AudioSource::Sanitize() {
    volume_ = mathf::Clamp01(Finite(volume_, 1.0f));
    pitch_ = mathf::Clamp(Finite(pitch_, 1.0f), 0.0f, 10.0f);
    spatialBlend_ = mathf::Clamp01(Finite(spatialBlend_, 0.0f));
    // minDistance_ is settled first because maxDistance_ may not be less: 10 and 5 become 10 and
    // 10. SyncVoice() clamps the distance between the two and divides by the result, so both must
    // be ordered and above 0.
    minDistance_ = std::max(1e-3f, Finite(minDistance_, 1.0f));
    maxDistance_ = std::max(minDistance_, Finite(maxDistance_, 500.0f));
}

void AudioSource::Changed() {
    Sanitize();
    if (system_) system_->Apply(*this);
}

void AudioSource::SetVolume(float v) {
    volume_ = v;
    Changed();
}
void AudioSource::SetPitch(float p) {
    pitch_ = p;
    Changed();
}
void AudioSource::SetLoop(bool on) {
    loop_ = on;
    Changed();
}
void AudioSource::SetMute(bool on) {
    mute_ = on;
    Changed();
}
void AudioSource::SetSpatialBlend(float b) {
    spatialBlend_ = b;
    Changed();
}
void AudioSource::SetMinDistance(float d) {
    minDistance_ = d;
    Changed();
}
void AudioSource::SetMaxDistance(float d) {
    maxDistance_ = d;
    Changed();
}
void AudioSource::SetIgnoreListenerPause(bool on) {
    ignoreListenerPause_ = on;
    Changed();
}

void AudioSource::OnEnable() {
    // Fields may have been written directly, without the setters. system_ must be set before
    // Play(), which refuses without it.
    Sanitize();
    system_ = &world().GetSubsystem<AudioSystem>();
    system_->AddSource(*this);
    // A source meant for one-shots often has no clip of its own: that is no fault.
    if (playOnAwake_ && clip_) Play();
}

void AudioSource::OnDisable() {
    // Stop() needs system_ to release the OpenAL sources, so it runs before the pointer is
    // cleared.
    Stop();
    if (system_) system_->RemoveSource(*this);
    system_ = nullptr;
}

void AudioSource::OnDestroy() {}

}  // namespace eng
