#pragma once
// Reading an Ogg Theora clip: its pictures one by one as RGBA (rows from the bottom, as textures
// keep them) and its Vorbis sound track, if any, as a sound clip (decoded by the sound's own Ogg
// reader, which skips the picture stream). A clip is outside input: a damaged or truncated file ends
// the clip early or fails to open, with the reason, and never crashes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/result.h"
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

    // Reads the headers (and the whole sound track); a failure names the file and says why.
    Result<> Open(const std::filesystem::path& file);
    int width() const;  // the picture's visible size
    int height() const;
    double framesPerSecond() const;
    // Decodes the next picture into `rgba` (width x height, rows from the bottom); false at the end.
    bool NextFrame(std::vector<Color32>& rgba);

    // The sound track; nullptr when the clip has none or it cannot be decoded (logged).
    const std::shared_ptr<AudioClip>& sound() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace eng
