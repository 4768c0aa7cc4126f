/*
 * Loads a whole Ogg file, splits it into packets per logical stream and decodes the Theora packets
 * one picture at a time. Open starts from a fresh State, feeds the header packets to libtheora,
 * keeps the packets after them and has AudioClip decode the sound from the same bytes. NextFrame
 * walks the kept packets and converts each picture from YCbCr to RGBA. State::open is set last, so
 * until Open succeeds the sizes and rate read 0 and NextFrame returns false.
 */
#include "engine/video/ogg_theora.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>

#include "engine/core/log.h"

namespace eng {
namespace {

// 256 MiB, checked before the file is read into memory; it also keeps the size within the long
// that libogg takes.
constexpr std::uintmax_t kMaxFileBytes = 256u << 20;

// One packet kept from the file (the clip is read whole: intros are small).
struct Packet {
    std::vector<unsigned char> bytes;
    bool bos = false, eos = false;
    ogg_int64_t granule = -1, number = 0;
    // The result borrows this packet's bytes, so it must not outlive the Packet or a change to
    // them.
    ogg_packet View() {
        ogg_packet p{};
        p.packet = bytes.data();
        p.bytes = static_cast<long>(bytes.size());
        p.b_o_s = bos;
        p.e_o_s = eos;
        p.granulepos = granule;
        p.packetno = number;
        return p;
    }
};

unsigned char Clamp255(int v) {
    return static_cast<unsigned char>(std::clamp(v, 0, 255));
}

}  // namespace

// Owns the libtheora objects. Replacing the State frees them, which is how a failed or repeated
// Open drops what was read before.
struct OggTheoraReader::State {
    th_info info{};
    th_comment comment{};
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    std::vector<Packet> video;  // data packets after the headers
    size_t nextVideo = 0;
    std::shared_ptr<AudioClip> sound;
    bool open = false;

    State() {
        th_info_init(&info);
        th_comment_init(&comment);
    }
    ~State() {
        if (decoder) th_decode_free(decoder);
        if (setup) th_setup_free(setup);
        th_comment_clear(&comment);
        th_info_clear(&info);
    }
};

OggTheoraReader::OggTheoraReader() : s_(std::make_unique<State>()) {}
OggTheoraReader::~OggTheoraReader() = default;

int OggTheoraReader::width() const {
    return s_->open ? static_cast<int>(s_->info.pic_width) : 0;
}
int OggTheoraReader::height() const {
    return s_->open ? static_cast<int>(s_->info.pic_height) : 0;
}
// 0 means unknown, also when the header's denominator is 0; VideoPlayer::Play then falls back to
// 25 pictures a second.
double OggTheoraReader::framesPerSecond() const {
    if (!s_->open || s_->info.fps_denominator == 0) return 0;
    return static_cast<double>(s_->info.fps_numerator) / s_->info.fps_denominator;
}
const std::shared_ptr<AudioClip>& OggTheoraReader::sound() const {
    return s_->sound;
}

Result<> OggTheoraReader::Open(const std::filesystem::path& file) {
    auto fail = [&](const std::string& why) {
        s_ = std::make_unique<State>();
        return Result<>::Fail(file.string() + ": " + why);
    };
    s_ = std::make_unique<State>();
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return fail("cannot be read");
    if (size > kMaxFileBytes) return fail("too large for a clip");
    std::ifstream in(file, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return fail("cannot be read");

    // Every packet of every logical stream, in file order.
    std::map<int, std::vector<Packet>> streams;
    std::map<int, ogg_stream_state> states;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The file goes in as one write, so a 0 from ogg_sync_pageout below means the end, not a wait
    // for more data.
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(data.size()));
    if (buffer && !data.empty()) std::memcpy(buffer, data.data(), data.size());
    ogg_sync_wrote(&sync, static_cast<long>(data.size()));
    ogg_page page;
    for (;;) {
        int r = ogg_sync_pageout(&sync, &page);
        if (r == 0) break;
        if (r < 0) continue;  // a damaged stretch: skip to the next page
        const int serial = ogg_page_serialno(&page);
        auto it = states.find(serial);
        if (it == states.end()) {
            // A stream is taken up only at its beginning page, since without its headers the later
            // packets cannot be decoded.
            if (!ogg_page_bos(&page)) continue;
            it = states.emplace(serial, ogg_stream_state{}).first;
            ogg_stream_init(&it->second, serial);
        }
        ogg_stream_pagein(&it->second, &page);
        ogg_packet p;
        while (ogg_stream_packetout(&it->second, &p) > 0) {
            Packet k;
            // libogg's packet points into the stream's own buffer, which later pages reuse, so the
            // bytes are copied.
            k.bytes.assign(p.packet, p.packet + p.bytes);
            k.bos = p.b_o_s;
            k.eos = p.e_o_s;
            k.granule = p.granulepos;
            k.number = p.packetno;
            streams[serial].push_back(std::move(k));
        }
    }
    for (auto& [serial, st] : states) ogg_stream_clear(&st);
    ogg_sync_clear(&sync);

    bool haveVideo = false, haveSound = false;
    // The map goes by serial number, not file order; the first stream whose Theora headers parse
    // becomes the picture.
    for (auto& [serial, packets] : streams) {
        if (packets.empty()) continue;
        // Theora?
        if (!haveVideo) {
            th_info info;
            th_comment comment;
            th_info_init(&info);
            th_comment_init(&comment);
            th_setup_info* setup = nullptr;
            size_t i = 0;
            int r = 1;
            for (; i < packets.size(); ++i) {
                ogg_packet p = packets[i].View();
                // Positive for a header taken in, 0 at the first picture packet, negative on an
                // error. With three headers the loop stops at i = 3, and that packet must be kept
                // because it holds the first picture. A stream of headers alone ends with r above
                // 0 and is not accepted.
                r = th_decode_headerin(&info, &comment, &setup, &p);
                if (r <= 0) break;
            }
            if (r == 0 && setup) {
                // NextFrame indexes the planes without bounds checks, so the visible rectangle
                // must lie inside the coded frame: pic_x 8 with pic_width 640 needs a frame_width
                // of at least 648.
                if (info.pic_width == 0 || info.pic_height == 0 || info.pic_width > kMaxSide ||
                    info.pic_height > kMaxSide || info.pic_x + info.pic_width > info.frame_width ||
                    info.pic_y + info.pic_height > info.frame_height) {
                    th_setup_free(setup);
                    th_comment_clear(&comment);
                    th_info_clear(&info);
                    return fail("the picture size is not usable");
                }
                // These plain copies hand the comment's memory and the setup to State, so the
                // locals must not be cleared on this path.
                s_->info = info;
                s_->comment = comment;
                s_->setup = setup;
                s_->video.assign(std::make_move_iterator(packets.begin() + static_cast<long>(i)),
                                 std::make_move_iterator(packets.end()));
                haveVideo = true;
                continue;
            }
            if (setup) th_setup_free(setup);
            th_comment_clear(&comment);
            th_info_clear(&info);
        }
        // A Vorbis identification header ("\x01vorbis") starts a sound track.
        const std::vector<unsigned char>& first = packets.front().bytes;
        if (!haveSound && first.size() >= 7 && first[0] == 1 &&
            std::memcmp(first.data() + 1, "vorbis", 6) == 0)
            haveSound = true;
    }
    if (!haveVideo) return fail("no Theora picture stream");
    s_->decoder = th_decode_alloc(&s_->info, s_->setup);
    if (!s_->decoder) return fail("the picture stream cannot be decoded");
    if (haveSound) {
        // The sound's Ogg reader follows the Vorbis stream and steps over the pictures' pages.
        Result<std::shared_ptr<AudioClip>> sound = AudioClip::Decode(
            std::string_view(data.data(), data.size()), file.filename().string() + " (sound)");
        if (sound)
            s_->sound = std::move(sound).value();
        else
            Log::Warning("The video " + file.string() + " plays without its sound: " + sound.error());
    }
    s_->open = true;
    return Result<>::Ok();
}

bool OggTheoraReader::NextFrame(std::vector<Color32>& rgba) {
    State& s = *s_;
    if (!s.open) return false;
    while (s.nextVideo < s.video.size()) {
        ogg_packet p = s.video[s.nextVideo++].View();
        ogg_int64_t granule = 0;
        const int r = th_decode_packetin(s.decoder, &p, &granule);
        // TH_DUPFRAME means the previous picture repeats. It is still delivered, which keeps the
        // picture count in step with the frame rate.
        if (r != 0 && r != TH_DUPFRAME) continue;  // a bad packet: the next one may be fine
        th_ycbcr_buffer planes;
        if (th_decode_ycbcr_out(s.decoder, planes) != 0) return false;
        const int w = static_cast<int>(s.info.pic_width), h = static_cast<int>(s.info.pic_height);
        const int x0 = static_cast<int>(s.info.pic_x), y0 = static_cast<int>(s.info.pic_y);
        // The shift comes after the picture offset is added, so an odd offset still finds the
        // right chroma sample: with x0 = 1, x = 0 and x = 1 are luma columns 1 and 2, chroma
        // columns 0 and 1.
        const int xs = (s.info.pixel_fmt == TH_PF_444) ? 0 : 1;  // chroma halves across in 4:2:0 and 4:2:2
        const int ys = (s.info.pixel_fmt == TH_PF_420) ? 1 : 0;
        rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) {
            const unsigned char* Y = planes[0].data + static_cast<ptrdiff_t>(y + y0) * planes[0].stride;
            const unsigned char* U =
                planes[1].data + static_cast<ptrdiff_t>((y + y0) >> ys) * planes[1].stride;
            const unsigned char* V =
                planes[2].data + static_cast<ptrdiff_t>((y + y0) >> ys) * planes[2].stride;
            Color32* out =
                &rgba[static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w)];  // rows from the bottom
            for (int x = 0; x < w; ++x) {
                // Video-range YCbCr to RGB in fixed point: factors are scaled by 256, 128 rounds,
                // and the shift scales back. Y = 235 with neutral chroma gives (219 * 298 + 128)
                // >> 8 = 255, white; Y = 16 gives 0. Luma outside 16 to 235 or strong chroma can
                // leave the byte range, hence the clamp.
                const int c = (Y[x + x0] - 16) * 298;
                const int d = U[(x + x0) >> xs] - 128, e = V[(x + x0) >> xs] - 128;
                out[x] =
                    Color32{Clamp255((c + 409 * e + 128) >> 8), Clamp255((c - 100 * d - 208 * e + 128) >> 8),
                            Clamp255((c + 516 * d + 128) >> 8), 255};
            }
        }
        return true;
    }
    return false;
}

}  // namespace eng
