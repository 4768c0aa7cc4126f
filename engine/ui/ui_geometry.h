#pragma once
// Plain 2D geometry of the interface: affine maps from a widget's own space to screen pixels.
// Screen pixels have their origin at the bottom left, y up, as touches and the mouse report them.
#include <cmath>

#include "engine/math/math.h"

namespace eng {

// x' = a*x + c*y + tx, y' = b*x + d*y + ty (columns (a,b) and (c,d) are the mapped x and y axes).
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine2 Translate(Vector2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    static Affine2 Scale(Vector2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
    // Counter-clockwise on screen for a positive angle in degrees.
    static Affine2 Rotate(float deg) {
        float r = deg * mathf::Deg2Rad, cs = std::cos(r), sn = std::sin(r);
        return {cs, sn, -sn, cs, 0, 0};
    }

    Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vector2 ApplyVector(Vector2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    // this after o: (this * o).Apply(p) == this->Apply(o.Apply(p)).
    Affine2 operator*(const Affine2& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    float determinant() const { return a * d - b * c; }
    // A collapsed map (a zero scale) has no inverse: ok is false and the identity comes back.
    Affine2 Inverse(bool* ok = nullptr) const {
        float det = determinant();
        if (std::fabs(det) < 1e-12f) {
            if (ok) *ok = false;
            return {};
        }
        if (ok) *ok = true;
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    // Length of the mapped x axis: how many pixels one unit of this space is (for font sizes).
    float scaleX() const { return std::sqrt(a * a + b * b); }
    float scaleY() const { return std::sqrt(c * c + d * d); }
};

// Where a widget is: its rectangle in its own space (origin at its pivot, canvas units) and the
// map from that space to screen pixels.
struct UiGeometry {
    Affine2 toScreen;
    Rect local;

    // Bottom left, top left, top right, bottom right, in screen pixels.
    void Corners(Vector2 out[4]) const {
        out[0] = toScreen.Apply({local.xMin(), local.yMin()});
        out[1] = toScreen.Apply({local.xMin(), local.yMax()});
        out[2] = toScreen.Apply({local.xMax(), local.yMax()});
        out[3] = toScreen.Apply({local.xMax(), local.yMin()});
    }
    // The axis-aligned screen rectangle around the corners.
    Rect ScreenBounds() const {
        Vector2 c[4];
        Corners(c);
        float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
        for (int i = 1; i < 4; ++i) {
            x0 = std::fmin(x0, c[i].x);
            x1 = std::fmax(x1, c[i].x);
            y0 = std::fmin(y0, c[i].y);
            y1 = std::fmax(y1, c[i].y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    bool ScreenToLocal(Vector2 screen, Vector2& point) const {
        bool ok = false;
        Affine2 inv = toScreen.Inverse(&ok);
        if (ok) point = inv.Apply(screen);
        return ok;
    }
    bool ContainsScreenPoint(Vector2 screen) const {
        Vector2 p;
        return ScreenToLocal(screen, p) && local.Contains(p);
    }
};

inline Rect IntersectRects(const Rect& r, const Rect& s) {
    float x0 = std::fmax(r.xMin(), s.xMin()), y0 = std::fmax(r.yMin(), s.yMin());
    float x1 = std::fmin(r.xMax(), s.xMax()), y1 = std::fmin(r.yMax(), s.yMax());
    return {x0, y0, std::fmax(0.0f, x1 - x0), std::fmax(0.0f, y1 - y0)};
}

// An optional axis-aligned clip in screen pixels (a widget inside a RectMask).
struct UiClip {
    bool active = false;
    Rect rect;
    bool Contains(Vector2 p) const { return !active || rect.Contains(p); }
    UiClip Intersect(const Rect& r) const { return {true, active ? IntersectRects(rect, r) : r}; }
    bool Empty() const { return active && (rect.width <= 0 || rect.height <= 0); }
};

}  // namespace eng
