/*
 * Turns WAV or Ogg Vorbis bytes into clips of interleaved signed 16-bit samples, mono or stereo,
 * and writes such samples back out as WAV. Decode picks the decoder by the leading bytes and hands
 * failures back as a Result; FromBytes logs them and returns null instead. Load adds a cache keyed
 * by content path, behind one mutex, while LoadFile reads a plain file past that cache. The scene
 * field codec goes through Load, so fields naming the same path share one clip until ClearCache.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "engine/core/content.h"
#include "engine/core/log.h"

#include <vorbis/vorbisfile.h>

namespace eng {
namespace {

// Atomic, so clips built on different threads still get different ids; the first one gets 1.
std::atomic<std::uint64_t> g_nextClipId{1};

// Bounds of what we accept; outside them a header is damage rather than an unusual file.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 192000;
// Ten minutes of stereo at 48 kHz: a longer clip is a damaged length, not a sound of this game.
constexpr size_t kMaxSamples = size_t(48000) * 2 * 600;

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters. The
// caller makes sure that four bytes are there.
std::uint32_t U32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t U16(const unsigned char* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

std::int16_t FloatToS16(float f) {
    if (!(f == f)) return 0;  // NaN
    f = f < -1.0f ? -1.0f : (f > 1.0f ? 1.0f : f);
    return static_cast<std::int16_t>(f * 32767.0f);
}

// Walks the chunks to find the format and the samples, checks the format, then converts each
// sample to 16 bits. `error` must not be null; it is written on each path that returns null.
std::shared_ptr<AudioClip> DecodeWav(std::string_view bytes, std::string name, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AudioClip> {
        *error = why;
        return nullptr;
    };
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n < 12 || std::memcmp(b + 8, "WAVE", 4) != 0) return fail("not a WAVE file");

    bool haveFmt = false;
    int format = 0, channels = 0, rate = 0, bits = 0, blockAlign = 0;
    const unsigned char* data = nullptr;
    size_t dataBytes = 0;
    size_t pos = 12;
    // Room for the 8-byte chunk header is checked first, so `avail` below cannot wrap around.
    while (pos + 8 <= n) {
        const unsigned char* chunk = b + pos;
        size_t size = U32(chunk + 4);
        const size_t body = pos + 8;
        const size_t avail = n - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below take up 16 bytes, so a shorter or cut-off chunk is refused
            // before they are touched.
            if (size < 16 || size > avail) return fail("broken 'fmt ' chunk");
            format = U16(b + body);
            channels = U16(b + body + 2);
            rate = static_cast<int>(U32(b + body + 4));
            blockAlign = U16(b + body + 12);
            bits = U16(b + body + 14);
            // WAVE_FORMAT_EXTENSIBLE carries the real format in the first two bytes of its GUID.
            if (format == 0xFFFE && size >= 40) format = U16(b + body + 24);
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = b + body;
            // Writers that stream often leave the size unset; take what is there.
            dataBytes = size > avail ? avail : size;
            // When the data comes before the format, the walk goes on to look for the 'fmt '
            // chunk.
            if (haveFmt) break;
        }
        // A chunk that claims to run past the end has no successor to step to.
        if (size > avail) break;
        // A 5-byte body starting at 20 puts the next chunk at 20 + 5 + 1 = 26.
        pos = body + size + (size & 1);  // chunks are padded to even sizes
    }
    if (!haveFmt) return fail("no 'fmt ' chunk");
    if (!data) return fail("no 'data' chunk");
    if (channels < 1 || channels > 2) return fail("unsupported channel count " + std::to_string(channels));
    // A rate too large for int turns negative in the cast above and is refused here as well.
    if (rate < kMinRate || rate > kMaxRate) return fail("unsupported sample rate " + std::to_string(rate));
    const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24);
    const bool flt = format == 3 && bits == 32;
    if (!pcm && !flt)
        return fail("unsupported encoding (format " + std::to_string(format) + ", " + std::to_string(bits) +
                    " bits); use PCM 8/16/24-bit or 32-bit float");
    const int bytesPerSample = bits / 8;
    // Also guarantees that blockAlign is not zero for the division below.
    if (blockAlign != bytesPerSample * channels) return fail("inconsistent block size");
    // Counts whole frames only: 10 bytes of 16-bit stereo (blockAlign 4) are 2 frames, so 4
    // samples, and the last 2 bytes are dropped.
    const size_t count = dataBytes / static_cast<size_t>(blockAlign) * static_cast<size_t>(channels);
    if (count == 0) return fail("no samples");

    std::vector<std::int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* s = data + i * static_cast<size_t>(bytesPerSample);
        switch (bits) {
            case 8:
                // 8-bit WAV samples are unsigned around 128: 128 becomes 0, 0 becomes -32768 and
                // 255 becomes 32512.
                out[i] = static_cast<std::int16_t>((int(s[0]) - 128) << 8);
                break;
            case 16:
                out[i] = static_cast<std::int16_t>(U16(s));
                break;
            case 24:
                // The bytes are little-endian, so skipping the first keeps the upper 16 bits.
                out[i] = static_cast<std::int16_t>(U16(s + 1));
                break;  // drop the lowest byte
            default: {
                float f;
                std::uint32_t u = U32(s);
                std::memcpy(&f, &u, 4);
                out[i] = FloatToS16(f);
            }
        }
    }
    return std::make_shared<AudioClip>(std::move(name), std::move(out), channels, rate);
}

// Memory reader for libvorbisfile.
struct OggMemory {
    // Borrowed from the caller's buffer, which has to outlive the decoding.
    const unsigned char* data;
    size_t size;
    size_t pos = 0;
};

// Follows fread: hands out whole items only and returns their number, 0 at the end. OggSeek keeps
// pos within size, so the subtraction cannot wrap.
size_t OggRead(void* out, size_t size, size_t count, void* src) {
    auto* m = static_cast<OggMemory*>(src);
    if (size == 0) return 0;
    const size_t n = std::min(count, (m->size - m->pos) / size);
    std::memcpy(out, m->data + m->pos, n * size);
    m->pos += n * size;
    return n;
}

// A target outside the buffer fails and leaves the position alone; the end itself is allowed.
int OggSeek(void* src, ogg_int64_t offset, int whence) {
    auto* m = static_cast<OggMemory*>(src);
    const ogg_int64_t base =
        whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? ogg_int64_t(m->pos) : ogg_int64_t(m->size));
    const ogg_int64_t to = base + offset;
    if (to < 0 || to > ogg_int64_t(m->size)) return -1;
    m->pos = static_cast<size_t>(to);
    return 0;
}

long OggTell(void* src) {
    return static_cast<long>(static_cast<OggMemory*>(src)->pos);
}

// libvorbisfile, the reference decoder: it stands up to damaged files, which matters more here than
// the size of a decoder.
std::shared_ptr<AudioClip> DecodeOgg(std::string_view bytes, std::string name, std::string* error) {
    OggMemory mem{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
    OggVorbis_File vf;
    // No close callback, because the memory belongs to the caller.
    const ov_callbacks cb{OggRead, OggSeek, nullptr, OggTell};
    if (ov_open_callbacks(&mem, &vf, nullptr, 0, cb) != 0) {
        *error = "broken Ogg Vorbis stream";
        return nullptr;
    }
    // Declared only after a successful open, so each return from here on releases the decoder, and
    // does so while `mem` still exists.
    struct Close {
        OggVorbis_File* f;
        ~Close() { ov_clear(f); }
    } closer{&vf};
    const vorbis_info* info = ov_info(&vf, -1);
    const int channels = info ? info->channels : 0;
    const long rate = info ? info->rate : 0;
    if (channels < 1 || channels > 2) {
        *error = "unsupported channel count " + std::to_string(channels);
        return nullptr;
    }
    if (rate < kMinRate || rate > kMaxRate) {
        *error = "unsupported sample rate " + std::to_string(rate);
        return nullptr;
    }
    std::vector<std::int16_t> out;
    char buf[8192];
    for (;;) {
        int section = 0;
        // Asks for little-endian signed 16-bit samples. The result counts bytes, not samples,
        // hence the halving below.
        const long got = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
        if (got == 0) break;
        if (got == OV_HOLE) continue;  // a gap in the data: the decoder carries on after it
        if (got < 0) {
            *error = "broken Ogg Vorbis stream";
            return nullptr;
        }
        // A chained Ogg file may switch rate or channels between sections, but a clip has just one
        // of each.
        const vorbis_info* now = ov_info(&vf, section);
        if (!now || now->channels != channels || now->rate != rate) {
            *error = "the stream changes its format part way";
            return nullptr;
        }
        // Checked before growing, which caps the buffer at 57,600,000 samples, about 115 MB.
        if (out.size() + static_cast<size_t>(got) / 2 > kMaxSamples) {
            *error = "longer than a sound may be";
            return nullptr;
        }
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(got) / 2);
        std::memcpy(out.data() + at, buf, static_cast<size_t>(got) / 2 * 2);
    }
    if (out.size() < static_cast<size_t>(channels)) {
        *error = "no samples";
        return nullptr;
    }
    return std::make_shared<AudioClip>(std::move(name), std::move(out), channels, static_cast<int>(rate));
}

// Holds strong references, so a loaded clip stays in memory until ClearCache even when nothing
// else uses it.
struct Cache {
    std::mutex mutex;
    // A failed path maps to nullptr, so that its error is logged once.
    std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> clips;
};
Cache& TheCache() {
    static Cache c;
    return c;
}

}  // namespace

// Any channel count but 2 is taken as mono and a frequency of 0 or less as 44100, so the modulo
// below never divides by zero. Seven stereo samples are cut to six.
AudioClip::AudioClip(std::string name, std::vector<std::int16_t> samples, int channels, int frequency)
    : name_(std::move(name)),
      samples_(std::move(samples)),
      channels_(channels == 2 ? 2 : 1),
      frequency_(frequency > 0 ? frequency : 44100),
      id_(g_nextClipId++) {
    // A torn last frame of a stereo clip would shift every later sample between the channels.
    samples_.resize(samples_.size() - samples_.size() % static_cast<size_t>(channels_));
}

// Goes by the first four bytes, not by the file's extension. It logs nothing; the message travels
// in the Result.
Result<std::shared_ptr<AudioClip>> AudioClip::Decode(std::string_view bytes, std::string name) {
    std::string error;
    std::shared_ptr<AudioClip> clip;
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "RIFF")
        clip = DecodeWav(bytes, std::move(name), &error);
    else if (bytes.size() >= 4 && bytes.substr(0, 4) == "OggS")
        clip = DecodeOgg(bytes, std::move(name), &error);
    else
        error = bytes.empty() ? "empty file" : "neither a WAV nor an Ogg file";
    if (!clip) return Result<std::shared_ptr<AudioClip>>::Fail(error);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromBytes(std::string_view bytes, std::string name) {
    // Copied because the name is moved into Decode before the message needs it.
    std::string label = name;
    auto clip = Decode(bytes, std::move(name));
    if (!clip) Log::Error("Sound '" + label + "' not loaded: " + clip.error());
    return std::move(clip).value_or(nullptr);
}

// Decodes anew on each call and leaves contentPath_ unset, unlike Load.
std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Log::Error("Sound '" + file.string() + "' not loaded: cannot open the file");
        return nullptr;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        Log::Error("Sound '" + file.string() + "' not loaded: read error");
        return nullptr;
    }
    return FromBytes(bytes, file.string());
}

// The lock is held through reading and decoding, so two threads asking for the same path get one
// clip, and loads of other paths wait meanwhile. A path that failed returns null without a new
// attempt until ClearCache.
std::shared_ptr<AudioClip> AudioClip::Load(std::string_view contentPath) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.clips.find(contentPath); it != cache.clips.end()) return it->second;
    std::shared_ptr<AudioClip> clip;
    try {
        clip = FromBytes(Content::ReadFile(contentPath), std::string(contentPath));
        if (clip) clip->contentPath_ = std::string(contentPath);
    } catch (const ContentError& e) {
        Log::Error("Sound '" + std::string(contentPath) + "' not loaded: " + e.what());
    }
    cache.clips.emplace(std::string(contentPath), clip);
    return clip;
}

// Clips held elsewhere live on through their shared_ptr. The next Load of the same path makes a
// separate clip with a new id, and failed paths are tried again.
void AudioClip::ClearCache() {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    cache.clips.clear();
}

// Only a value of the wrong type is an error. Null and "" mean no sound, and a path that cannot be
// loaded also reads as null, with the reason logged by Load, so one missing sound does not fail
// the read.
Result<std::shared_ptr<AudioClip>> FieldCodec<std::shared_ptr<AudioClip>>::Read(const Json& j) {
    using R = Result<std::shared_ptr<AudioClip>>;
    if (j.is_null()) return R::Ok(nullptr);
    if (!j.is_string()) return R::Fail("a sound is named by its content path, such as \"sounds/horn.wav\"");
    const auto& path = j.get_ref<const std::string&>();
    return R::Ok(path.empty() ? nullptr : AudioClip::Load(path));
}

// Load names a clip after its content path, so what is written here reads back through Load.
Json FieldCodec<std::shared_ptr<AudioClip>>::Write(const std::shared_ptr<AudioClip>& clip) {
    return clip ? Json(clip->name()) : Json(nullptr);
}

// Writes a 44-byte PCM header followed by the interleaved samples, least significant byte first on
// any machine. DecodeWav reads the result back unchanged for one or two channels at a rate it
// accepts.
std::string EncodeWav16(const std::vector<std::int16_t>& samples, int channels, int frequency) {
    std::string out;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>(v >> 8));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 samples are 8 data bytes, so 44 is stored
    // for a file of 52.
    u32(36 + dataBytes);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(static_cast<std::uint16_t>(channels));
    u32(static_cast<std::uint32_t>(frequency));
    // Bytes per second, then bytes per frame: 48000 Hz stereo gives 192000 and 4. DecodeWav checks
    // the second against channels and bits.
    u32(static_cast<std::uint32_t>(frequency * channels * 2));
    u16(static_cast<std::uint16_t>(channels * 2));
    u16(16);
    out += "data";
    u32(dataBytes);
    for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
    return out;
}

}  // namespace eng
