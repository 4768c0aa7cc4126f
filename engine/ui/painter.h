#pragma once
// What the interface needs from whoever draws it. The renderer implements UiPainter (and, for real
// fonts, UiTextMetrics); without one the interface still lays out, measures and hit-tests.
#include <string>
#include <string_view>

#include "engine/math/math.h"
#include "engine/ui/ui_geometry.h"

namespace eng {

class Texture;  // engine/render (a Texture2D or a RenderTexture)
class Font;     // engine/render

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

// A font as a widget names it: a loaded font, or a font file under content/ that the painter loads.
struct UiFontSpec {
    Font* handle = nullptr;
    std::string_view path;
    FontStyle style = FontStyle::Normal;
};

// Text measurement. Font sizes and results are in the same units (canvas units or pixels).
class UiTextMetrics {
public:
    virtual ~UiTextMetrics() = default;
    // Advance width of one line of UTF-8 text.
    virtual float LineWidth(std::string_view utf8, const UiFontSpec& font, float size) const = 0;
    // Distance from one line's top to the next line's top.
    virtual float LineHeight(const UiFontSpec& font, float size) const = 0;
};

// Used until the renderer installs real metrics, and in headless runs: every code point is half the
// font size wide and a line is 1.2 font sizes high. Deterministic, so layouts do not depend on fonts.
class FixedTextMetrics : public UiTextMetrics {
public:
    explicit FixedTextMetrics(float advance = 0.5f, float lineHeight = 1.2f)
        : advance_(advance), lineHeight_(lineHeight) {}
    float LineWidth(std::string_view utf8, const UiFontSpec& font, float size) const override;
    float LineHeight(const UiFontSpec& /*font*/, float size) const override { return lineHeight_ * size; }

private:
    float advance_, lineHeight_;
};

// A textured or plain quad in screen pixels (origin bottom left, y up).
struct UiQuad {
    Vector2 corners[4];   // bottom left, top left, top right, bottom right
    Rect uv{0, 0, 1, 1};  // texture coordinates of the bottom-left corner and size (v up)
};

struct UiPaint {
    Color color = Color::white();
    const Texture* texture = nullptr;
    std::string_view texturePath;  // a texture under content/ to load when no texture is given
    UiClip clip;
};

// One line of text; `topLeft` is the top-left corner of its line box, `size` the font size, both
// in screen pixels.
struct UiTextRun {
    std::string_view utf8;
    Vector2 topLeft;
    float size = 14;
    float lineHeight = 16;
    Color color = Color::white();
    UiFontSpec font;
    UiClip clip;
};

class UiPainter {
public:
    virtual ~UiPainter() = default;
    virtual void Begin(Vector2 /*screenSize*/) {}
    virtual void DrawQuad(const UiQuad& quad, const UiPaint& paint) = 0;
    virtual void DrawText(const UiTextRun& run) = 0;
    virtual void End() {}
};

// Draws nothing: the headless default.
class NullUiPainter : public UiPainter {
public:
    void DrawQuad(const UiQuad&, const UiPaint&) override {}
    void DrawText(const UiTextRun&) override {}
};

// UTF-8 helpers for text layout. A malformed byte counts as one code point.
int Utf8CodePointCount(std::string_view s);
// Byte length of the code point starting at s[i] (1 for malformed bytes).
int Utf8SequenceLength(std::string_view s, size_t i);

}  // namespace eng
