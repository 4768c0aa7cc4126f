#pragma once
// Reading an Ogg Theora clip: its pictures one by one as RGBA (rows from the bottom, as textures
// keep them) and its Vorbis sound track, if any, as 16-bit PCM. A clip is outside input: a damaged or
// truncated file ends the clip early or fails to open, with the reason, and never crashes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/texture.h"

namespace eng {

class OggTheoraReader {
public:
    // Pictures larger than this a side are refused (a hostile header must not make us allocate).
    static constexpr int kMaxSide = 4096;

    OggTheoraReader();
    ~OggTheoraReader();
    OggTheoraReader(const OggTheoraReader&) = delete;
    OggTheoraReader& operator=(const OggTheoraReader&) = delete;

    // Reads the headers (and the whole sound track); false with the reason.
    bool Open(const std::filesystem::path& file, std::string* error = nullptr);
    int width() const;  // the picture's visible size
    int height() const;
    double framesPerSecond() const;
    // Decodes the next picture into `rgba` (width x height, rows from the bottom); false at the end.
    bool NextFrame(std::vector<Color32>& rgba);

    // The sound track, interleaved 16-bit samples; empty when the clip has none.
    const std::vector<std::int16_t>& sound() const;
    int soundChannels() const;
    int soundRate() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// 16-bit PCM as the bytes of a WAV file (for AudioClip::FromBytes).
std::string PcmToWav(const std::vector<std::int16_t>& samples, int channels, int rate);

}  // namespace eng
