// A PNG picture (liveries, textures) decoded into a texture.
#include <span>

#include "engine/render/texture.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Scratch();  // quiet log
    auto texture = eng::Texture2D::FromPNG(std::span<const std::uint8_t>(data, size));
    if (texture && (texture.value()->width() < 1 || texture.value()->height() < 1)) abort();
    return 0;
}
