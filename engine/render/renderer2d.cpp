/*
 * Queues 2-D quads on the CPU and draws them to the window in one pass. Rectangles, textures and
 * text all end in AddCorners, which appends six vertices to one process-wide queue and groups
 * neighbouring quads into batches that share a texture and a clip rectangle. Flush uploads the
 * whole queue once, issues a draw per batch in queue order, so later quads cover earlier ones, and
 * then empties everything. Clip rectangles apply to quads queued while they are pushed, so the
 * push has to come before the draw calls it should limit.
 */
#include "engine/render/renderer2d.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/gl_device.h"

namespace eng {

namespace {

struct Batch {
    const Texture* texture;
    bool clipped;
    Rect clip;
    size_t first, count;  // vertices
};

struct State {
    std::vector<gpu::Vertex2D> verts;
    std::vector<Batch> batches;
    std::vector<Rect> clips;
    int quads = 0;
};

State& S() {
    static State s;
    return s;
}

// Rectangles that don't meet give a zero size, never a negative one: x from 0 to 10 against 20 to
// 25 gives x0 = 20, x1 = 10 and width 0. AddCorners then drops whatever is drawn under such a
// clip.
Rect Intersect(Rect a, Rect b) {
    float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Quads queued with no renderer to flush them (drawing outside a frame) must not pile up for ever.
constexpr size_t kMaxQueuedVertices = 6u << 20;

// Corners: bottom left, top left, top right, bottom right.
void AddCorners(const Vector2 p[4], Rect uv, Color c, const Texture* tex) {
    State& s = S();
    // The whole backlog goes, not just the new quad, which then starts a fresh queue at vertex 0.
    // The limit of 6 << 20 vertices is 1,048,576 quads. The clip stack stays, since its pushes are
    // still open.
    if (s.verts.size() >= kMaxQueuedVertices) {
        Log::Warning("2-D quads dropped: nothing drew the queue (draw from a renderer overlay pass)");
        s.verts.clear();
        s.batches.clear();
        s.quads = 0;
    }
    bool clipped = !s.clips.empty();
    Rect clip = clipped ? s.clips.back() : Rect{};
    if (clipped) {
        // The bounding box stands in for a turned quad. It may overlap the clip where the quad
        // itself doesn't; the scissor test in Flush settles that.
        float x0 = std::min({p[0].x, p[1].x, p[2].x, p[3].x}),
              x1 = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
        float y0 = std::min({p[0].y, p[1].y, p[2].y, p[3].y}),
              y1 = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
        if (clip.width <= 0 || clip.height <= 0 || !clip.Overlaps({x0, y0, x1 - x0, y1 - y0})) return;
    }
    // Only the last batch can grow, which keeps the drawing order: textures A, A, B, A under one
    // clip make three batches, not two.
    if (s.batches.empty() || s.batches.back().texture != tex || s.batches.back().clipped != clipped ||
        (clipped && !(s.batches.back().clip == clip)))
        s.batches.push_back({tex, clipped, clip, s.verts.size(), 0});
    Color32 k = Color32::From(c);
    float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.width, v1 = uv.y + uv.height;
    gpu::Vertex2D bl{p[0].x, p[0].y, u0, v0, k.r, k.g, k.b, k.a};
    gpu::Vertex2D tl{p[1].x, p[1].y, u0, v1, k.r, k.g, k.b, k.a};
    gpu::Vertex2D tr{p[2].x, p[2].y, u1, v1, k.r, k.g, k.b, k.a};
    gpu::Vertex2D br{p[3].x, p[3].y, u1, v0, k.r, k.g, k.b, k.a};
    s.verts.insert(s.verts.end(), {bl, tl, tr, bl, tr, br});
    s.batches.back().count += 6;
    ++s.quads;
}

void AddQuad(Rect r, Rect uv, Color c, const Texture* tex) {
    // Written as a negated test so that NaN sizes are rejected along with zero and negative ones.
    if (!(r.width > 0) || !(r.height > 0)) return;
    const Vector2 p[4] = {
        {r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
    AddCorners(p, uv, c, tex);
}

}  // namespace

void Renderer2D::DrawRect(Rect r, Color c) {
    AddQuad(r, {0, 0, 1, 1}, c, nullptr);
}

void Renderer2D::DrawTexture(Rect r, const Texture* tex, Color tint, Rect uv) {
    AddQuad(r, uv, tint, tex);
}

void Renderer2D::DrawQuad(const Vector2 corners[4], const Texture* tex, Color tint, Rect uv) {
    if (corners) AddCorners(corners, uv, tint, tex);
}

void Renderer2D::DrawText(std::string_view utf8, Vector2 pos, float size, Color c, Font* font) {
    if (!font) font = Font::Default();
    if (!font || !(size > 0) || utf8.empty()) return;
    // Glyphs are rasterised at whole pixel sizes and scaled for the rest.
    int px = std::clamp(static_cast<int>(std::lround(size)), 1, 256);
    // Size 13.5 uses 14-pixel glyphs at k = 0.964; size 300 uses the 256-pixel limit at k = 1.17.
    float k = size / static_cast<float>(px);
    float lineH = font->lineHeight(size);
    Vector2 pen = pos;
    char32_t prev = 0;
    for (char32_t cp : DecodeUtf8(utf8)) {
        if (cp == U'\n') {
            pen = {pos.x, pen.y - lineH};
            prev = 0;
            continue;
        }
        if (prev) pen.x += font->Kerning(prev, cp, size);
        const Font::Glyph& g = font->GetGlyph(cp, px);
        if (g.texture) {
            // Whole pixels at the native size keep small text sharp.
            float x = pen.x + g.offset.x * k, y = pen.y + g.offset.y * k;
            // Only the drawn position is rounded. The pen keeps its fraction, so rounding errors
            // don't add up along the line.
            if (k == 1.0f) {
                x = std::round(x);
                y = std::round(y);
            }
            AddQuad({x, y, g.size.x * k, g.size.y * k}, g.uv, c, g.texture);
        }
        // Outside the texture test, so a glyph without an image, such as a space, still moves the
        // pen.
        pen.x += font->Advance(cp, size);
        prev = cp;
    }
}

Vector2 Renderer2D::MeasureText(std::string_view utf8, float size, Font* font) {
    if (!font) font = Font::Default();
    return font ? font->Measure(utf8, size) : Vector2{};
}

void Renderer2D::PushClipRect(Rect r) {
    State& s = S();
    // Nested clips can only shrink: each entry already holds the intersection of all those below
    // it, so the top one is enough for AddCorners.
    s.clips.push_back(s.clips.empty() ? r : Intersect(s.clips.back(), r));
}

void Renderer2D::PopClipRect() {
    if (!S().clips.empty()) S().clips.pop_back();
}

int Renderer2D::queuedQuads() {
    return S().quads;
}

// Returns the number of draw calls, 0 without a device. The queue is emptied either way, so
// queuedQuads has to be read before this.
int Renderer2D::Flush(int screenWidth, int screenHeight, bool gpu) {
    State& s = S();
    int draws = 0;
    gpu::Device* d = gpu ? gpu::device() : nullptr;
    if (d && !s.verts.empty()) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, screenWidth, screenHeight);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        // Alpha has its own source factor of one, so half-opaque over empty leaves 0.5 in the
        // target rather than 0.25.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(d->ui.id);
        glUniform2f(d->ui.uScreen, static_cast<float>(screenWidth), static_cast<float>(screenHeight));
        glBindVertexArray(d->uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, d->uiVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.verts.size() * sizeof(gpu::Vertex2D)),
                     s.verts.data(), GL_STREAM_DRAW);
        for (const Batch& b : s.batches) {
            if (b.count == 0) continue;
            glActiveTexture(GL_TEXTURE0);
            GLuint tex = gpu::EnsureTexture(b.texture);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, tex);
            if (b.clipped) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(static_cast<GLint>(std::floor(b.clip.x)), static_cast<GLint>(std::floor(b.clip.y)),
                          static_cast<GLsizei>(std::ceil(b.clip.width)),
                          static_cast<GLsizei>(std::ceil(b.clip.height)));
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
            // Making a render target's texture may bind other buffers: bind ours again.
            glBindVertexArray(d->uiVao);
            glUseProgram(d->ui.id);
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
            ++draws;
        }
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        // Depth clears obey this mask, so leaving it off would keep the next frame's clear from
        // working.
        glDepthMask(GL_TRUE);
        glBindVertexArray(0);
    }
    s.verts.clear();
    s.batches.clear();
    // Drops clips left without a matching pop, so they can't cut the next frame's quads.
    s.clips.clear();
    s.quads = 0;
    return draws;
}

}  // namespace eng
