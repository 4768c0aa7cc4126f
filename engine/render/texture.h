#pragma once
// Textures. Pixels of a Texture2D stay on the CPU (readable headless); the GPU copy follows Apply().
// Row 0 is the bottom row (v = 0); PNG files, stored top row first, are flipped on decode and encode.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/math/math.h"

namespace eng {

struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    constexpr bool operator==(const Color32&) const = default;
    static Color32 From(Color c);
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

enum class TextureFormat { RGBA32, RGB24, Alpha8 };
enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp };

namespace gpu {
struct TextureHandles;
}

class Texture {
public:
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    std::string name;
    int width() const { return width_; }
    int height() const { return height_; }

    FilterMode filterMode() const { return filter_; }
    void SetFilterMode(FilterMode f);
    TextureWrapMode wrapMode() const { return wrap_; }
    void SetWrapMode(TextureWrapMode w);
    // 1 = off; up to 16. Quality settings can force a minimum on every texture.
    int anisoLevel() const { return aniso_; }
    void SetAnisoLevel(int level);

    gpu::TextureHandles* gpuHandles() const { return gpu_.get(); }
    std::uint64_t samplerVersion() const { return samplerVersion_; }

protected:
    Texture();
    int width_ = 0, height_ = 0;

private:
    FilterMode filter_ = FilterMode::Bilinear;
    TextureWrapMode wrap_ = TextureWrapMode::Repeat;
    int aniso_ = 1;
    std::uint64_t samplerVersion_ = 1;
    std::unique_ptr<gpu::TextureHandles> gpu_;
};

class Texture2D final : public Texture {
public:
    // Largest accepted side and encoded size: anything beyond is damage or an attack, not a livery.
    static constexpr int kMaxSize = 8192;
    static constexpr std::size_t kMaxEncodedBytes = 64u << 20;

    // A texture of the given size filled with opaque white (sizes are clamped to 1..kMaxSize).
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = true);

    // Decodes PNG bytes; a failure (also logged) for broken, unsupported or too large data.
    static Result<std::shared_ptr<Texture2D>> FromPNG(std::span<const std::uint8_t> bytes);
    static Result<std::shared_ptr<Texture2D>> FromPNGFile(const std::filesystem::path& file);
    // Replaces size and pixels with the decoded image and applies it. On failure logs the reason
    // and keeps the old pixels.
    Result<> LoadImage(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> EncodeToPNG() const;

    TextureFormat format() const { return format_; }
    bool mipChain() const { return mipChain_; }
    int mipmapCount() const;

    // Pixel access; coordinates outside the texture clamp to the edge.
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color c);
    Color32 GetPixel32(int x, int y) const;
    // Bilinear sample at normalised (u, v), clamped to the edge.
    Color GetPixelBilinear(float u, float v) const;
    // Row by row from the bottom, width * height entries; a list of another size is refused.
    std::vector<Color> GetPixels() const;
    bool SetPixels(const std::vector<Color>& pixels);
    std::vector<Color32> GetPixels32() const;
    bool SetPixels32(const std::vector<Color32>& pixels);
    // A block of blockWidth x blockHeight pixels (rows from the bottom) at (x, y); false when it
    // does not fit inside the texture.
    bool SetPixels32(int x, int y, int blockWidth, int blockHeight, const Color32* px);
    const std::vector<Color32>& pixels32() const { return pixels_; }
    // New size; the pixels become white. Needs Apply.
    void Reinitialize(int width, int height);

    // Sends the pixels to the GPU (at the next draw when no context is current).
    void Apply(bool updateMipmaps = true);
    std::uint64_t pixelVersion() const { return pixelVersion_; }

private:
    TextureFormat format_;
    bool mipChain_;
    std::vector<Color32> pixels_;
    std::uint64_t pixelVersion_ = 1;
};

// A GPU-only colour + depth target for cameras (mirrors, monitors). Created on first use.
class RenderTexture final : public Texture {
public:
    RenderTexture(int width, int height, int depthBits = 24);
    ~RenderTexture() override;

    int depth() const { return depthBits_; }
    // Changes the size; the GPU target is made again on next use.
    void SetSize(int width, int height);
    // Makes the GPU target now (false headless or on a GL failure).
    bool Create();
    bool IsCreated() const;
    void Release();

    // Reads the colour target back, rows from the bottom; empty when not created.
    std::vector<Color32> ReadPixels() const;
    // How often a camera rendered into this texture (headless too).
    long long renderCount() const { return renderCount_; }
    void NoteRendered() { ++renderCount_; }

private:
    int depthBits_;
    long long renderCount_ = 0;
};

}  // namespace eng
