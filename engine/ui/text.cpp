/*
 * Text is split at newlines, and each paragraph is wrapped greedily at spaces using measured
 * widths. Layout chooses the font size, drops lines that do not fit when truncating, and places
 * the rest in the local rectangle with y pointing up. Paint then maps each line to the screen and
 * hands it to the painter. The preferred sizes go through the same wrapping, so they count lines
 * as the layout does at the same size and width. Throughout, a wrap width of zero or less means no
 * wrapping.
 */
#include "engine/ui/text.h"

#include <algorithm>
#include <limits>

#include "engine/core/world.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace eng {
namespace {

// Splits a word that is wider than the line into pieces that fit (at least one code point each).
void BreakWord(std::string_view word, float maxWidth, const UiTextMetrics& m, const UiFontSpec& f, float size,
               std::vector<std::string>& lines, std::string& current) {
    // Steps by whole UTF-8 sequences so no character is cut. With 10 units per letter and a width
    // of 25, "abcdef" adds "ab" and "cd" and leaves "ef" in `current`, where the next word may
    // still join it.
    for (size_t i = 0; i < word.size();) {
        size_t n = static_cast<size_t>(Utf8SequenceLength(word, i));
        std::string candidate = current + std::string(word.substr(i, n));
        // An empty line accepts any code point, even one wider than the line, so no blank pieces
        // are produced.
        if (!current.empty() && m.LineWidth(candidate, f, size) > maxWidth) {
            lines.push_back(current);
            current = std::string(word.substr(i, n));
        } else {
            current = std::move(candidate);
        }
        i += n;
    }
}

void WrapParagraph(std::string_view para, float maxWidth, const UiTextMetrics& m, const UiFontSpec& f,
                   float size, std::vector<std::string>& lines) {
    if (maxWidth <= 0) {
        lines.emplace_back(para);
        return;
    }
    std::string current;
    size_t i = 0;
    bool first = true;
    // The end position counts too: after a trailing space it yields one last empty word, which
    // keeps that space.
    while (i <= para.size()) {
        size_t sp = para.find(' ', i);
        if (sp == std::string_view::npos) sp = para.size();
        std::string_view word = para.substr(i, sp - i);
        // Tests `first`, not whether `current` is empty, so leading spaces survive: " ab" starts
        // with an empty word and then becomes " ab".
        std::string candidate = first ? std::string(word) : current + " " + std::string(word);
        if (m.LineWidth(candidate, f, size) <= maxWidth) {
            current = std::move(candidate);
        } else {
            // The space at the break is dropped. A first word that is too wide has no line before
            // it to finish, so no blank line appears.
            if (!first) {
                lines.push_back(current);
                current.clear();
            }
            if (m.LineWidth(word, f, size) <= maxWidth)
                current = std::string(word);
            else
                BreakWord(word, maxWidth, m, f, size, lines, current);
        }
        first = false;
        i = sp + 1;
    }
    // Runs for an empty paragraph too, so blank lines keep their height.
    lines.push_back(current);
}

const UiTextMetrics& MetricsFor(const Component& c) {
    // Static because a reference to it is returned; it serves worlds without a UiSystem.
    static FixedTextMetrics fallback;
    auto* ui = c.world().FindSubsystem<UiSystem>();
    return ui ? ui->textMetrics() : fallback;
}

}  // namespace

std::vector<std::string> WrapText(std::string_view text, float maxWidth, const UiTextMetrics& metrics,
                                  const UiFontSpec& font, float size) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (true) {
        size_t nl = text.find('\n', i);
        std::string_view para =
            text.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i);
        // Accepts Windows line endings, whose carriage return would otherwise be measured and
        // drawn.
        if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
        WrapParagraph(para, maxWidth, metrics, font, size, lines);
        if (nl == std::string_view::npos) break;
        // May equal the text's length, which is still a valid start: "a\n" gives "a" and an empty
        // line.
        i = nl + 1;
    }
    return lines;
}

void Text::SetBold(bool on) {
    // Changes the weight alone: BoldAndItalic with bold off becomes Italic.
    bool italic = fontStyle == FontStyle::Italic || fontStyle == FontStyle::BoldAndItalic;
    fontStyle = on ? (italic ? FontStyle::BoldAndItalic : FontStyle::Bold)
                   : (italic ? FontStyle::Italic : FontStyle::Normal);
}

float Text::preferredWidth() const {
    const UiTextMetrics& m = MetricsFor(*this);
    float w = 0;
    // Width 0 turns wrapping off, so this is the widest line between explicit newlines, whatever
    // the rectangle's size.
    for (auto& line : WrapText(text, 0, m, fontSpec(), static_cast<float>(fontSize)))
        w = std::max(w, m.LineWidth(line, fontSpec(), static_cast<float>(fontSize)));
    return w;
}

float Text::preferredHeight() const {
    const UiTextMetrics& m = MetricsFor(*this);
    // Stays 0, meaning unwrapped, unless wrapping is on and there is a rectangle. The tiny minimum
    // keeps a collapsed rectangle from being read as "no wrapping".
    float width = 0;
    if (horizontalOverflow == HorizontalOverflow::Wrap)
        if (auto* rt = GetComponent<RectTransform>()) width = std::max(rt->rect().width, 1e-3f);
    float size = static_cast<float>(fontSize);
    auto lines = WrapText(text, width, m, fontSpec(), size);
    return static_cast<float>(lines.size()) * m.LineHeight(fontSpec(), size) * lineSpacing;
}

TextLayout Text::Layout(const Rect& rect, const UiTextMetrics& m) const {
    TextLayout out;
    UiFontSpec f = fontSpec();
    bool wrap = horizontalOverflow == HorizontalOverflow::Wrap;
    float wrapWidth = wrap ? std::max(rect.width, 1e-3f) : 0.0f;

    auto linesAt = [&](float size) { return WrapText(text, wrapWidth, m, f, size); };
    float size = static_cast<float>(std::max(fontSize, 1));
    std::vector<std::string> lines;
    if (resizeTextForBestFit) {
        // The maximum is settled first because it bounds the minimum: with a minimum of 20 and a
        // maximum of 14, only 14 is tried.
        int hi = std::max(resizeTextMaxSize, 1), lo = std::clamp(resizeTextMinSize, 1, hi);
        // The largest size whose lines fit the rectangle; the minimum when none does.
        size = static_cast<float>(lo);
        // Goes downwards, so the first fit is the largest. Each size is wrapped afresh, since the
        // line breaks move with it; the small slack absorbs rounding.
        for (int s = hi; s >= lo; --s) {
            auto candidate = linesAt(static_cast<float>(s));
            float lh = m.LineHeight(f, static_cast<float>(s)) * lineSpacing;
            bool fits = static_cast<float>(candidate.size()) * lh <= rect.height + 1e-3f;
            // Needed even after wrapping: a single code point can be wider than the rectangle, and
            // without wrapping any line can.
            for (auto& l : candidate)
                if (m.LineWidth(l, f, static_cast<float>(s)) > rect.width + 1e-3f) fits = false;
            if (fits) {
                size = static_cast<float>(s);
                lines = std::move(candidate);
                break;
            }
        }
        // WrapText returns at least one line, so an empty list means no size fitted.
        if (lines.empty()) lines = linesAt(size);
    } else {
        lines = linesAt(size);
    }

    float lh = m.LineHeight(f, size) * lineSpacing;
    // A height of 50 with lines of 20 keeps two. The check on lh avoids dividing by zero.
    if (verticalOverflow == VerticalOverflow::Truncate && lh > 0) {
        // Only whole lines are shown; at least one, so a short box still says something.
        size_t fit = std::max<size_t>(1, static_cast<size_t>((rect.height + 1e-3f) / lh));
        if (lines.size() > fit) lines.resize(fit);
    }
    out.fontSize = size;
    out.lineHeight = lh;

    // The alignment's number is read as row * 3 + column, so 5 means the middle row and the right
    // edge.
    int col = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
    float block = static_cast<float>(lines.size()) * lh;
    // For a rectangle from 0 to 100 and a block of 40, the first line's top is at 100, 70 or 40;
    // later lines step down by lh.
    float top = row == 0 ? rect.yMax() : row == 1 ? rect.center().y + block * 0.5f : rect.yMin() + block;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Measured before the string is moved into the result below.
        float w = m.LineWidth(lines[i], f, size);
        float x = col == 0 ? rect.xMin() : col == 1 ? rect.center().x - w * 0.5f : rect.xMax() - w;
        out.lines.push_back({std::move(lines[i]), w, {x, top - static_cast<float>(i) * lh}});
    }
    return out;
}

void Text::Paint(const UiDrawContext& ctx) const {
    if (text.empty()) return;
    TextLayout layout = Layout(ctx.geometry.local, ctx.metrics);
    // Layout works in local units, so line breaks do not depend on the screen scale. Sizes take
    // the vertical scale: 20 at 1.5 is drawn at 30.
    float scale = ctx.geometry.toScreen.scaleY();
    Color c = EffectiveColor(ctx.alpha);
    for (auto& line : layout.lines) {
        UiTextRun run;
        run.utf8 = line.text;
        run.topLeft = ctx.geometry.toScreen.Apply(line.topLeft);
        run.size = layout.fontSize * scale;
        run.lineHeight = layout.lineHeight * scale;
        run.color = c;
        run.font = fontSpec();
        run.clip = ctx.clip;
        ctx.painter.DrawText(run);
    }
}

}  // namespace eng
