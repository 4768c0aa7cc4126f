/*
 * Loads TrueType fonts through stb_truetype, measures UTF-8 text in pixels and keeps rasterised
 * glyph images in atlas textures. Loading ends in FromBytes, which keeps the file's bytes next to
 * the parsed info because stb reads its tables from them on later calls. Measuring runs from
 * DecodeUtf8 through Advance and Kerning and touches no texture. Drawing goes through GetGlyph,
 * which caches by code point and pixel size and packs new images with AddToAtlas. Owner picks the
 * font in the fallback chain that serves a character, so its metrics and image come from the same
 * face.
 */
#include "engine/render/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/core/content.h"
#include "engine/core/file_io.h"
#include "engine/core/log.h"

#ifndef TROLLEYSIM_SYSTEM_FONT_DIR
#define TROLLEYSIM_SYSTEM_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace eng {

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The leading bits give the length: 110 means two bytes, 1110 three, 11110 four. A stray
        // continuation byte gives 0. For C3 A9 the length is 2, cp starts as 3 and becomes (3 <<
        // 6) | 0x29 = 0xE9.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not characters.
        static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // Only one byte is skipped, so C0 AF gives two replacement characters: 0x2F is below
            // kMin[2], then AF cannot start a sequence.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

// `info` points into `data`, so the bytes must stay unchanged for as long as the font lives. The
// three metrics are in font units; Scale turns them into pixels.
struct Font::Impl {
    std::vector<std::uint8_t> data;
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;
    float Scale(float size) const { return stbtt_ScaleForMappingEmToPixels(&info, size); }
};

// Defined here because the unique_ptr can delete Impl only where that type is complete.
Font::~Font() = default;

Result<std::shared_ptr<Font>> Font::FromBytes(std::vector<std::uint8_t> bytes, std::string name) {
    auto fail = [&](const std::string& why) {
        Log::Error("font \"" + name + "\" not loaded: " + why);
        return Result<std::shared_ptr<Font>>::Fail(why);
    };
    if (bytes.size() < 12) return fail("file too short");
    auto impl = std::make_unique<Impl>();
    // The bytes move to their final place before stb sees them, since stbtt_InitFont keeps the
    // pointer it is given.
    impl->data = std::move(bytes);
    int offset = stbtt_GetFontOffsetForIndex(impl->data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&impl->info, impl->data.data(), offset))
        return fail("not a TrueType font");
    stbtt_GetFontVMetrics(&impl->info, &impl->ascent, &impl->descent, &impl->lineGap);
    // The constructor is private, so make_shared could not call it.
    std::shared_ptr<Font> f(new Font());
    f->name_ = std::move(name);
    f->impl_ = std::move(impl);
    return f;
}

Result<std::shared_ptr<Font>> Font::Load(const std::filesystem::path& file) {
    Result<std::string> bytes = io::ReadFileBytes(file, 64u << 20);
    if (!bytes) {
        Log::Error("font not loaded: " + bytes.error());
        return FailWith<std::shared_ptr<Font>>(bytes, "");
    }
    const std::string& b = bytes.value();
    return FromBytes(std::vector<std::uint8_t>(b.begin(), b.end()), file.stem().string());
}

Font* Font::Default() {
    // Runs once, on the first call, and keeps its outcome: after a failure later calls return
    // nullptr without trying again. The static owns the font; callers must not delete it.
    static std::shared_ptr<Font> font = [] {
        std::shared_ptr<Font> f;
        try {
            if (Content::Exists("Fonts/DejaVuSans.ttf")) {
                std::string b = Content::ReadFile("Fonts/DejaVuSans.ttf");
                f = FromBytes(std::vector<std::uint8_t>(b.begin(), b.end()), "DejaVuSans").value_or(nullptr);
            }
        } catch (const std::exception& e) {
            Log::Warning(std::string("shipped font not read: ") + e.what());
        }
        if (!f)
            f = Load(std::filesystem::path(TROLLEYSIM_SYSTEM_FONT_DIR) / "DejaVuSans.ttf").value_or(nullptr);
        if (!f) Log::Error("no default font: text is not drawn and measures as empty");
        return f;
    }();
    return font.get();
}

bool Font::HasGlyph(char32_t cp) const {
    // Glyph index 0 is the font's "missing character" glyph.
    return stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(cp)) != 0;
}

// Asks the fallback chain recursively. When no font has the glyph the answer is this font, whose
// missing-character glyph is then used. The chain must not lead back to this font.
const Font* Font::Owner(char32_t cp) const {
    if (HasGlyph(cp) || !fallback_) return this;
    const Font* f = fallback_->Owner(cp);
    return f->HasGlyph(cp) ? f : this;
}

float Font::ascent(float size) const {
    return static_cast<float>(impl_->ascent) * impl_->Scale(size);
}
float Font::descent(float size) const {
    // TrueType stores the descent as a negative number; the sign is turned here.
    return -static_cast<float>(impl_->descent) * impl_->Scale(size);
}
float Font::lineHeight(float size) const {
    // Subtracting the negative descent adds it. With 2048 units to the em, ascent 1900, descent
    // -480 and no gap, size 16 gives 2380 / 128 = 18.6 pixels.
    return static_cast<float>(impl_->ascent - impl_->descent + impl_->lineGap) * impl_->Scale(size);
}

float Font::Advance(char32_t cp, float size) const {
    const Font* f = Owner(cp);
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&f->impl_->info, static_cast<int>(cp), &adv, &lsb);
    // The scale is the owner's, because fonts differ in units per em.
    return static_cast<float>(adv) * f->impl_->Scale(size);
}

float Font::Kerning(char32_t a, char32_t b, float size) const {
    const Font* f = Owner(a);
    // A kerning table knows only pairs of its own font's glyphs.
    if (f != Owner(b)) return 0;
    int k = stbtt_GetCodepointKernAdvance(&f->impl_->info, static_cast<int>(a), static_cast<int>(b));
    return static_cast<float>(k) * f->impl_->Scale(size);
}

Vector2 Font::Measure(std::string_view utf8, float size) const {
    // Written this way round so that a NaN size is refused too.
    if (!(size > 0)) return {};
    std::u32string text = DecodeUtf8(utf8);
    float widest = 0, line = 0;
    // Empty text still measures one line high, and a trailing line break adds a line.
    int lines = 1;
    char32_t prev = 0;
    for (char32_t c : text) {
        if (c == U'\n') {
            widest = std::max(widest, line);
            line = 0;
            prev = 0;
            ++lines;
            continue;
        }
        if (prev) line += Kerning(prev, c, size);
        line += Advance(c, size);
        prev = c;
    }
    widest = std::max(widest, line);
    return {widest, lineHeight(size) * static_cast<float>(lines)};
}

// Packs images left to right on shelves as tall as their tallest image. On a new page, a 10x12
// image lands at (1, 1) and an 8x20 one at (13, 1); the next shelf then starts at y = 22. Space is
// not reclaimed.
bool Font::AddToAtlas(int w, int h, const std::uint8_t* alpha, int& page, int& x, int& y) {
    const int pad = 1;
    if (w + 2 * pad > kPageSize || h + 2 * pad > kPageSize) return false;
    auto newPage = [&] {
        auto t = std::make_unique<Texture2D>(kPageSize, kPageSize, TextureFormat::RGBA32, false);
        t->name = name_ + " glyphs " + std::to_string(pages_.size());
        t->SetWrapMode(TextureWrapMode::Clamp);
        // White with zero alpha, so filtering at a glyph's edge blends coverage and not a darker
        // colour.
        t->SetPixels32(
            std::vector<Color32>(static_cast<size_t>(kPageSize) * kPageSize, Color32{255, 255, 255, 0}));
        pages_.push_back(std::move(t));
        shelfX_ = shelfY_ = shelfH_ = 0;
    };
    if (pages_.empty()) newPage();
    if (shelfX_ + w + 2 * pad > kPageSize) {  // next shelf
        shelfY_ += shelfH_;
        shelfX_ = 0;
        shelfH_ = 0;
    }
    // The size check at the top guarantees that the image fits the new page.
    if (shelfY_ + h + 2 * pad > kPageSize) newPage();
    page = static_cast<int>(pages_.size()) - 1;
    x = shelfX_ + pad;
    y = shelfY_ + pad;
    shelfX_ += w + 2 * pad;
    shelfH_ = std::max(shelfH_, h + 2 * pad);
    // Rasters come top row first; texture rows go up from the bottom.
    std::vector<Color32> block(static_cast<size_t>(w) * static_cast<size_t>(h), Color32{255, 255, 255, 0});
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            block[static_cast<size_t>(h - 1 - row) * static_cast<size_t>(w) + static_cast<size_t>(col)].a =
                alpha[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)];
    Texture2D& t = *pages_[static_cast<size_t>(page)];
    t.SetPixels32(x, y, w, h, block.data());
    t.Apply(false);
    return true;
}

const Font::Glyph& Font::GetGlyph(char32_t cp, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, 4095);
    // The clamp keeps the size within the low 16 bits, so keys cannot collide: 'A' at 32 pixels is
    // 0x410020.
    std::uint64_t key = (static_cast<std::uint64_t>(cp) << 16) | static_cast<std::uint64_t>(pixelSize);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Font* owner = const_cast<Font*>(Owner(cp));
    // The copy points into the owner's atlas page, so that font must outlive its use. References
    // into the map stay valid as glyphs are added.
    if (owner != this) return glyphs_[key] = owner->GetGlyph(cp, pixelSize);

    Glyph g;
    float scale = impl_->Scale(static_cast<float>(pixelSize));
    g.advance = Advance(cp, static_cast<float>(pixelSize));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&impl_->info, static_cast<int>(cp), scale, scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
        std::vector<std::uint8_t> bmp(static_cast<size_t>(w) * static_cast<size_t>(h));
        stbtt_MakeCodepointBitmap(&impl_->info, bmp.data(), w, h, w, scale, scale, static_cast<int>(cp));
        int page = 0, ax = 0, ay = 0;
        if (AddToAtlas(w, h, bmp.data(), page, ax, ay)) {
            g.texture = pages_[static_cast<size_t>(page)].get();
            g.uv = {static_cast<float>(ax) / kPageSize, static_cast<float>(ay) / kPageSize,
                    static_cast<float>(w) / kPageSize, static_cast<float>(h) / kPageSize};
            // stb's y runs downwards from the baseline, hence the sign: a box from y0 = -9 to y1 =
            // 3 starts 3 pixels below the baseline and is 12 high.
            g.offset = {static_cast<float>(x0), static_cast<float>(-y1)};
            g.size = {static_cast<float>(w), static_cast<float>(h)};
        }
    }
    return glyphs_[key] = g;
}

}  // namespace eng
