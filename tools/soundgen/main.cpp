// soundgen: writes the game's sounds (content/sounds/*.wav, 16-bit mono 22050 Hz) from code, so they
// can be changed and made again without an editor.
//
//   soundgen OUT_DIR                 write every sound into OUT_DIR
//   soundgen --check DIR             exit 1 unless every file in DIR is what soundgen writes
//   soundgen --ogg-fixtures DIR      write the small Ogg Vorbis files the decoder tests read
//   soundgen --list                  name each sound
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <vorbis/vorbisenc.h>

#include "engine/audio/audio_clip.h"
#include "tools/soundgen/sounds.h"

namespace fs = std::filesystem;
using namespace soundgen;

namespace {

// Runs the generator again on each call. WriteAll and Check both go through here, so a check
// compares files with exactly the bytes that writing would produce.
std::string Wav(const Sound& s) {
    return eng::EncodeWav16(ToPcm16(s.make()), 1, kRate);
}

bool WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test brings out errors that only appear when buffered bytes reach the
    // disk. A failed open also ends up here, because the stream stays in its failed state.
    out.close();
    if (!out) std::fprintf(stderr, "soundgen: cannot write %s\n", p.string().c_str());
    return static_cast<bool>(out);
}

// A file that can't be opened reads as an empty string, which Check then reports as a difference.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Stops at the first sound that fails and leaves the files already written in place. The error
// code from making the directory isn't looked at, since a missing directory shows up when the
// first file is written.
int WriteAll(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    size_t total = 0;
    for (const Sound& s : AllSounds()) {
        const std::string bytes = Wav(s);
        // What we ship must be what the engine reads.
        if (auto decoded = eng::AudioClip::Decode(bytes, s.file); !decoded) {
            std::fprintf(stderr, "soundgen: %s does not decode: %s\n", s.file, decoded.error().c_str());
            return 1;
        }
        if (!WriteFile(dir / s.file, bytes)) return 1;
        total += bytes.size();
        std::printf("%-18s %7zu bytes  %s\n", s.file, bytes.size(), s.what);
    }
    std::printf("%zu sounds, %zu bytes\n", AllSounds().size(), total);
    return 0;
}

// Goes on after a difference, so one run names each sound that needs writing again.
int Check(const fs::path& dir) {
    int bad = 0;
    for (const Sound& s : AllSounds()) {
        if (ReadFile(dir / s.file) != Wav(s)) {
            std::fprintf(stderr, "soundgen: %s differs from what soundgen writes; run soundgen %s\n", s.file,
                         dir.string().c_str());
            ++bad;
        }
    }
    return bad ? 1 : 0;
}

// Encodes float samples (interleaved) as Ogg Vorbis.
std::string EncodeOgg(const std::vector<float>& samples, int channels, int rate) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // An empty string tells the caller that the encoder doesn't support this mix of channels, rate
    // and quality.
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.3f) != 0) return {};
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);  // a fixed serial number keeps the files the same from run to run
    std::string out;
    // The page only points into memory owned by the stream, so its bytes are copied out before the
    // next libogg call can reuse them.
    auto put = [&](const ogg_page& pg) {
        out.append(reinterpret_cast<const char*>(pg.header), static_cast<size_t>(pg.header_len));
        out.append(reinterpret_cast<const char*>(pg.body), static_cast<size_t>(pg.body_len));
    };
    ogg_packet h, hc, hcode;
    vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
    ogg_stream_packetin(&os, &h);
    ogg_stream_packetin(&os, &hc);
    ogg_stream_packetin(&os, &hcode);
    // Flushing, unlike pageout, forces out pages that aren't full. Vorbis needs this here, because
    // the first audio packet must start on a fresh page after the three headers.
    ogg_page pg;
    while (ogg_stream_flush(&os, &pg)) put(pg);

    const long frames = static_cast<long>(samples.size()) / channels;
    long done = 0;
    bool eos = false;
    while (!eos) {
        // Counts frames, not single samples. The 11025 frames of a fixture go in as ten chunks of
        // 1024 and one of 785; the next chunk is 0 and takes the other branch.
        const long chunk = std::min<long>(1024, frames - done);
        if (chunk > 0) {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(chunk));
            // The encoder wants one array per channel, so the interleaved samples are split up
            // here.
            for (long i = 0; i < chunk; ++i)
                for (int c = 0; c < channels; ++c)
                    buf[c][i] = samples[static_cast<size_t>((done + i) * channels + c)];
            vorbis_analysis_wrote(&vd, static_cast<int>(chunk));
            done += chunk;
        } else {
            // Writing zero frames marks the end of the input. Without it the encoder would keep
            // waiting for more, no page would carry the end mark and the outer loop would never
            // finish.
            vorbis_analysis_wrote(&vd, 0);
        }
        // The encoder holds samples back until it has a whole block, so one chunk may yield no
        // block or several.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &pg)) {
                    put(pg);
                    if (ogg_page_eos(&pg)) eos = true;
                }
            }
        }
    }
    // Torn down in reverse order of setup: the block refers to the dsp state, and that refers to
    // vi, so vi goes last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// Makes half a second of tone per file. The stereo file has 440 Hz on the left and 660 Hz on the
// right, so swapped or mixed channels can be told apart.
int OggFixtures(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    const int rate = 22050, frames = rate / 2;
    std::vector<float> mono(static_cast<size_t>(frames)), stereo(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        mono[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * kPi * 440 * t));
        stereo[static_cast<size_t>(2 * i)] = static_cast<float>(0.5 * std::sin(2 * kPi * 440 * t));
        stereo[static_cast<size_t>(2 * i + 1)] = static_cast<float>(0.5 * std::sin(2 * kPi * 660 * t));
    }
    const std::string a = EncodeOgg(mono, 1, rate), b = EncodeOgg(stereo, 2, rate);
    if (a.empty() || b.empty()) {
        std::fprintf(stderr, "soundgen: the Vorbis encoder refused the settings\n");
        return 1;
    }
    // The second file is tried only if the first was written; the result is 0 only when both were.
    return WriteFile(dir / "sine440_mono.ogg", a) && WriteFile(dir / "sine440_660_stereo.ogg", b) ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: soundgen OUT_DIR | --check DIR | --ogg-fixtures DIR | --list\n"
                 "Writes the game's sounds as 16-bit mono %d Hz WAV files.\n",
                 kRate);
    return 2;
}

}  // namespace

// Exit codes are 0 for success, 1 for failed work or a failed check, and 2 for wrong arguments.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const Sound& s : AllSounds()) std::printf("%-18s %s\n", s.file, s.what);
        return 0;
    }
    // An argument that begins with a dash is never taken as a directory, so a mistyped option ends
    // in Usage and doesn't create a folder of that name.
    if (argc == 2 && argv[1][0] != '-') return WriteAll(argv[1]);
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return Check(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--ogg-fixtures") == 0) return OggFixtures(argv[2]);
    return Usage();
}
