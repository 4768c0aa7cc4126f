#pragma once
// TrueType fonts for the 2-D layer. Metrics come straight from the font file, so measuring text works
// headless; glyph images are rasterised into atlas pages only when text is drawn.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/math/math.h"
#include "engine/render/texture.h"

namespace eng {

// Decodes UTF-8; a malformed sequence gives U+FFFD and resynchronises on the next byte.
std::u32string DecodeUtf8(std::string_view utf8);

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // A failure (also logged) when the file is missing or not a TrueType font.
    static Result<std::shared_ptr<Font>> Load(const std::filesystem::path& file);
    static Result<std::shared_ptr<Font>> FromBytes(std::vector<std::uint8_t> bytes, std::string name);
    // DejaVu Sans (Latin, Cyrillic): "Fonts/DejaVuSans.ttf" in the content folder, else the system's.
    // nullptr when neither is there (logged once).
    static Font* Default();

    const std::string& name() const { return name_; }
    // Glyphs missing here are taken from the fallback (a CJK font, for instance).
    void SetFallback(std::shared_ptr<Font> f) { fallback_ = std::move(f); }
    bool HasGlyph(char32_t cp) const;

    // Metrics in pixels for a font `size` pixels to the em.
    float ascent(float size) const;
    float descent(float size) const;  // positive, below the baseline
    float lineHeight(float size) const;
    float Advance(char32_t cp, float size) const;
    float Kerning(char32_t a, char32_t b, float size) const;
    // Width of the widest line and height of all lines ("\n" breaks a line).
    Vector2 Measure(std::string_view utf8, float size) const;

    // A glyph image in an atlas page (rasterised on first request at this pixel size).
    struct Glyph {
        Texture2D* texture = nullptr;  // the atlas page; none: nothing to draw (a space)
        Rect uv;                       // in the page, normalised
        Vector2 offset;                // from the pen on the baseline to the image's bottom left, in pixels
        Vector2 size;                  // image size in pixels
        float advance = 0;
    };
    const Glyph& GetGlyph(char32_t cp, int pixelSize);
    Texture2D* page(int i) const {
        return i >= 0 && i < static_cast<int>(pages_.size()) ? pages_[i].get() : nullptr;
    }
    int pageCount() const { return static_cast<int>(pages_.size()); }

private:
    Font() = default;
    struct Impl;
    const Font* Owner(char32_t cp) const;  // this font or the fallback that has the glyph
    bool AddToAtlas(int w, int h, const std::uint8_t* alpha, int& page, int& x, int& y);
    static constexpr int kPageSize = 1024;

    std::string name_;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<Font> fallback_;
    std::map<std::uint64_t, Glyph> glyphs_;
    std::vector<std::unique_ptr<Texture2D>> pages_;
    int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
};

}  // namespace eng
