#pragma once
// Decoded sound: 16-bit PCM samples in memory, mono or stereo.
//
// Clips come from WAV (PCM 8/16/24-bit, 32-bit float) or Ogg Vorbis files. Scene files name them by
// content path ("sounds/horn.wav"); Load() decodes each path once and hands out the same clip after.
// A file that cannot be decoded gives no clip and one logged error, never a crash.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/result.h"
#include "engine/scene/reflect.h"

namespace eng {

class AudioClip {
public:
    // Samples are interleaved (L R L R ... for stereo). channels 1 or 2, frequency in Hz.
    AudioClip(std::string name, std::vector<std::int16_t> samples, int channels, int frequency);

    // The clip at a content path, decoded on first use and cached; nullptr (error logged once) when
    // the file is missing or broken.
    static std::shared_ptr<AudioClip> Load(std::string_view contentPath);
    // A file anywhere (tools, tests); not cached. nullptr with a logged error on failure.
    static std::shared_ptr<AudioClip> LoadFile(const std::filesystem::path& file);
    // Bytes of a WAV or Ogg file, told apart by their header. nullptr with a logged error on failure.
    static std::shared_ptr<AudioClip> FromBytes(std::string_view bytes, std::string name);
    // Same as FromBytes without logging: a failure says why.
    static Result<std::shared_ptr<AudioClip>> Decode(std::string_view bytes, std::string name);
    // Forgets every cached clip (clips in use stay alive with their users).
    static void ClearCache();

    const std::string& name() const { return name_; }
    // The content path Load() read it from; empty for a clip made otherwise.
    const std::string& contentPath() const { return contentPath_; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // Sample frames (one value per channel each).
    std::size_t samples() const { return samples_.size() / static_cast<std::size_t>(channels_); }
    // Seconds.
    float length() const { return static_cast<float>(samples()) / static_cast<float>(frequency_); }
    const std::vector<std::int16_t>& data() const { return samples_; }
    // Process-unique id; never reused, unlike an address.
    std::uint64_t id() const { return id_; }

private:
    std::string name_;
    std::string contentPath_;
    std::vector<std::int16_t> samples_;
    int channels_;
    int frequency_;
    std::uint64_t id_;
};

// Scene files name a clip by its content path: "clip": "sounds/horn.wav" (null or "" for none).
// A sound that cannot be loaded leaves the field empty with a logged error; the scene still loads.
template <>
struct FieldCodec<std::shared_ptr<AudioClip>> {
    static Result<std::shared_ptr<AudioClip>> Read(const Json& j);
    static Json Write(const std::shared_ptr<AudioClip>& clip);
};

// A 16-bit PCM WAV file of interleaved samples (tools and tests write clips with it).
std::string EncodeWav16(const std::vector<std::int16_t>& samples, int channels, int frequency);

}  // namespace eng
