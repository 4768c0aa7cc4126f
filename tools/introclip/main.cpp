// Renders the intro clip: a few seconds of flight over NSK in the game's own renderer, with the
// title over it and a short chord as its sound, written as Ogg Theora + Vorbis.
//
//   SDL_VIDEODRIVER=offscreen introclip OUT.ogv [--content DIR] [--seconds S]
//   SDL_VIDEODRIVER=offscreen introclip --stills DIR [--content DIR]   (the menu's background pictures)
//
// The same content and arguments give the same pictures (fixed frame times, no randomness beyond
// the map's own seed), so the clip can be made again whenever the city changes.
#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/platform/window.h"
#include "engine/render/camera.h"
#include "engine/render/screenshot.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/ui.h"
#include "game/shell/GameSetup.h"

namespace {

// With these values one picture lasts 44100 / 24 = 1837.5 sound samples, which is why the frame
// loop works out sample positions from the start of the clip. The width is a multiple of 16 but
// the height is not, so the encoder's frame is taller than the picture.
constexpr int kWidth = 640, kHeight = 360, kFps = 24, kRate = 44100;

// Both streams go into this one file, and pages land in the order of the calls. The callers
// therefore decide how picture and sound are interleaved.
struct Muxer {
    std::ofstream out;
    void Page(const ogg_page& p) {
        out.write(reinterpret_cast<const char*>(p.header), p.header_len);
        out.write(reinterpret_cast<const char*>(p.body), p.body_len);
    }
    // Forces out everything the stream holds, even as a page that is not full. It is used where a
    // page has to end: after headers and at the end of the clip.
    void Flush(ogg_stream_state& s) {
        ogg_page p;
        while (ogg_stream_flush(&s, &p) > 0) Page(p);
    }
    // Takes only the pages libogg considers ready and leaves the rest in the stream for later
    // packets, which keeps the page overhead low during the frame loop.
    void Pages(ogg_stream_state& s) {
        ogg_page p;
        while (ogg_stream_pageout(&s, &p) > 0) Page(p);
    }
};

// Video-range luma: black gives 16, and white gives 16 + 0.859 * 255 = 235 after rounding, so the
// result fits a byte for channels of 0 to 255.
unsigned char Y(const eng::Color32& c) {
    return static_cast<unsigned char>(std::lround(16 + 0.257 * c.r + 0.504 * c.g + 0.098 * c.b));
}

// The sound: a soft major chord swelling in and fading out.
std::vector<float> Chord(double seconds) {
    const int n = static_cast<int>(seconds * kRate);
    std::vector<float> s(static_cast<size_t>(n));
    // An A major chord: A, C sharp, E and the A an octave above the first.
    const double notes[] = {220.0, 277.18, 329.63, 440.0};
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Rises over the first 0.8 s and falls over the last 1.2 s. In a 4 s clip the level is 0.5
        // both at 0.4 s and at 3.4 s. In a clip shorter than 2 s the two ramps overlap and
        // multiply, so full level is not reached.
        const double env = std::min(1.0, t / 0.8) * std::min(1.0, (seconds - t) / 1.2);
        double v = 0;
        for (double f : notes) v += std::sin(2 * M_PI * f * t) + 0.3 * std::sin(4 * M_PI * f * t);
        // Four notes, each with an overtone of 0.3, add up to 5.2 at the very most. Times 0.12
        // that is 0.624, so the samples stay inside -1 to 1 without clipping.
        s[static_cast<size_t>(i)] = static_cast<float>(0.12 * env * v);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: introclip OUT.ogv [--content DIR] [--seconds S]\n");
        return 2;
    }
    std::string out = argv[1], content = std::string(TROLLEYSIM_SOURCE_CONTENT), stills;
    double seconds = 4.0;
    int firstOption = 2;
    if (out == "--stills" && argc >= 3) stills = argv[2], firstOption = 3;
    // Options come as pairs of name and value, so the loop steps by two, and the i + 1 < argc test
    // keeps argv[i + 1] in range.
    for (int i = firstOption; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--content") == 0) content = argv[i + 1];
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    }
    eng::Log::SetEchoMinimum(eng::LogLevel::Error);
    eng::Paths::SetContentDir(content);
    eng::Paths::SetDataDir(std::filesystem::temp_directory_path() / "introclip-data");
    eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
    game::SetupGame("introclip");
    eng::WindowOptions wo;
    wo.width = stills.empty() ? kWidth : 640;
    wo.height = stills.empty() ? kHeight : 360;
    wo.hidden = true;
    wo.vsync = 0;
    eng::Result<std::unique_ptr<eng::Window>> opened = eng::Window::Create(wo);
    if (!opened) {
        std::fprintf(stderr, "introclip: no window: %s\n", opened.error().c_str());
        return 3;
    }
    std::unique_ptr<eng::Window> window = std::move(opened).value();
    eng::World world;
    if (eng::Result<> loaded = eng::SceneManager::Of(world).LoadSceneNow("NSK"); !loaded) {
        std::fprintf(stderr, "introclip: NSK does not load: %s\n", loaded.error().c_str());
        return 3;
    }
    world.Frame(1.0f / kFps);
    // Only our camera and our title: the map's own views and interface stay out of the picture.
    for (eng::Camera* c : eng::Camera::allCameras()) c->SetEnabled(false);
    for (eng::Canvas* c : world.FindObjectsOfType<eng::Canvas>())
        if (c->isRootCanvas()) c->gameObject().SetActive(false);
    // Made after the two loops above, which would otherwise have switched it off too. The same
    // goes for the title canvas further down.
    eng::SceneObject* camObj = world.CreateObject("IntroCamera");
    auto* cam = camObj->AddComponent<eng::Camera>();
    cam->fieldOfView = 55;
    cam->farClipPlane = 3000;
    cam->depth = 100;
    if (!stills.empty()) {
        // Three views of the city for the menu's slideshow, without the title.
        const struct {
            eng::Vector3 at;
            eng::Vector3 look;
        } views[] = {
            {{300, 60, -120}, {18, 30, 0}}, {{1500, 90, 250}, {25, 160, 0}}, {{2700, 45, 900}, {14, 250, 0}}};
        int n = 0;
        for (const auto& v : views) {
            camObj->transform().SetPositionAndRotation(v.at, eng::Quaternion::Euler(v.look));
            window->PollEvents();
            world.Frame(1.0f / kFps);
            const std::string file = stills + "/fon" + std::to_string(++n) + ".png";
            // Captured after Frame has drawn the view and before Present hands it on. The clip's
            // loop keeps the same order.
            if (eng::Result<> shot = eng::Screenshot::Capture(file); !shot) {
                std::fprintf(stderr, "introclip: %s\n", shot.error().c_str());
                return 4;
            }
            window->Present();
            std::printf("introclip: wrote %s\n", file.c_str());
        }
        // Stills end here, before any encoder or output file has been set up.
        return 0;
    }
    eng::SceneObject* ui = world.CreateObject("Title");
    ui->AddComponent<eng::RectTransform>();
    ui->AddComponent<eng::Canvas>()->sortingOrder = 10;
    auto* scaler = ui->AddComponent<eng::CanvasScaler>();
    scaler->referenceResolution = {640, 360};
    eng::SceneObject* band = world.CreateObject("Band", &ui->transform());
    auto* bandRect = band->AddComponent<eng::RectTransform>();
    bandRect->SetAnchors({0, 0.36f}, {1, 0.64f});
    bandRect->sizeDelta = {};
    // No colour is set here: the band and the text get theirs in the frame loop, where they fade
    // in together.
    auto* bandImage = band->AddComponent<eng::Image>();
    eng::SceneObject* title = world.CreateObject("Text", &ui->transform());
    title->AddComponent<eng::RectTransform>()->Stretch();
    auto* text = title->AddComponent<eng::Text>();
    text->text = "Trolleybus";
    text->fontSize = 64;
    text->fontStyle = eng::FontStyle::Bold;
    text->alignment = eng::TextAnchor::MiddleCenter;

    // Encoders.
    th_info ti;
    th_info_init(&ti);
    // Theora codes whole 16 x 16 blocks, so the frame is rounded up: 640 stays 640, and 360
    // becomes 375 & ~15 = 368. The pic_ fields tell the player to show only the real 640 x 360.
    ti.frame_width = (kWidth + 15) & ~15;
    ti.frame_height = (kHeight + 15) & ~15;
    ti.pic_width = kWidth;
    ti.pic_height = kHeight;
    ti.pic_x = ti.pic_y = 0;
    ti.fps_numerator = kFps;
    ti.fps_denominator = 1;
    ti.aspect_numerator = ti.aspect_denominator = 1;
    ti.colorspace = TH_CS_UNSPECIFIED;
    ti.pixel_fmt = TH_PF_420;
    // With no target bitrate the encoder holds this quality, on a scale of 0 to 63, and lets the
    // size vary.
    ti.quality = 40;
    ti.target_bitrate = 0;
    th_enc_ctx* enc = th_encode_alloc(&ti);
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, 1, kRate, 0.1f);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state video, audio;
    // The two serial numbers must differ, since they are how a player tells the pages of the
    // streams apart.
    ogg_stream_init(&video, 1);
    ogg_stream_init(&audio, 2);
    Muxer mux;
    mux.out.open(out, std::ios::binary);
    // Tests the encoder allocated above together with the file: th_encode_alloc returns null when
    // it refuses the settings.
    if (!enc || !mux.out) {
        std::fprintf(stderr, "introclip: cannot write %s\n", out.c_str());
        return 4;
    }
    th_comment tc;
    th_comment_init(&tc);
    ogg_packet op;
    bool first = true;
    while (th_encode_flushheader(enc, &tc, &op) > 0) {
        ogg_stream_packetin(&video, &op);
        // The first header packet must sit alone on its page, so it is flushed at once. The
        // remaining Theora headers wait in the stream.
        if (first) mux.Flush(video), first = false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    ogg_packet h1, h2, h3;
    vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
    ogg_stream_packetin(&audio, &h1);
    // Ogg wants the first page of every stream before any other page, so this one is written
    // before the rest of the video headers.
    mux.Flush(audio);
    ogg_stream_packetin(&audio, &h2);
    ogg_stream_packetin(&audio, &h3);
    // The remaining headers are flushed so that picture and sound data start on fresh pages, as
    // both formats require.
    mux.Flush(video);
    mux.Flush(audio);

    const std::vector<float> sound = Chord(seconds);
    const int frames = static_cast<int>(seconds * kFps);
    // The chroma planes have half the width and half the height, hence a quarter of the size: 640
    // * 368 = 235520 bytes of luma and 58880 for each of the others. The rounding to 16 keeps both
    // sides even.
    std::vector<unsigned char> yp(ti.frame_width * ti.frame_height), up(yp.size() / 4), vp(yp.size() / 4);
    size_t soundAt = 0;
    for (int f = 0; f < frames; ++f) {
        // The flight: along Lenina Ave from the west, rising, with the ring ahead.
        const float s = static_cast<float>(f) / static_cast<float>(frames);
        camObj->transform().SetPositionAndRotation(
            eng::Vector3{-250.0f + 1100.0f * s, 220.0f + 60.0f * s, -320.0f + 200.0f * s},
            eng::Quaternion::Euler(24.0f + 6.0f * s, 40.0f - 10.0f * s, 0));
        // Hidden until s = 0.15 and fully shown from s = 0.15 + 1/3, about 0.48. In a 4 s clip the
        // fade runs from 0.6 s to about 1.9 s.
        const float shown = std::min(1.0f, std::max(0.0f, (s - 0.15f) * 3.0f));
        text->color = eng::Color{1, 1, 1, shown};
        bandImage->color = eng::Color{0.05f, 0.07f, 0.12f, 0.55f * shown};
        window->PollEvents();
        world.Frame(1.0f / kFps);
        auto shot = eng::Screenshot::Read();
        window->Present();
        if (!shot) {
            std::fprintf(stderr, "introclip: nothing was drawn\n");
            return 4;
        }
        // RGB rows from the bottom -> Y'CbCr 4:2:0 rows from the top.
        const auto& px = shot->pixels32();
        const int sw = shot->width(), sh = shot->height();
        for (unsigned y = 0; y < ti.frame_height; ++y)
            for (unsigned x = 0; x < ti.frame_width; ++x) {
                // The encoder's frame is larger than the screenshot, so columns and rows past its
                // edge repeat the last one. For a shot 360 high, rows 360 to 367 copy row 359,
                // which also avoids a hard edge that would cost bits.
                const int sx = std::min<int>(static_cast<int>(x), sw - 1);
                const int sy = std::min<int>(static_cast<int>(y), sh - 1);
                const eng::Color32& c = px[static_cast<size_t>(sh - 1 - sy) * static_cast<size_t>(sw) + sx];
                yp[y * ti.frame_width + x] = Y(c);
                // Chroma comes from the top left pixel of each 2 x 2 block, without averaging.
                // Pixel x = 6, y = 4 writes entry 2 * 320 + 3 = 643.
                if ((x & 1) == 0 && (y & 1) == 0) {
                    const size_t i = (y / 2) * (ti.frame_width / 2) + x / 2;
                    // The three factors of each chroma formula add up to zero, so any grey gives
                    // exactly 128, and the results stay between 16 and 240.
                    up[i] = static_cast<unsigned char>(
                        std::lround(128 - 0.148 * c.r - 0.291 * c.g + 0.439 * c.b));
                    vp[i] = static_cast<unsigned char>(
                        std::lround(128 + 0.439 * c.r - 0.368 * c.g - 0.071 * c.b));
                }
            }
        th_ycbcr_buffer buf;
        buf[0] = {static_cast<int>(ti.frame_width), static_cast<int>(ti.frame_height),
                  static_cast<int>(ti.frame_width), yp.data()};
        buf[1] = {static_cast<int>(ti.frame_width / 2), static_cast<int>(ti.frame_height / 2),
                  static_cast<int>(ti.frame_width / 2), up.data()};
        buf[2] = {static_cast<int>(ti.frame_width / 2), static_cast<int>(ti.frame_height / 2),
                  static_cast<int>(ti.frame_width / 2), vp.data()};
        // The packet loop below passes true with the last picture, which marks the end of the
        // video stream.
        th_encode_ycbcr_in(enc, buf);
        while (th_encode_packetout(enc, f == frames - 1, &op) > 0) ogg_stream_packetin(&video, &op);
        mux.Pages(video);

        // The sound up to the end of this picture.
        const size_t until =
            std::min(sound.size(), static_cast<size_t>((f + 1) * static_cast<double>(kRate) / kFps));
        // Counting from the start keeps the half samples from adding up: until is 1837, then 3675,
        // then 5512. The test also prevents a write of 0 samples, which Vorbis takes as the end of
        // the sound.
        if (until > soundAt) {
            const int n = static_cast<int>(until - soundAt);
            float** in = vorbis_analysis_buffer(&vd, n);
            std::memcpy(in[0], sound.data() + soundAt, sizeof(float) * static_cast<size_t>(n));
            vorbis_analysis_wrote(&vd, n);
            soundAt = until;
        }
        // Zero samples announce the end of the stream. It has to come after the last real samples
        // and before the loop below, which then drains the final blocks.
        if (f == frames - 1) vorbis_analysis_wrote(&vd, 0);
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) ogg_stream_packetin(&audio, &op);
        }
        mux.Pages(audio);
    }
    mux.Flush(video);
    mux.Flush(audio);
    ogg_stream_clear(&video);
    ogg_stream_clear(&audio);
    // Taken down in the reverse of setup: the block before the coder state, and vorbis_info last,
    // because the others refer to it.
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    th_comment_clear(&tc);
    th_encode_free(enc);
    th_info_clear(&ti);
    std::printf("introclip: %d pictures of %dx%d at %d/s with sound, written to %s\n", frames, kWidth,
                kHeight, kFps, out.c_str());
    return 0;
}
