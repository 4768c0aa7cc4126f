/*
 * Paints into a row-major pixel array by overwriting, with no blending, so later calls cover
 * earlier ones and a colour's alpha is stored as given. Rectangles go through Fill, which trims
 * its loops to the clip once, while ellipses and text go pixel by pixel through Put, which tests
 * the clip each time. Both rely on SetClip keeping the clip inside the image, since that is their
 * only bounds check. Text is built from a small bitmap font and scaled by whole numbers.
 */
#include "tools/vehiclegen/image.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vehiclegen {

namespace {

// Rounds to nearest and then clamps, so 0.5 gives 128 and an overbright 1.2 gives 255 instead of
// wrapping round.
std::uint8_t Byte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

// Rows run from top to bottom, and '#' marks an inked cell. Text reads exactly 7 rows of 5
// characters, so a new glyph must fill them all.
struct Glyph {
    char c;
    const char* rows[7];
};

// 5 x 7 block capitals and the few signs the labels use.
constexpr Glyph kFont[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'<', {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."}},
    {'>', {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
};

// Lower case is folded to capitals, except 'x', which has its own smaller glyph. The cast to
// unsigned char matters because toupper is undefined for negative char values. A null result tells
// Text to draw the box.
const Glyph* Find(char c) {
    if (c != 'x') c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kFont)
        if (g.c == c) return &g;
    return nullptr;
}

}  // namespace

Rgba8 ToRgba(const Rgb& c) {
    return {Byte(c.r), Byte(c.g), Byte(c.b), 255};
}

// Up to 1, k scales towards black; above 1 it moves the channel towards white by k - 1, reaching
// white at 2. A channel of 100 becomes 50 at k = 0.5 and 178 at k = 1.5. Alpha is kept.
Rgba8 Shade(Rgba8 c, double k) {
    auto f = [k](std::uint8_t v) {
        double x = k <= 1 ? v * k : v + (255 - v) * (k - 1);
        return static_cast<std::uint8_t>(std::clamp(std::lround(x), 0L, 255L));
    };
    return {f(c.r), f(c.g), f(c.b), c.a};
}

// The width is widened to size_t before multiplying so that the pixel count isn't computed in int.
// The clip starts as the whole image.
Image::Image(int width, int height, Rgba8 fill)
    : w_(width), h_(height), cx1_(width), cy1_(height), px_(static_cast<size_t>(width) * height, fill) {}

// Cuts the request down to the image, with x1 and y1 exclusive. If nothing is left, the drawing
// loops and Put simply paint nothing.
void Image::SetClip(int x0, int y0, int x1, int y1) {
    cx0_ = std::max(0, x0);
    cy0_ = std::max(0, y0);
    cx1_ = std::min(w_, x1);
    cy1_ = std::min(h_, y1);
}

void Image::ClearClip() {
    SetClip(0, 0, w_, h_);
}

void Image::Put(int x, int y, Rgba8 c) {
    if (x < cx0_ || y < cy0_ || x >= cx1_ || y >= cy1_) return;
    px_[static_cast<size_t>(y) * w_ + x] = c;
}

// Corners may come in either order. A pixel is covered when its centre lies at or after the low
// edge and before the high one: x from 1.5 to 3.5 gives ceil(1.0) = 1 up to but not including
// ceil(3.0) = 3, so columns 1 and 2. Rectangles sharing an edge therefore neither overlap nor
// leave a gap.
void Image::Fill(double x0, double y0, double x1, double y1, Rgba8 c) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const int ix0 = static_cast<int>(std::ceil(x0 - 0.5)), ix1 = static_cast<int>(std::ceil(x1 - 0.5));
    const int iy0 = static_cast<int>(std::ceil(y0 - 0.5)), iy1 = static_cast<int>(std::ceil(y1 - 0.5));
    for (int y = std::max(iy0, cy0_); y < std::min(iy1, cy1_); ++y)
        for (int x = std::max(ix0, cx0_); x < std::min(ix1, cx1_); ++x)
            px_[static_cast<size_t>(y) * w_ + x] = c;
}

// The corners are sorted here as well as in Fill, because the four bars are measured inwards from
// the low and high edges. The bars overlap at the corners, which is harmless as pixels are
// overwritten.
void Image::Outline(double x0, double y0, double x1, double y1, int t, Rgba8 c) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    Fill(x0, y0, x1, y0 + t, c);
    Fill(x0, y1 - t, x1, y1, c);
    Fill(x0, y0, x0 + t, y1, c);
    Fill(x1 - t, y0, x1, y1, c);
}

// Tests each pixel centre in the bounding box against the ellipse scaled to a unit circle. The
// early return keeps zero radii out of the divisions.
void Image::FillEllipse(double cx, double cy, double rx, double ry, Rgba8 c) {
    if (rx <= 0 || ry <= 0) return;
    for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry)); ++y)
        for (int x = static_cast<int>(std::floor(cx - rx)); x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1) Put(x, y, c);
        }
}

void Image::OutlineEllipse(double cx, double cy, double rx, double ry, int t, Rgba8 c) {
    if (rx <= 0 || ry <= 0) return;
    for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry)); ++y)
        for (int x = static_cast<int>(std::floor(cx - rx)); x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            // The hole is a second ellipse with radii smaller by t, held at 0.5 or more so the
            // divisor stays positive. With radius 5 and t = 1, a centre 4.5 away is painted (0.81
            // inside, 1.27 outside the hole), but one 3.5 away is not (0.77).
            double in = (x + 0.5 - cx) / std::max(rx - t, 0.5), jn = (y + 0.5 - cy) / std::max(ry - t, 0.5);
            if (dx * dx + dy * dy <= 1 && in * in + jn * jn > 1) Put(x, y, c);
        }
}

// Each byte takes 6 cells, less the gap after the last: three characters at scale 2 give 36 - 2 =
// 34. Text advances per byte too, so the two agree.
int Image::TextWidth(const std::string& text, int scale) {
    return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * scale - scale;
}

// The paper must be filled before the text, or it would cover the ink.
void Image::Label(double x, double y, int scale, const std::string& text, Rgba8 ink, Rgba8 paper) {
    const int pad = scale + 1;
    Fill(x - pad, y - pad, x + TextWidth(text, scale) + pad, y + 7 * scale + pad, paper);
    Text(x, y, scale, text, ink);
}

int Image::Text(double x, double y, int scale, const std::string& text, Rgba8 c) {
    // The origin is rounded once, so every glyph cell stays a whole block of scale x scale pixels.
    const int ox = static_cast<int>(std::lround(x)), oy = static_cast<int>(std::lround(y));
    int pen = 0;
    for (char ch : text) {
        const Glyph* g = Find(ch);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                // Without a glyph, the border cells of the 5 x 7 grid are inked instead.
                bool on = g ? g->rows[row][col] == '#' : (row == 0 || row == 6 || col == 0 || col == 4);
                if (!on) continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx)
                        Put(ox + pen + col * scale + sx, oy + row * scale + sy, c);
            }
        pen += 6 * scale;
    }
    // This is the full width of the text, even where the clip cut some of it off.
    return TextWidth(text, scale);
}

}  // namespace vehiclegen
