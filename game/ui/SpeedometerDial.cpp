/*
 * Draws a round speed scale from flat quads, back to front, so later shapes cover earlier ones:
 * rim, face, red band, ticks with numbers, hub. Paint works in the graphic's local rectangle and
 * sizes everything as fractions of R; the helpers map each corner to the screen as they hand it
 * over. Direction turns a speed into a unit vector, and both the band and the ticks are placed
 * through it, so they share one scale. No state is kept between calls.
 */
#include "game/ui/SpeedometerDial.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace game {
namespace {

constexpr int kSegments = 64;  // of a full circle

eng::Color Faded(eng::Color c, float alpha) {
    c.a *= alpha;
    return c;
}

// Polygons go out as fans of triangles (a quad whose last two corners meet).
void Triangle(const eng::UiDrawContext& ctx, eng::Vector2 a, eng::Vector2 b, eng::Vector2 c,
              eng::Color colour) {
    eng::UiQuad q;
    q.corners[0] = ctx.geometry.toScreen.Apply(a);
    q.corners[1] = ctx.geometry.toScreen.Apply(b);
    q.corners[2] = ctx.geometry.toScreen.Apply(c);
    q.corners[3] = q.corners[2];
    eng::UiPaint p;
    p.color = colour;
    p.clip = ctx.clip;
    ctx.painter.DrawQuad(q, p);
}

void Quad(const eng::UiDrawContext& ctx, eng::Vector2 a, eng::Vector2 b, eng::Vector2 c, eng::Vector2 d,
          eng::Color colour) {
    eng::UiQuad q;
    q.corners[0] = ctx.geometry.toScreen.Apply(a);
    q.corners[1] = ctx.geometry.toScreen.Apply(b);
    q.corners[2] = ctx.geometry.toScreen.Apply(c);
    q.corners[3] = ctx.geometry.toScreen.Apply(d);
    eng::UiPaint p;
    p.color = colour;
    p.clip = ctx.clip;
    ctx.painter.DrawQuad(q, p);
}

void Disc(const eng::UiDrawContext& ctx, eng::Vector2 centre, float r, eng::Color colour) {
    for (int i = 0; i < kSegments; ++i) {
        float a0 = 2 * eng::mathf::Pi * static_cast<float>(i) / kSegments,
              a1 = 2 * eng::mathf::Pi * static_cast<float>(i + 1) / kSegments;
        Triangle(ctx, centre, centre + eng::Vector2{std::cos(a0), std::sin(a0)} * r,
                 centre + eng::Vector2{std::cos(a1), std::sin(a1)} * r, colour);
    }
}

}  // namespace

eng::Vector2 SpeedometerDial::Direction(float kmh) const {
    // Speeds outside 0..maxSpeed stick to the ends, and a zero maxSpeed gives minAngle instead of
    // a division by zero. With the default angles, 60 of 120 km/h gives t = 0.5, a = 15 - 107.5 =
    // -92.5 degrees and a vector of about (0.04, 1.00).
    float t = maxSpeed > 0 ? eng::mathf::Clamp(kmh / maxSpeed, 0.0f, 1.0f) : 0.0f;
    float a = (minAngle + t * (maxAngle - minAngle)) * eng::mathf::Deg2Rad;
    // The unturned needle points along -x; a turn is counter-clockwise.
    return {-std::cos(a), -std::sin(a)};
}

void SpeedometerDial::Paint(const eng::UiDrawContext& ctx) const {
    const eng::Rect r = ctx.geometry.local;
    const eng::Vector2 c{r.x + r.width / 2, r.y + r.height / 2};
    const float R = std::min(r.width, r.height) / 2;
    if (R <= 0) return;
    const float alpha = EffectiveColor(ctx.alpha).a;
    Disc(ctx, c, R, Faded(rimColor, alpha));
    Disc(ctx, c, R * (1 - rimWidth), Faded(faceColor, alpha));

    // The 0.04 leaves a strip of bare face between rim and scale; with the default rim, outer is
    // 0.9 R.
    const float outer = R * (1 - rimWidth - 0.04f);
    // The red band along the outer edge of the scale.
    if (redFrom < maxSpeed) {
        const int n = 24;
        for (int i = 0; i < n; ++i) {
            float s0 = redFrom + (maxSpeed - redFrom) * static_cast<float>(i) / n,
                  s1 = redFrom + (maxSpeed - redFrom) * static_cast<float>(i + 1) / n;
            eng::Vector2 d0 = Direction(s0), d1 = Direction(s1);
            Quad(ctx, c + d0 * (outer - R * 0.05f), c + d0 * outer, c + d1 * outer,
                 c + d1 * (outer - R * 0.05f), Faded(redColor, alpha));
        }
    }
    // Ticks: long and numbered every major step, short in between (a plain disc has no scale).
    const float step = minorStep > 0 ? minorStep : majorStep;
    // A step of zero would never carry the loop below past maxSpeed. The hub is drawn here because
    // the return skips the last line.
    if (step <= 0 || maxSpeed <= 0) {
        Disc(ctx, c, R * 0.08f, Faded(hubColor, alpha));
        return;
    }
    const eng::UiFontSpec fontSpec{nullptr, font, eng::FontStyle::Bold};
    const float pixels = ctx.geometry.toScreen.scaleX();
    for (int k = 0;; ++k) {
        // Multiplying by k keeps rounding errors from piling up, and the slack in the test below
        // still lets the tick at maxSpeed through.
        const float s = step * static_cast<float>(k);
        if (s > maxSpeed + 1e-3f) break;
        // Major within 0.001 km/h of a multiple of majorStep: 40 gives fmod(40.001, 20) = 0.001,
        // while 30 gives 10.001. Only multiples of step are visited, so steps of 15 and 20 number
        // just 0, 60 and 120.
        const bool major = majorStep > 0 && std::fmod(s + 1e-3f, majorStep) < 2e-3f;
        const eng::Vector2 d = Direction(s), side{-d.y, d.x};
        const float len = R * tickLength * (major ? 1.0f : 0.55f), half = R * (major ? 0.018f : 0.010f);
        const eng::Vector2 a = c + d * (outer - len), b = c + d * outer;
        Quad(ctx, a - side * half, b - side * half, b + side * half, a + side * half,
             Faded(tickColor, alpha));
        if (!major || numberSize <= 0) continue;
        const std::string label = std::to_string(static_cast<int>(std::lround(s)));
        // The text run does not go through toScreen, so its size is scaled to pixels here and its
        // centre is mapped on the next line.
        const float size = R * numberSize * pixels;
        const eng::Vector2 at = ctx.geometry.toScreen.Apply(c + d * (outer - len - R * numberSize * 0.85f));
        const float w = ctx.metrics.LineWidth(label, fontSpec, size);
        const float h = ctx.metrics.LineHeight(fontSpec, size);
        eng::UiTextRun run;
        run.utf8 = label;
        run.topLeft = {at.x - w / 2, at.y + h / 2};
        run.size = size;
        run.lineHeight = h;
        run.color = Faded(numberColor, alpha);
        run.font = fontSpec;
        run.clip = ctx.clip;
        ctx.painter.DrawText(run);
    }
    Disc(ctx, c, R * 0.08f, Faded(hubColor, alpha));
}

}  // namespace game
