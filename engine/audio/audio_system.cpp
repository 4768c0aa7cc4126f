#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"

namespace eng {
namespace {

AudioDevice g_defaultDevice = AudioDevice::Default;
bool g_warnedNoDevice = false;  // the default device failed once in this process

#if defined(__linux__)
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
#endif

// The sound libraries under OpenAL write their own complaints straight to the terminal: on a
// machine without a sound card one failed open gives some ten lines from ALSA and OpenAL. The game
// says in one line of its log what that means for the player. Whoever wants the libraries' own
// words sets ALSOFT_LOGLEVEL, and then nothing is quietened.
void QuietSoundLibraries() {
    static bool done = false;
    if (done) return;
    done = true;
    if (std::getenv("ALSOFT_LOGLEVEL")) return;
    setenv("ALSOFT_LOGLEVEL", "0", 0);  // read by OpenAL when it is first called
#if defined(__linux__)
    // ALSA takes a handler for its messages. OpenAL loads the same library later and finds it
    // loaded already, handler set; it stays loaded for that.
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL)) {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (void* symbol = dlsym(alsa, "snd_lib_error_set_handler")) {
            SetHandler set = nullptr;
            std::memcpy(&set, &symbol, sizeof set);
            set(&IgnoreAlsaMessage);
        }
    }
#endif
}

}  // namespace

struct AudioSystem::Backend {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    struct Buffer {
        std::weak_ptr<AudioClip> clip;
        ALuint name = 0;
    };
    std::map<std::uint64_t, Buffer> buffers;  // by clip id
    bool warnedSources = false;
    bool warnedBuffers = false;

    // Worlds may each have a device; OpenAL calls go to the current context.
    void MakeCurrent() const {
        if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
    }

    ALuint BufferFor(const std::shared_ptr<AudioClip>& clip) {
        auto it = buffers.find(clip->id());
        if (it != buffers.end()) return it->second.name;
        alGetError();
        ALuint name = 0;
        alGenBuffers(1, &name);
        if (alGetError() != AL_NO_ERROR) name = 0;
        if (name) {
            const auto& d = clip->data();
            alBufferData(name, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, d.data(),
                         static_cast<ALsizei>(d.size() * sizeof(std::int16_t)), clip->frequency());
            if (alGetError() != AL_NO_ERROR) {
                alDeleteBuffers(1, &name);
                name = 0;
            }
        }
        if (!name && !warnedBuffers) {
            warnedBuffers = true;
            Log::Warning("Sound '" + clip->name() +
                         "' could not be given to the sound device; it is not heard");
        }
        buffers[clip->id()] = Buffer{clip, name};
        return name;
    }

    // Clips nobody holds any more give their device memory back.
    void Sweep() {
        for (auto it = buffers.begin(); it != buffers.end();) {
            if (it->second.clip.expired()) {
                if (it->second.name) alDeleteBuffers(1, &it->second.name);
                it = buffers.erase(it);
            } else {
                ++it;
            }
        }
    }

    ~Backend() {
        if (context) {
            MakeCurrent();
            for (auto& [id, b] : buffers)
                if (b.name) alDeleteBuffers(1, &b.name);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
    }
};

void AudioSystem::SetDefaultDevice(AudioDevice kind) {
    g_defaultDevice = kind;
}
AudioDevice AudioSystem::defaultDevice() {
    return g_defaultDevice;
}

AudioSystem::AudioSystem(World& world) : world_(world) {
    // Once the sound card has been found missing, later worlds do not try again: each try costs
    // time and a screenful of driver messages. OpenDevice(Default) still tries when asked.
    OpenDevice(g_defaultDevice == AudioDevice::Default && g_warnedNoDevice ? AudioDevice::Null
                                                                           : g_defaultDevice);
}

AudioSystem::~AudioSystem() {
    for (AudioSource* s : sources_) {
        for (AudioVoice& v : s->voices_) VoiceEnded(v);
        s->system_ = nullptr;
    }
    for (AudioListener* l : listeners_) l->system_ = nullptr;
    CloseBackend();
}

void AudioSystem::CloseBackend() {
    if (!backend_) return;
    backend_->MakeCurrent();
    for (AudioSource* s : sources_)
        for (AudioVoice& v : s->voices_) VoiceEnded(v);
    backend_.reset();
}

bool AudioSystem::OpenDevice(AudioDevice kind, int loopbackFrequency) {
    QuietSoundLibraries();
    CloseBackend();
    kind_ = AudioDevice::Null;
    deviceName_ = "Null";
    bool ok = true;
    if (kind != AudioDevice::Null) {
        auto b = std::make_unique<Backend>();
        ALCint attrs[9] = {ALC_HRTF_SOFT, ALC_FALSE, 0};
        if (kind == AudioDevice::Loopback) {
            loopbackFrequency_ = std::clamp(loopbackFrequency, 8000, 192000);
            if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
                b->device = alcLoopbackOpenDeviceSOFT(nullptr);
            if (b->device && !alcIsRenderFormatSupportedSOFT(b->device, loopbackFrequency_, ALC_STEREO_SOFT,
                                                             ALC_FLOAT_SOFT)) {
                alcCloseDevice(b->device);
                b->device = nullptr;
            }
            const ALCint lb[] = {ALC_FREQUENCY,
                                 loopbackFrequency_,
                                 ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 0};
            std::copy(std::begin(lb), std::end(lb), attrs);
            b->loopback = true;
        } else {
            b->device = alcOpenDevice(nullptr);
        }
        if (b->device) b->context = alcCreateContext(b->device, attrs);
        if (b->context) {
            b->MakeCurrent();
            // Distance and direction are worked out here (see the header); OpenAL only pans.
            alDistanceModel(AL_NONE);
            alDopplerFactor(0.0f);
            const ALCchar* name = alcGetString(b->device, ALC_DEVICE_SPECIFIER);
            deviceName_ = kind == AudioDevice::Loopback ? "Loopback" : (name ? name : "OpenAL");
            kind_ = kind;
            backend_ = std::move(b);
        } else {
            ok = false;
            if (kind == AudioDevice::Loopback) {
                Log::Error("The loopback sound device could not be opened; sound is off");
            } else if (!g_warnedNoDevice) {
                g_warnedNoDevice = true;
                Log::Warning("No sound device could be opened; the game runs without sound");
            }
        }
    }
    // Sounds that were playing go on, on the new device, from where they are.
    for (AudioSource* s : sources_)
        for (AudioVoice& v : s->voices_) VoiceStarted(*s, v);
    UpdateListener();
    return ok;
}

std::vector<float> AudioSystem::RenderLoopback(int frames) {
    if (!backend_ || !backend_->loopback || frames <= 0) return {};
    backend_->MakeCurrent();
    UpdateListener();
    for (AudioSource* s : sources_)
        for (AudioVoice& v : s->voices_) SyncVoice(*s, v);
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    alcRenderSamplesSOFT(backend_->device, out.data(), frames);
    return out;
}

void AudioSystem::SetPaused(bool on) {
    if (paused_ == on) return;
    paused_ = on;
    if (backend_) backend_->MakeCurrent();
    for (AudioSource* s : sources_)
        for (AudioVoice& v : s->voices_) SyncVoice(*s, v);
}

void AudioSystem::SetVolume(float v) {
    volume_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
    UpdateListener();
}

AudioListener* AudioSystem::activeListener() const {
    return listeners_.empty() ? nullptr : listeners_.back();
}

void AudioSystem::AddSource(AudioSource& s) {
    if (std::find(sources_.begin(), sources_.end(), &s) == sources_.end()) sources_.push_back(&s);
}

void AudioSystem::RemoveSource(AudioSource& s) {
    std::erase(sources_, &s);
}

void AudioSystem::AddListener(AudioListener& l) {
    std::erase(listeners_, &l);
    listeners_.push_back(&l);
    UpdateListener();
}

void AudioSystem::RemoveListener(AudioListener& l) {
    std::erase(listeners_, &l);
    UpdateListener();
}

void AudioSystem::UpdateListener() {
    if (!backend_) return;
    backend_->MakeCurrent();
    // No enabled listener: nothing is heard, as the game expects exactly one to be on.
    alListenerf(AL_GAIN, listeners_.empty() ? 0.0f : volume_);
}

void AudioSystem::VoiceStarted(AudioSource& s, AudioVoice& v) {
    v.alSource = 0;
    v.alPlaying = false;
    v.alGain = v.alPitch = -1;
    v.alLooping = -1;
    if (!backend_ || !v.clip) return;
    backend_->MakeCurrent();
    if (listeners_.empty() && !warnedNoListener_) {
        warnedNoListener_ = true;
        Log::Warning("A sound plays but no audio listener is enabled; it is not heard");
    }
    const ALuint buffer = backend_->BufferFor(v.clip);
    if (!buffer) return;
    alGetError();
    ALuint src = 0;
    alGenSources(1, &src);
    if (alGetError() != AL_NO_ERROR || !src) {
        if (!backend_->warnedSources) {
            backend_->warnedSources = true;
            Log::Warning("The sound device has no more voices; some sounds are not heard");
        }
        return;
    }
    alSourcei(src, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
    v.alSource = src;
    SyncVoice(s, v);
}

void AudioSystem::VoiceEnded(AudioVoice& v) {
    if (v.alSource && backend_) {
        backend_->MakeCurrent();
        alSourceStop(v.alSource);
        alDeleteSources(1, &v.alSource);
    }
    v.alSource = 0;
    v.alPlaying = false;
}

void AudioSystem::VoiceSought(AudioVoice& v) {
    if (!v.alSource || !backend_) return;
    backend_->MakeCurrent();
    alSourcef(v.alSource, AL_SEC_OFFSET, static_cast<float>(v.position));
}

void AudioSystem::Apply(AudioSource& s) {
    if (backend_) backend_->MakeCurrent();
    for (AudioVoice& v : s.voices_) SyncVoice(s, v);
}

void AudioSystem::SyncVoice(AudioSource& s, AudioVoice& v) {
    if (!v.alSource || !backend_) return;
    // Direction and distance gain from the listener, blended with flat sound (straight ahead).
    float spatialGain = 1.0f;
    Vector3 dir{0, 0, -1};  // OpenAL axes: -Z ahead
    AudioListener* l = activeListener();
    if (s.spatialBlend_ > 0.0f && l) {
        const Transform& lt = l->transform();
        Vector3 rel = Quaternion::Inverse(lt.rotation()) * (s.transform().position() - lt.position());
        const float d = rel.magnitude();
        const float atten = s.minDistance_ / std::clamp(d, s.minDistance_, s.maxDistance_);
        spatialGain = mathf::Lerp(1.0f, atten, s.spatialBlend_);
        // Our axes are left-handed with +Z ahead; OpenAL's are right-handed with -Z ahead.
        Vector3 at = d > 1e-4f ? Vector3{rel.x / d, rel.y / d, -rel.z / d} : Vector3{0, 0, -1};
        Vector3 blended = Vector3::LerpUnclamped(Vector3{0, 0, -1}, at, s.spatialBlend_).normalized();
        if (blended.sqrMagnitude() > 0.5f) dir = blended;
    }
    const float gain = s.mute_ ? 0.0f : s.volume_ * v.volumeScale * spatialGain;
    const int looping = (!v.oneShot && s.loop_) ? 1 : 0;
    if (gain != v.alGain) alSourcef(v.alSource, AL_GAIN, v.alGain = gain);
    if (s.pitch_ > 0.0f && s.pitch_ != v.alPitch) alSourcef(v.alSource, AL_PITCH, v.alPitch = s.pitch_);
    if (looping != v.alLooping) alSourcei(v.alSource, AL_LOOPING, v.alLooping = looping);
    if (dir.x != v.alPos[0] || dir.y != v.alPos[1] || dir.z != v.alPos[2]) {
        v.alPos[0] = dir.x;
        v.alPos[1] = dir.y;
        v.alPos[2] = dir.z;
        alSource3f(v.alSource, AL_POSITION, dir.x, dir.y, dir.z);
    }
    // Pitch 0 holds the sound: OpenAL cannot play at speed 0.
    const bool play = !v.paused && !(paused_ && !s.ignoreListenerPause_) && s.pitch_ > 0.0f;
    if (play == v.alPlaying) return;
    v.alPlaying = play;
    if (play) {
        ALint state = AL_INITIAL;
        alGetSourcei(v.alSource, AL_SOURCE_STATE, &state);
        // A source OpenAL has already run to its end would start over: place it where we are.
        if (state != AL_PAUSED) alSourcef(v.alSource, AL_SEC_OFFSET, static_cast<float>(v.position));
        alSourcePlay(v.alSource);
    } else {
        alSourcePause(v.alSource);
    }
}

void AudioSystem::Advance(float dt) {
    if (!(dt > 0.0f)) return;
    for (AudioSource* s : sources_) {
        const bool held = paused_ && !s->ignoreListenerPause_;
        if (held) continue;
        for (AudioVoice& v : s->voices_) {
            if (v.paused) continue;
            v.position += static_cast<double>(dt) * s->pitch_;
            const double len = v.clip ? v.clip->length() : 0.0;
            if (v.position < len) continue;
            if (!v.oneShot && s->loop_ && len > 0) {
                v.position = std::fmod(v.position, len);
            } else {
                VoiceEnded(v);
                v.clip.reset();  // marks it for removal below
            }
        }
        std::erase_if(s->voices_, [](const AudioVoice& v) { return !v.clip; });
    }
}

void AudioSystem::BeginFrame() {
    Advance(world_.time().unscaledDeltaTime);
}

void AudioSystem::Render() {
    if (listeners_.size() > 1 && !warnedListeners_) {
        warnedListeners_ = true;
        Log::Warning("More than one audio listener is enabled; the one enabled last hears");
    }
    if (!backend_) return;
    backend_->MakeCurrent();
    UpdateListener();
    for (AudioSource* s : sources_) {
        s->Sanitize();  // fields may have been written directly (scene tools, reflection)
        for (AudioVoice& v : s->voices_) SyncVoice(*s, v);
    }
    backend_->Sweep();
}

}  // namespace eng
