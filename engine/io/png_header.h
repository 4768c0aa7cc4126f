#pragma once
// The size a PNG file claims in its header, read without decoding anything, so that a picture too
// large to be safe is refused before a decoder allocates memory for it.
#include <cstdint>
#include <string_view>

#include "engine/io/result.h"

namespace eng::io {

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Fails for bytes that do not start with the PNG signature and an image header chunk.
Result<PngSize> ReadPngSize(std::string_view bytes);

}  // namespace eng::io
