/*
 * Lays out lines of text and blends their glyphs into a pixel buffer on the CPU, then wraps the
 * buffer in a texture. A first pass settles each line's size and the block's height; a second
 * walks down from the block's top, placing glyphs with a pen. Both passes use the same sizes,
 * which keeps the block centred.
 */
#include "engine/render/text_image.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// Weights the colours by glyph coverage in whole numbers: white over black at alpha 128 gives 128.
// The larger alpha is kept, so text also shows on a transparent background.
Color32 Over(Color32 dst, Color32 src, int alpha) {
    auto mix = [&](int d, int s) { return static_cast<std::uint8_t>((s * alpha + d * (255 - alpha)) / 255); };
    return {mix(dst.r, src.r), mix(dst.g, src.g), mix(dst.b, src.b),
            std::max(dst.a, static_cast<std::uint8_t>(alpha))};
}

}  // namespace

std::shared_ptr<Texture2D> DrawTextImage(Font& font, int width, int height, Color32 background,
                                         const std::vector<TextImageLine>& lines) {
    width = std::clamp(width, 1, 1024);
    height = std::clamp(height, 1, 1024);
    // Exact in a float: at most 1024.
    const float widthF = static_cast<float>(width), heightF = static_cast<float>(height);
    std::vector<Color32> px(static_cast<size_t>(width) * height, background);
    // Sizes that fit the width, and the block's height for centring it.
    std::vector<float> sizes;
    float total = 0;
    for (const TextImageLine& l : lines) {
        float size = std::max(4.0f, l.size);
        const float w = font.Measure(l.text, size).x;
        const float room = widthF * 0.92f;
        // Text width scales with size, so one step is enough: in a picture 200 wide the room is
        // 184, and a line measuring 368 at size 32 is drawn at 16. The size never goes below 4.
        if (w > room) size = std::max(4.0f, size * room / w);
        sizes.push_back(size);
        total += font.lineHeight(size);
    }
    // With height 128 and two lines of 40, top starts at 104, leaving 24 rows free above and
    // below.
    float top = (heightF + total) / 2;  // rows go up from the bottom
    for (size_t i = 0; i < lines.size(); ++i) {
        const float size = sizes[i];
        // Glyphs are fetched at a whole pixel size, while the layout keeps the exact one: 23.6
        // fetches 24.
        const int pixelSize = static_cast<int>(std::lround(size));
        const float lineH = font.lineHeight(size);
        // The glyphs' full height centred in the line's band.
        const float asc = font.ascent(size), desc = font.descent(size);
        // With a line height of 40, ascent 30 and descent 8, the spare 2 is split and the baseline
        // lies 31 below top.
        const float baseline = top - asc - (lineH - asc - desc) / 2;
        float pen = (widthF - font.Measure(lines[i].text, size).x) / 2;
        char32_t prev = 0;
        for (char32_t cp : DecodeUtf8(lines[i].text)) {
            if (prev) pen += font.Kerning(prev, cp, size);
            const Font::Glyph& g = font.GetGlyph(cp, pixelSize);
            // A glyph without a texture draws nothing but still moves the pen on.
            if (g.texture) {
                // Turns the texture coordinate back into a texel: 0.25 of a texture 512 wide is
                // 128. Rounding keeps a small float error from picking the neighbouring texel.
                const int gx0 =
                    static_cast<int>(std::lround(g.uv.x * static_cast<float>(g.texture->width())));
                const int gy0 =
                    static_cast<int>(std::lround(g.uv.y * static_cast<float>(g.texture->height())));
                const int gw = static_cast<int>(std::lround(g.size.x)),
                          gh = static_cast<int>(std::lround(g.size.y));
                const int ox = static_cast<int>(std::lround(pen + g.offset.x));
                const int oy = static_cast<int>(std::lround(baseline + g.offset.y));
                for (int y = 0; y < gh; ++y)
                    for (int x = 0; x < gw; ++x) {
                        const int tx = ox + x, ty = oy + y;
                        // Cuts glyphs at the picture's edge pixel by pixel; without it the index
                        // below would leave the buffer or wrap into another row.
                        if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
                        const int a = g.texture->GetPixel32(gx0 + x, gy0 + y).a;
                        if (a == 0) continue;
                        Color32& d = px[static_cast<size_t>(ty) * width + tx];
                        d = Over(d, lines[i].color, a);
                    }
            }
            pen += g.advance;
            prev = cp;
        }
        top -= lineH;
    }
    auto tex = std::make_shared<Texture2D>(width, height, TextureFormat::RGBA32, true);
    tex->SetWrapMode(TextureWrapMode::Clamp);
    tex->SetPixels32(px);
    tex->Apply();
    return tex;
}

}  // namespace eng
