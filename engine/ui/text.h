#pragma once
// A block of UTF-8 text (Cyrillic and the rest) laid out inside its rectangle.
#include <string>
#include <vector>

#include "engine/ui/graphic.h"

namespace eng {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

struct TextLayoutLine {
    std::string text;
    float width = 0;  // canvas units
    Vector2 topLeft;  // in the text's own space
};

struct TextLayout {
    float fontSize = 0;    // the size used (best fit may shrink it)
    float lineHeight = 0;  // line advance, with the line spacing
    std::vector<TextLayoutLine> lines;
};

class Text : public Graphic {
public:
    enum class HorizontalOverflow { Wrap, Overflow };
    enum class VerticalOverflow { Truncate, Overflow };

    std::string text;
    std::string font = "Fonts/DejaVuSans.ttf";  // under content/
    Font* fontHandle = nullptr;                 // a loaded font; wins over `font`
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1;
    HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;
    VerticalOverflow verticalOverflow = VerticalOverflow::Truncate;
    bool resizeTextForBestFit = false;  // shrink (down to the minimum) until the text fits
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;

    Text() { raycastTarget = false; }

    template <class V>
    void Reflect(V& v) {
        v("text", text);
        v("font", font);
        v("fontSize", fontSize);
        v("fontStyle", fontStyle);
        v("alignment", alignment);
        v("color", color);
        v("lineSpacing", lineSpacing);
        v("horizontalOverflow", horizontalOverflow);
        v("verticalOverflow", verticalOverflow);
        v("resizeTextForBestFit", resizeTextForBestFit);
        v("resizeTextMinSize", resizeTextMinSize);
        v("resizeTextMaxSize", resizeTextMaxSize);
        v("raycastTarget", raycastTarget);
    }

    bool bold() const { return fontStyle == FontStyle::Bold || fontStyle == FontStyle::BoldAndItalic; }
    void SetBold(bool on);
    UiFontSpec fontSpec() const { return {fontHandle, font, fontStyle}; }

    // Width of the longest line without wrapping, and height of the text wrapped to the current
    // width (as a content box sizes itself to its text). Canvas units, at `fontSize`.
    float preferredWidth() const;
    float preferredHeight() const;

    // Lines placed inside `rect` (the text's own space).
    TextLayout Layout(const Rect& rect, const UiTextMetrics& metrics) const;
    void Paint(const UiDrawContext& ctx) const override;
};

// Greedy word wrap of UTF-8 text; maxWidth <= 0 wraps only at line breaks. A word longer than the
// line is broken between code points.
std::vector<std::string> WrapText(std::string_view text, float maxWidth, const UiTextMetrics& metrics,
                                  const UiFontSpec& font, float size);

}  // namespace eng
