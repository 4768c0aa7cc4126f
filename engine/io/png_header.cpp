/*
 * Takes a picture's width and height from their fixed place in the first chunk, after checking
 * signature and chunk type.
 */
#include "engine/io/png_header.h"

#include <cstring>

namespace eng::io {

Result<PngSize> ReadPngSize(std::string_view bytes) {
    static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
        return Result<PngSize>::Fail("not a PNG file");
    }
    // The header chunk must come first: 4 bytes length, "IHDR", width and height big-endian.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") {
        return Result<PngSize>::Fail("PNG file without an image header");
    }
    auto be32 = [&](std::size_t at) {
        auto b = [&](std::size_t i) {
            // Plain char may be signed; 0x89 would then widen with ones in the upper bits.
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
        };
        return b(at) << 24 | b(at + 1) << 16 | b(at + 2) << 8 | b(at + 3);
    };
    // 8 signature bytes, 4 of length and 4 of type precede the width.
    return Result<PngSize>::Ok({be32(16), be32(20)});
}

}  // namespace eng::io
