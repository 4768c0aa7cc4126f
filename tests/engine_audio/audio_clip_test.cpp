/*
 * Checks that sound bytes become 16-bit clips or are refused with a reason, and that clips are
 * loaded, cached and read from scene fields. Small builders assemble WAV files byte by byte:
 * sample encoders make the data, FmtChunk the header, Chunk and Riff the wrapping, so a case can
 * spoil one field and keep the others right. Ogg cases start from recorded files in the test's
 * data folder. Later tests go through AudioClip::Load, whose cache lasts between calls and is
 * cleared where fresh loads matter. The shipped sounds are measured for format, length, loudness,
 * loop seam and total size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/audio/audio_clip.h"
#include "tests/engine_audio/audio_test_util.h"
#include "tests/support/succeeded.h"

using namespace eng;
using audiotest::LogCapture;

namespace {

// Writes the low bytes of the value, lowest first, as WAV fields need. 22050 is 0x5622, so four
// bytes come out as 22 56 00 00.
std::string Le(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return s;
}

// The default size is a marker that means "use the length of the body"; other values are written
// as given, even when they do not match. The id has to be four characters long.
std::string Chunk(const std::string& id, const std::string& body, std::uint32_t sizeField = 0xdeadbeef) {
    std::string s =
        id + Le(sizeField == 0xdeadbeef ? static_cast<std::uint32_t>(body.size()) : sizeField, 4) + body;
    // RIFF chunks start at even offsets. The pad byte is not counted in the size field: a body of
    // "abc" has size 3 but takes 4 bytes.
    if (body.size() % 2) s.push_back('\0');
    return s;
}

// The defaults describe 16-bit mono PCM, and a blockAlign of -1 asks FmtChunk to work it out.
// Cases use designated initializers, which must follow the order of the fields here.
struct Fmt {
    int format = 1, channels = 1, rate = 22050, bits = 16, blockAlign = -1;
    bool extensible = false;
};

std::string FmtChunk(const Fmt& f) {
    // 16-bit stereo gives 2 * 16 / 8 = 4 bytes. The division rounds down, so 12 bits would give 1
    // and 4 bits 0; cases with such sizes pass their own value.
    const int align = f.blockAlign >= 0 ? f.blockAlign : f.channels * f.bits / 8;
    std::string b = Le(f.extensible ? 0xFFFE : f.format, 2) + Le(f.channels, 2) + Le(f.rate, 4) +
                    Le(f.rate * align, 4) + Le(align, 2) + Le(f.bits, 2);
    // The extension is 22 bytes long: 2 for the valid bits, 4 for the channel mask and 16 for the
    // sub-format. The sub-format begins with the real format code, and the other 14 bytes are
    // filler that the decoder is expected to accept.
    if (f.extensible) b += Le(22, 2) + Le(f.bits, 2) + Le(0, 4) + Le(f.format, 2) + std::string(14, '\x01');
    return Chunk("fmt ", b);
}

std::string Riff(const std::string& chunks) {
    // The RIFF size counts "WAVE" and the chunks, but not the 8 bytes of the tag and the size
    // itself.
    return "RIFF" + Le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

std::string Wav(const Fmt& f, const std::string& data) {
    return Riff(FmtChunk(f) + Chunk("data", data));
}

std::string S16(std::initializer_list<int> v) {
    std::string s;
    // Going through the 16-bit types keeps the two's complement pattern: -1000 becomes 0xFC18 and
    // is stored as 18 FC.
    for (int x : v) s += Le(static_cast<std::uint16_t>(static_cast<std::int16_t>(x)), 2);
    return s;
}

std::string F32(std::initializer_list<float> v) {
    std::string s;
    for (float x : v) {
        std::uint32_t u;
        // Copies the bit pattern instead of converting the value, so 0.5 is written as 00 00 00
        // 3F.
        std::memcpy(&u, &x, 4);
        s += Le(u, 4);
    }
    return s;
}

// A file that cannot be opened gives an empty string, so callers that need the content check its
// size.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::filesystem::path kData = std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "tests/engine_audio/data";

}  // namespace

// ---- WAV ----

struct WavCase {
    const char* what;
    std::string bytes;
    int channels, rate;
    // Expected samples in file order, with the channels interleaved.
    std::vector<std::int16_t> samples;
};

TEST(AudioClipWav, DecodesEveryAcceptedLayout) {
    // The wider and narrower encodings come out as 16 bits. In 8-bit data 0xff is 127 above the
    // middle, and 127 * 256 = 32512. In 24-bit data the bytes ff ff 80 are 0x80ffff, whose top 16
    // bits 0x80ff are -32513. The float 0.5 gives 16383.5, cut to 16383, and 2.0 is clamped. Byte
    // strings with a zero inside carry an explicit length, or they would end at it.
    const std::vector<WavCase> cases = {
        {"16-bit mono", Wav({}, S16({0, 1000, -1000, 32767})), 1, 22050, {0, 1000, -1000, 32767}},
        {"16-bit stereo keeps the channel order",
         Wav({.channels = 2, .rate = 44100}, S16({1, -1, 2, -2})),
         2,
         44100,
         {1, -1, 2, -2}},
        {"8-bit is unsigned around 128",
         Wav({.bits = 8}, std::string("\x80\xff\x00", 3)),
         1,
         22050,
         {0, 32512, -32768}},
        {"24-bit keeps the top 16 bits",
         Wav({.bits = 24}, std::string("\x56\x34\x12\xff\xff\x80", 6)),
         1,
         22050,
         {0x1234, -32513}},
        {"float is scaled and clamped",
         Wav({.format = 3, .bits = 32}, F32({0.5f, -1.0f, 2.0f})),
         1,
         22050,
         {16383, -32767, 32767}},
        {"extensible header with PCM inside",
         Wav({.rate = 48000, .extensible = true}, S16({7, 8})),
         1,
         48000,
         {7, 8}},
        // Other chunks, odd sizes padded, before and between the ones we read.
        {"foreign chunks are skipped",
         Riff(Chunk("LIST", "abc") + FmtChunk({}) + Chunk("fact", "12345") + Chunk("data", S16({5, 6}))),
         1,
         22050,
         {5, 6}},
        {"data before fmt", Riff(Chunk("data", S16({9})) + FmtChunk({})), 1, 22050, {9}},
        // Streaming writers leave the size unset: what is in the file counts.
        {"unset data size", Riff(FmtChunk({}) + "data" + Le(0xffffffffu, 4) + S16({3, 4})), 1, 22050, {3, 4}},
        {"torn last sample dropped", Wav({}, S16({1, 2}) + "\x01"), 1, 22050, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = AudioClip::Decode(c.bytes, "t.wav");
        ASSERT_TRUE(trolleysim_test::Succeeded(decoded));
        const std::shared_ptr<AudioClip>& clip = decoded.value();
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->frequency(), c.rate);
        EXPECT_EQ(clip->data(), c.samples);
        // samples() counts per channel: four stored values in stereo are 2.
        EXPECT_EQ(clip->samples(), c.samples.size() / static_cast<size_t>(c.channels));
    }
}

struct BrokenCase {
    const char* what;
    std::string bytes;
    const char* reason;  // part of the error text
};

TEST(AudioClipWav, RejectsBrokenFilesWithAReason) {
    const std::string ogg = ReadAll(kData / "sine440_mono.ogg");
    // Makes sure the file was read and is much longer than the 200 bytes kept by the truncated
    // case, so that case really is a cut file.
    ASSERT_GT(ogg.size(), 1000u);
    // Several rows set blockAlign by hand so that the derived value does not become a second
    // fault. For "block size lies" the data is 6 bytes, a multiple of the false size 3, so the
    // mismatch with 16-bit mono is what must be noticed.
    const std::vector<BrokenCase> cases = {
        {"empty", "", "empty"},
        {"text", "hello, world", "neither a WAV nor an Ogg"},
        {"RIFF without WAVE", "RIFF\x04\0\0\0AVI ", "not a WAVE"},
        {"no fmt", Riff(Chunk("data", S16({1}))), "no 'fmt '"},
        {"no data", Riff(FmtChunk({})), "no 'data'"},
        {"fmt larger than the file", Riff("fmt " + Le(400, 4) + std::string(16, '\0')), "broken 'fmt '"},
        {"no channels", Wav({.channels = 0, .blockAlign = 2}, S16({1})), "channel count"},
        {"six channels", Wav({.channels = 6}, std::string(12, '\0')), "channel count"},
        {"zero rate", Wav({.rate = 0}, S16({1})), "sample rate"},
        {"absurd rate", Wav({.rate = 5000000}, S16({1})), "sample rate"},
        {"ADPCM", Wav({.format = 2, .bits = 4, .blockAlign = 1}, "ab"), "unsupported encoding"},
        {"12-bit", Wav({.bits = 12, .blockAlign = 2}, S16({1})), "unsupported encoding"},
        {"64-bit float", Wav({.format = 3, .bits = 64}, std::string(8, '\0')), "unsupported encoding"},
        {"block size lies", Wav({.blockAlign = 3}, S16({1, 2, 3})), "inconsistent block"},
        {"no samples", Wav({}, ""), "no samples"},
        {"Ogg header then garbage", "OggS" + std::string(200, 'x'), "broken Ogg"},
        {"Ogg cut after its headers", ogg.substr(0, 200), "Ogg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto refused = AudioClip::Decode(c.bytes, "bad");
        EXPECT_FALSE(refused);
        EXPECT_NE(refused.error().find(c.reason), std::string::npos) << refused.error();
        // FromBytes gets the same bytes but reports differently: it returns nothing and logs one
        // error with the name it was given. The capture is new for each row, so the count does not
        // add up across cases.
        LogCapture log;
        EXPECT_FALSE(AudioClip::FromBytes(c.bytes, "sounds/bad.wav"));
        EXPECT_EQ(log.CountContaining(LogLevel::Error, "sounds/bad.wav"), 1);
    }
}

// Every prefix and many damaged copies of real files: decoding may fail, but it never crashes or
// returns a clip that breaks its own invariants.
TEST(AudioClipWav, SurvivesTruncationAndDamage) {
    // A hundredth of a second keeps the WAV small enough to try every prefix below; the longer Ogg
    // is cut in steps of 97 bytes.
    const std::string wav = EncodeWav16(audiotest::SineSamples(440, 0.01, 22050), 1, 22050);
    const std::string ogg = ReadAll(kData / "sine440_mono.ogg");
    // A refusal becomes a null pointer and passes. A clip that is returned must have at least one
    // sample and a whole number of values per channel.
    auto check = [](const std::string& bytes) {
        auto clip = AudioClip::Decode(bytes, "x").value_or(nullptr);
        if (clip) {
            EXPECT_GT(clip->samples(), 0u);
            EXPECT_EQ(clip->data().size() % static_cast<size_t>(clip->channels()), 0u);
        }
    };
    for (size_t n = 0; n <= wav.size(); ++n) check(wav.substr(0, n));
    for (size_t n = 0; n <= ogg.size(); n += 97) check(ogg.substr(0, n));
    // A fixed start value and wrapping unsigned arithmetic give the same damage on every run, so a
    // failure can be repeated.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round) {
        // Each round starts again from the intact files and overwrites up to four bytes in each,
        // so damage does not pile up.
        std::string w = wav, o = ogg;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1664525u + 1013904223u;
            w[seed % w.size()] = static_cast<char>(seed >> 24);
            o[(seed >> 8) % o.size()] = static_cast<char>(seed >> 16);
        }
        check(w);
        check(o);
    }
}

TEST(AudioClipWav, EncodeRoundTrip) {
    // Includes both ends of the 16-bit range, which must survive unchanged. Six values in two
    // channels are 3 samples each, hence the length of 3 / 8000 s.
    const std::vector<std::int16_t> s = {0, 1, -1, 32767, -32768, 1234};
    auto decoded = AudioClip::Decode(EncodeWav16(s, 2, 8000), "rt");
    ASSERT_TRUE(trolleysim_test::Succeeded(decoded));
    const std::shared_ptr<AudioClip>& clip = decoded.value();
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 8000);
    EXPECT_EQ(clip->data(), s);
    EXPECT_FLOAT_EQ(clip->length(), 3.0f / 8000.0f);
}

// ---- Ogg Vorbis ----

namespace {
// Frequency of one channel from its sign changes.
double Frequency(const AudioClip& c, int channel) {
    int crossings = 0, last = 0;
    for (size_t i = 0; i < c.samples(); ++i) {
        const int x = c.data()[i * static_cast<size_t>(c.channels()) + static_cast<size_t>(channel)];
        // Values within 300 of zero count as no sign, so small noise around the zero line does not
        // add crossings.
        const int s = x > 300 ? 1 : (x < -300 ? -1 : 0);
        if (s && last && s != last) ++crossings;
        if (s) last = s;
    }
    // A sine changes sign twice per cycle: 440 changes in 0.5 s give 440 / 2 / 0.5 = 440 Hz.
    return crossings / 2.0 / c.length();
}
}  // namespace

TEST(AudioClipOgg, DecodesMonoAndStereo) {
    auto mono = AudioClip::LoadFile(kData / "sine440_mono.ogg");
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->channels(), 1);
    EXPECT_EQ(mono->frequency(), 22050);
    EXPECT_NEAR(mono->length(), 0.5, 0.01);
    EXPECT_NEAR(Frequency(*mono, 0), 440, 440 * 0.02);

    auto stereo = AudioClip::LoadFile(kData / "sine440_660_stereo.ogg");
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->channels(), 2);
    // The channels carry different tones, and 2 % is about 9 Hz at 440, so swapped or mixed
    // channels would fall outside the limits.
    EXPECT_NEAR(Frequency(*stereo, 0), 440, 440 * 0.02);
    EXPECT_NEAR(Frequency(*stereo, 1), 660, 660 * 0.02);
}

TEST(AudioClipOgg, MissingFileIsAnErrorNotACrash) {
    LogCapture log;
    // LoadFile logs the failure itself and returns an empty pointer, so a caller has no error text
    // to pass on.
    EXPECT_FALSE(AudioClip::LoadFile(kData / "no_such.ogg"));
    EXPECT_EQ(log.CountContaining(LogLevel::Error, "no_such.ogg"), 1);
}

// ---- content paths and the cache ----

TEST(AudioClipLoad, CachesByContentPathAndLogsAFailureOnce) {
    // The cache is shared by the whole process, so a clip or a failure left by an earlier test
    // must go first.
    AudioClip::ClearCache();
    auto a = AudioClip::Load("sounds/horn.wav");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, AudioClip::Load("sounds/horn.wav"));
    EXPECT_EQ(a->contentPath(), "sounds/horn.wav");

    LogCapture log;
    // The failure is remembered as well: the second request returns nothing again without another
    // log line. A path that climbs out of the content folder also yields no clip and one error.
    EXPECT_FALSE(AudioClip::Load("sounds/none.wav"));
    EXPECT_FALSE(AudioClip::Load("sounds/none.wav"));
    EXPECT_FALSE(AudioClip::Load("../outside.wav"));
    EXPECT_EQ(log.CountContaining(LogLevel::Error, "sounds/none.wav"), 1);
    EXPECT_EQ(log.CountContaining(LogLevel::Error, "outside.wav"), 1);

    AudioClip::ClearCache();
    auto b = AudioClip::Load("sounds/horn.wav");
    // The first clip is still held here, so the new one cannot reuse its address and the
    // comparison of pointers is meaningful.
    EXPECT_NE(a, b);
    EXPECT_NE(a->id(), b->id());
    EXPECT_EQ(a->data(), b->data());
}

TEST(AudioClipLoad, SceneFieldCodec) {
    using Codec = FieldCodec<std::shared_ptr<AudioClip>>;
    // There are two levels to check: whether the field could be read, and whether it holds a clip.
    // Writing gives back the content path, not the sound data.
    eng::Result<std::shared_ptr<AudioClip>> clip = Codec::Read(Json("sounds/switch.wav"));
    ASSERT_TRUE(clip);
    ASSERT_TRUE(clip.value());
    EXPECT_EQ(Codec::Write(clip.value()), Json("sounds/switch.wav"));

    // JSON null is a valid empty field in both directions.
    clip = Codec::Read(Json(nullptr));
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip.value());
    EXPECT_TRUE(Codec::Write(clip.value()).is_null());

    // A value of the wrong type is a read error, unlike null or a missing sound.
    clip = Codec::Read(Json(3));
    EXPECT_FALSE(clip);
    EXPECT_NE(clip.error().find("content path"), std::string::npos);

    // A missing sound does not stop a scene from loading: the field stays empty, the error is logged.
    LogCapture log;
    clip = Codec::Read(Json("sounds/missing_in_scene.wav"));
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip.value());
    EXPECT_EQ(log.CountContaining(LogLevel::Error, "missing_in_scene"), 1);
}

// ---- the shipped sounds ----

struct Shipped {
    // Relative to the content folder; the size check below joins it to the source tree's copy.
    const char* path;
    bool loop;
    float minSeconds, maxSeconds;
};

TEST(ShippedSounds, AllPresentSmallAndClean) {
    const std::vector<Shipped> sounds = {
        {"sounds/motor_hum.wav", true, 0.5f, 3},      {"sounds/horn.wav", true, 0.2f, 2},
        {"sounds/door_open.wav", false, 0.5f, 3},     {"sounds/door_close.wav", false, 0.5f, 3},
        {"sounds/contactor.wav", false, 0.05f, 0.5f}, {"sounds/compressor.wav", true, 1, 5},
        {"sounds/switch.wav", false, 0.1f, 1},        {"sounds/ui_hover.wav", false, 0.02f, 0.3f},
        {"sounds/ui_click.wav", false, 0.02f, 0.3f},  {"sounds/depot_music.wav", true, 5, 30},
        {"sounds/ambience.wav", true, 3, 20},
    };
    std::uintmax_t total = 0;
    for (const auto& s : sounds) {
        SCOPED_TRACE(s.path);
        auto clip = AudioClip::Load(s.path);
        ASSERT_TRUE(clip);
        total +=
            std::filesystem::file_size(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content" / s.path);
        EXPECT_EQ(clip->channels(), 1);
        EXPECT_EQ(clip->frequency(), 22050);
        EXPECT_GE(clip->length(), s.minSeconds);
        EXPECT_LE(clip->length(), s.maxSeconds);
        const auto& d = clip->data();
        int peak = 0;
        std::vector<int> steps;
        for (size_t i = 0; i < d.size(); ++i) {
            // Samples are widened to int before the subtraction and abs: -32768 has no positive
            // 16-bit counterpart, and two samples can differ by up to 65535.
            peak = std::max(peak, std::abs(int(d[i])));
            if (i) steps.push_back(std::abs(int(d[i]) - int(d[i - 1])));
        }
        // The peak has to lie between the two limits: close to full scale suggests cut-off waves,
        // while a very low one would hardly be heard.
        EXPECT_LT(peak, 32000) << "clipped";
        EXPECT_GT(peak, 3000) << "nearly silent";
        // A loop's wrap from its last sample to its first is no bigger than its ordinary steps.
        if (s.loop) {
            std::sort(steps.begin(), steps.end());
            // Taking the 99th percentile instead of the largest step keeps a few sharp jumps
            // inside the sound from excusing a click at the seam. With 1000 steps this is index
            // 990 of the sorted list, and the index stays in range as long as there is at least
            // one step.
            const int p99 = steps[steps.size() * 99 / 100];
            EXPECT_LE(std::abs(int(d.front()) - int(d.back())), p99);
        }
    }
    // The limit of 3 MiB is for all the listed files together, measured on disk.
    EXPECT_LT(total, 3u * 1024 * 1024);
}
