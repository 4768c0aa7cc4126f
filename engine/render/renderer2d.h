#pragma once
// The 2-D layer over the 3-D view: coloured and textured quads and text, in screen pixels from the
// bottom left (as pointer positions are). Call it from a Renderer overlay pass; the quads queued in a
// frame are drawn in call order at the end of the frame's render, then dropped (headless: dropped,
// only counted).
#include <string_view>

#include "engine/math/math.h"
#include "engine/render/font.h"
#include "engine/render/texture.h"

namespace eng {

class Renderer2D {
public:
    static void DrawRect(Rect r, Color c);
    // A texture (Texture2D or RenderTexture) stretched over `r`, tinted; `uv` picks part of it.
    static void DrawTexture(Rect r, const Texture* tex, Color tint = Color::white(), Rect uv = {0, 0, 1, 1});
    // Any four-cornered shape (rotated widgets): corners bottom left, top left, top right, bottom
    // right; `uv` gives the bottom-left corner's texture coordinates and the size (v up).
    static void DrawQuad(const Vector2 corners[4], const Texture* tex, Color tint = Color::white(),
                         Rect uv = {0, 0, 1, 1});
    // Text with its first line's baseline starting at `pos`; further lines go down. A null font is
    // the default font. `size` is pixels to the em.
    static void DrawText(std::string_view utf8, Vector2 pos, float size, Color c, Font* font = nullptr);
    // Width of the widest line and height of all lines, in pixels (headless too).
    static Vector2 MeasureText(std::string_view utf8, float size, Font* font = nullptr);

    // Later draws are cut to the rectangle (intersected with the enclosing one) until popped.
    static void PushClipRect(Rect r);
    static void PopClipRect();

    // Quads queued since the last flush.
    static int queuedQuads();

    // The renderer's part: draws (or, headless, drops) everything queued. Returns the draw calls.
    static int Flush(int screenWidth, int screenHeight, bool gpu);
};

}  // namespace eng
