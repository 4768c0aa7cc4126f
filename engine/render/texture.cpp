/*
 * Keeps textures as CPU pixel arrays, bottom row first, beside handles for their GPU copies, and
 * converts them from and to PNG through libpng. Setters make no GPU calls: they change CPU state,
 * and version counters mark when sampler settings or pixels have changed. Pixel edits therefore
 * need Apply afterwards. The PNG loaders share one decoder that checks declared sizes before
 * allocating the picture. Render textures hold only a size and settings here and pass the rest to
 * the gpu functions.
 */
#include "engine/render/texture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/core/file_io.h"
#include "engine/core/log.h"
#include "engine/render/gl_device.h"

namespace eng {

Color32 Color32::From(Color c) {
    // Clamps before scaling, so 2.0 becomes 255 instead of wrapping in the byte, and rounds to
    // nearest: 0.5 gives 127.5, stored as 128.
    auto q = [](float v) { return static_cast<std::uint8_t>(std::lround(mathf::Clamp01(v) * 255.0f)); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

// ---------------------------------------------------------------- Texture

Texture::Texture() : gpu_(std::make_unique<gpu::TextureHandles>()) {}
Texture::~Texture() {
    gpu::Release(*gpu_);
}

void Texture::SetFilterMode(FilterMode f) {
    filter_ = f;
    // A changed count lets a sampler set up earlier be recognised as out of date.
    ++samplerVersion_;
}
void Texture::SetWrapMode(TextureWrapMode w) {
    wrap_ = w;
    ++samplerVersion_;
}
void Texture::SetAnisoLevel(int level) {
    aniso_ = std::clamp(level, 1, 16);
    ++samplerVersion_;
}

// ---------------------------------------------------------------- Texture2D

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : format_(format), mipChain_(mipChain) {
    Reinitialize(width, height);
}

// Discards the old picture and fills the new one with white. The size is at least 1 x 1, which the
// edge clamping in GetPixel32 depends on.
void Texture2D::Reinitialize(int width, int height) {
    width_ = std::clamp(width, 1, kMaxSize);
    height_ = std::clamp(height, 1, kMaxSize);
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), Color32{255, 255, 255, 255});
    ++pixelVersion_;
}

int Texture2D::mipmapCount() const {
    if (!mipChain_) return 1;
    // Counts halvings of the longer side down to 1: 256 x 64 has 9 levels. Odd sizes round down,
    // so 5 goes 5, 2, 1 and has 3.
    int n = 1, s = std::max(width_, height_);
    while (s > 1) {
        s /= 2;
        ++n;
    }
    return n;
}

Color32 Texture2D::GetPixel32(int x, int y) const {
    // Reads outside the picture give the nearest edge pixel; GetPixelBilinear relies on this for
    // its neighbours.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

Color Texture2D::GetPixel(int x, int y) const {
    return GetPixel32(x, y).ToColor();
}

void Texture2D::SetPixel(int x, int y, Color c) {
    // Unlike reads, writes outside are dropped, so a shape drawn over the border does not smear
    // along the edge.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = Color32::From(c);
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    // Clamping does not remove a NaN, and converting one to int is undefined, so such coordinates
    // take the bottom-left pixel.
    if (!std::isfinite(u) || !std::isfinite(v)) return GetPixel(0, 0);
    // Texel centres sit at half-texel offsets.
    float fx = mathf::Clamp01(u) * static_cast<float>(width_) - 0.5f;
    // Along a side of 4 texels, 0.5 gives 1.5, an even mix of texels 1 and 2. At 0 it gives -0.5:
    // the neighbours are -1 and 0, and both read texel 0.
    float fy = mathf::Clamp01(v) * static_cast<float>(height_) - 0.5f;
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    Color a = Color::Lerp(GetPixel(x0, y0), GetPixel(x0 + 1, y0), tx);
    Color b = Color::Lerp(GetPixel(x0, y0 + 1), GetPixel(x0 + 1, y0 + 1), tx);
    return Color::Lerp(a, b, ty);
}

std::vector<Color> Texture2D::GetPixels() const {
    std::vector<Color> out;
    out.reserve(pixels_.size());
    for (const Color32& p : pixels_) out.push_back(p.ToColor());
    return out;
}

bool Texture2D::SetPixels(const std::vector<Color>& px) {
    // The count must match exactly; otherwise the picture stays as it was.
    if (px.size() != pixels_.size()) {
        Log::Error("SetPixels: " + std::to_string(px.size()) + " pixels given for a texture of " +
                   std::to_string(pixels_.size()));
        return false;
    }
    for (size_t i = 0; i < px.size(); ++i) pixels_[i] = Color32::From(px[i]);
    return true;
}

std::vector<Color32> Texture2D::GetPixels32() const {
    return pixels_;
}

bool Texture2D::SetPixels32(const std::vector<Color32>& px) {
    if (px.size() != pixels_.size()) {
        Log::Error("SetPixels32: " + std::to_string(px.size()) + " pixels given for a texture of " +
                   std::to_string(pixels_.size()));
        return false;
    }
    pixels_ = px;
    return true;
}

// Copies a tightly packed block of bw x bh pixels with its bottom-left corner at (x, y). A block
// that sticks out is refused whole, not cut. In a texture 8 wide, row 1 of a block at (3, 2)
// starts at index 3 * 8 + 3 = 27.
bool Texture2D::SetPixels32(int x, int y, int bw, int bh, const Color32* px) {
    if (!px || x < 0 || y < 0 || bw < 0 || bh < 0 || x + bw > width_ || y + bh > height_) return false;
    for (int row = 0; row < bh; ++row)
        std::copy(px + static_cast<size_t>(row) * static_cast<size_t>(bw),
                  px + static_cast<size_t>(row + 1) * static_cast<size_t>(bw),
                  pixels_.begin() +
                      static_cast<std::ptrdiff_t>(static_cast<size_t>(y + row) * static_cast<size_t>(width_) +
                                                  static_cast<size_t>(x)));
    return true;
}

// The argument is ignored: raising the version is all that happens, which marks the pixels as
// changed.
void Texture2D::Apply(bool /*updateMipmaps*/) {
    ++pixelVersion_;
}

namespace {

// Checks run from cheap to costly: signature, file size, header, then the decoding itself. The
// outputs w, h and out are written only on success, so callers can keep their old picture when
// this fails.
bool DecodePNG(std::span<const std::uint8_t> bytes, int& w, int& h, std::vector<Color32>& out,
               std::string& error) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    if (bytes.size() > Texture2D::kMaxEncodedBytes) {
        error = "PNG of " + std::to_string(bytes.size()) + " bytes is larger than the " +
                std::to_string(Texture2D::kMaxEncodedBytes) + " accepted";
        return false;
    }
    // The size is checked from the header before libpng allocates anything for the image.
    if (bytes.size() >= 29 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
        // PNG numbers are big-endian. The width is at byte 16, after the 8-byte signature and the
        // chunk's 4-byte length and 4-byte type. Each byte is widened before shifting, so a high
        // first byte cannot run into an int's sign bit.
        auto be32 = [&](size_t at) {
            return static_cast<std::uint32_t>(bytes[at]) << 24 |
                   static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
                   static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
        };
        std::uint32_t hw = be32(16), hh = be32(20);
        if (hw > static_cast<std::uint32_t>(Texture2D::kMaxSize) ||
            hh > static_cast<std::uint32_t>(Texture2D::kMaxSize)) {
            error = "PNG of " + std::to_string(hw) + " x " + std::to_string(hh) +
                    " pixels is larger than the " + std::to_string(Texture2D::kMaxSize) + " x " +
                    std::to_string(Texture2D::kMaxSize) + " accepted";
            return false;
        }
        // Deflate packs at most 1032 bytes into one, so a file smaller than its rows' bytes over
        // that cannot hold the picture it declares: refused before anything that size is allocated.
        const std::uint8_t depth = bytes[24], colour = bytes[25];
        // Colour type 2 is RGB, 4 grey with alpha and 6 RGBA; grey and palette pictures have one
        // channel.
        const std::uint64_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
        // Each row has a filter byte in front and its bits rounded up to whole bytes: 10 pixels of
        // 1 bit take 1 + 2 = 3. An 8-bit RGBA picture of 1000 x 1000 unpacks to 4,001,000 bytes,
        // so a file under 3,877 bytes is refused. The sums are 64-bit so that large sizes do not
        // overflow.
        const std::uint64_t rowBytes = 1 + (static_cast<std::uint64_t>(hw) * channels * depth + 7) / 8;
        const std::uint64_t rawBytes = rowBytes * hh;
        constexpr std::uint64_t kMaxDeflateRatio = 1032;
        if (static_cast<std::uint64_t>(bytes.size()) * kMaxDeflateRatio < rawBytes) {
            error = "broken PNG: " + std::to_string(bytes.size()) + " bytes cannot hold the " +
                    std::to_string(hw) + " x " + std::to_string(hh) + " pixels it declares";
            return false;
        }
    }
    png_image img;
    // libpng requires the structure zeroed and its version set before the first call.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
        error = std::string("broken PNG: ") + img.message;
        png_image_free(&img);
        return false;
    }
    // Repeats the limit on the size libpng itself read, since the earlier check is skipped when
    // the header is not where it was looked for. It also refuses empty sides, and the buffer below
    // is sized from these values.
    if (img.width == 0 || img.height == 0 || img.width > static_cast<png_uint_32>(Texture2D::kMaxSize) ||
        img.height > static_cast<png_uint_32>(Texture2D::kMaxSize)) {
        error = "PNG of " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                " pixels is larger than the " + std::to_string(Texture2D::kMaxSize) + " x " +
                std::to_string(Texture2D::kMaxSize) + " accepted";
        png_image_free(&img);
        return false;
    }
    // libpng converts whatever the file holds to 8-bit RGBA, so palette, grey and 16-bit pictures
    // need no cases of their own.
    img.format = PNG_FORMAT_RGBA;
    std::vector<Color32> px(static_cast<size_t>(img.width) * img.height);
    // A negative stride stores the bottom row first, as textures keep them.
    auto stride = -static_cast<png_int_32>(img.width * 4);
    if (!png_image_finish_read(&img, nullptr, px.data(), stride, nullptr)) {
        error = std::string("broken PNG: ") + img.message;
        png_image_free(&img);
        return false;
    }
    w = static_cast<int>(img.width);
    h = static_cast<int>(img.height);
    out = std::move(px);
    return true;
}

}  // namespace

Result<std::shared_ptr<Texture2D>> Texture2D::FromPNG(std::span<const std::uint8_t> bytes) {
    int w = 0, h = 0;
    std::vector<Color32> px;
    std::string why;
    if (!DecodePNG(bytes, w, h, px, why)) {
        Log::Error("texture not decoded: " + why);
        return Result<std::shared_ptr<Texture2D>>::Fail(why);
    }
    auto t = std::make_shared<Texture2D>(w, h);
    // The decoder has kept both sides within kMaxSize, so the constructor did not clamp them and
    // the pixel count matches the size.
    t->pixels_ = std::move(px);
    t->Apply();
    return t;
}

Result<std::shared_ptr<Texture2D>> Texture2D::FromPNGFile(const std::filesystem::path& file) {
    Result<std::string> bytes = io::ReadFileBytes(file, kMaxEncodedBytes);
    if (!bytes) {
        Log::Error("texture not decoded: " + bytes.error());
        return FailWith<std::shared_ptr<Texture2D>>(bytes, "");
    }
    const std::string& b = bytes.value();
    auto t = FromPNG({reinterpret_cast<const std::uint8_t*>(b.data()), b.size()});
    // The name is the file name without folder or extension: "maps/brick.png" gives "brick". A
    // decoding failure has already been logged by FromPNG.
    if (t) t.value()->name = file.stem().string();
    return t;
}

// Replaces the picture inside the existing object, so holders of this texture see the new one.
// Decoding goes into locals first; on failure the old size and pixels remain.
Result<> Texture2D::LoadImage(std::span<const std::uint8_t> bytes) {
    int w = 0, h = 0;
    std::vector<Color32> px;
    std::string why;
    if (!DecodePNG(bytes, w, h, px, why)) {
        Log::Error("texture \"" + name + "\" not loaded: " + why);
        return Result<>::Fail(why);
    }
    width_ = w;
    height_ = h;
    pixels_ = std::move(px);
    Apply();
    return Result<>::Ok();
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(width_);
    img.height = static_cast<png_uint_32>(height_);
    img.format = PNG_FORMAT_RGBA;
    // As in decoding, a negative stride flips the rows, because PNG stores the top row first.
    auto stride = -static_cast<png_int_32>(width_ * 4);
    png_alloc_size_t size = 0;
    // With no buffer given, this call only works out the size needed; the second call writes the
    // bytes into a buffer of that size.
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, pixels_.data(), stride, nullptr)) {
        Log::Error(std::string("PNG not encoded: ") + img.message);
        return {};
    }
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, pixels_.data(), stride, nullptr)) {
        Log::Error(std::string("PNG not encoded: ") + img.message);
        return {};
    }
    // The second call sets size to the bytes really written, so any unused tail is cut off.
    out.resize(size);
    return out;
}

// ---------------------------------------------------------------- RenderTexture

RenderTexture::RenderTexture(int width, int height, int depthBits) : depthBits_(depthBits) {
    SetSize(width, height);
    // Clamping keeps samples at the border from blending in the opposite side of the picture.
    SetWrapMode(TextureWrapMode::Clamp);
}

RenderTexture::~RenderTexture() = default;

// Only records the wanted size, clamped as for Texture2D; no GPU call is made here.
void RenderTexture::SetSize(int width, int height) {
    width_ = std::clamp(width, 1, Texture2D::kMaxSize);
    height_ = std::clamp(height, 1, Texture2D::kMaxSize);
}

bool RenderTexture::Create() {
    return gpu::EnsureRenderTarget(*this);
}
bool RenderTexture::IsCreated() const {
    return gpu::IsRenderTargetLive(*this);
}
void RenderTexture::Release() {
    // The object keeps its size and settings. The base destructor passes the same handles to
    // gpu::Release again, so that function has to accept handles already released.
    gpu::Release(*gpuHandles());
}
std::vector<Color32> RenderTexture::ReadPixels() const {
    return gpu::ReadRenderTarget(*this);
}

}  // namespace eng
