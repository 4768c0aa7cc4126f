/*
 * Describes a vehicle body as one or two lengthwise sections and works out their cross-sections.
 * SectionsOf picks the split from the model and gives each section its end shapes; SectionRing
 * then starts from the full ring of FullRing and narrows and lowers it by what EndProfile returns
 * for a distance from the end. The cap frames are measured on those same rings at distance 0.
 * Nothing is stored between calls, so equal models give equal shapes.
 */
#include "tools/vehiclegen/shape.h"

#include <algorithm>
#include <cmath>

namespace vehiclegen {

// The values are radius, drop and segments, in that order. An unknown or empty style falls through
// to the nearly square end with no drop.
EndShape EndShapeFor(const std::string& style) {
    if (style == "rounded") return {0.4, 0.08, 3};
    if (style == "streamlined") return {0.75, 0.35, 5};
    return {0.1, 0, 1};
}

// Zero radius and segments make EndProfile return at once with scale 1 and drop 0, so sections
// meet at full size.
EndShape InnerEnd() {
    return {0, 0, 0};
}

std::vector<Section> SectionsOf(const Model& m) {
    Section base;
    base.top = m.height;
    base.roofRadius = m.RoofRadius();
    base.smoothRoof = m.roof == "rounded";
    base.roofSegments = base.smoothRoof ? 5 : 2;
    base.frontEnd = EndShapeFor(m.front);
    base.rearEnd = EndShapeFor(m.rear);

    std::vector<Section> out;
    // The tow truck is tested first, so it wins if a model has both flags set. The bed copies base
    // and then overrides its roof, which leaves it the model's rear end shape.
    if (m.towTruck.present) {
        Section cab = base;
        cab.s0 = 0;
        cab.s1 = m.towTruck.cabLength;
        cab.rearEnd = InnerEnd();
        cab.rearCap = Region::Inner;
        Section bed = base;
        bed.s0 = m.towTruck.cabLength;
        bed.s1 = m.length;
        bed.top = m.towTruck.bedHeight;
        bed.roofRadius = 0.05;
        bed.roofSegments = 1;
        bed.smoothRoof = false;
        bed.frontEnd = InnerEnd();
        bed.frontCap = Region::Inner;
        out = {cab, bed};
    } else if (m.articulated.present) {
        Section front = base;
        front.s0 = 0;
        front.s1 = m.FrontBodyEnd();
        front.rearEnd = InnerEnd();
        front.rearCap = Region::Inner;
        Section rear = base;
        rear.s0 = m.TrailerBodyStart();
        rear.s1 = m.length;
        rear.frontEnd = InnerEnd();
        rear.frontCap = Region::Inner;
        rear.onTrailer = true;
        out = {front, rear};
    } else {
        base.s0 = 0;
        base.s1 = m.length;
        out = {base};
    }
    return out;
}

void EndProfile(const EndShape& e, double halfWidth, double d, double& scale, double& drop) {
    scale = 1;
    drop = 0;
    if (e.segments <= 0 || e.radius <= 0 || d >= e.radius) return;
    // Follows a quarter circle. With radius 0.75, drop 0.35 and half width 1.25, d = 0 gives scale
    // 0.4 and the full drop; d = 0.375 gives phi = 60°, inset 0.10, scale 0.92 and drop 0.047.
    const double phi = std::acos(std::clamp(1 - d / e.radius, 0.0, 1.0));
    const double inset = e.radius * (1 - std::sin(phi));
    scale = (halfWidth - inset) / halfWidth;
    drop = e.drop * (1 - std::sin(phi));
}

double RakeShift(const Model& m, const Section& sec, double y) {
    if (m.rake <= 0 || sec.s0 > 0 || sec.frontCap != Region::Front) return 0;
    const double y0 = m.windscreenBottom;
    return m.rake * std::clamp((y - y0) / (sec.top - y0), 0.0, 1.0);
}

double DropStart(const Section& sec, const Model& m) {
    // Staying 0.5 below the roof keeps the divisor in SectionRing positive, even for a low tow
    // truck bed.
    return std::min(m.windscreenBottom, sec.top - 0.5);
}

namespace {

std::vector<Pt2> FullRing(const Model& m, const Section& sec) {
    const double hw = m.width / 2, yb = m.clearance, top = sec.top;
    // The cap leaves a flat roof at least half the body's width between the shoulders.
    const double r = std::min(sec.roofRadius, std::min(hw, top - yb) * 0.5);
    const int n = std::max(1, sec.roofSegments);
    std::vector<Pt2> pts;
    pts.push_back({-hw, yb});
    for (int i = 0; i <= n; ++i) {  // right shoulder, from the side up to the roof
        double a = M_PI - (M_PI / 2) * i / n;
        pts.push_back({-hw + r + r * std::cos(a), top - r + r * std::sin(a)});
    }
    for (int i = 0; i <= n; ++i) {  // left shoulder, from the roof down to the side
        double a = (M_PI / 2) - (M_PI / 2) * i / n;
        pts.push_back({hw - r + r * std::cos(a), top - r + r * std::sin(a)});
    }
    pts.push_back({hw, yb});
    return pts;
}

}  // namespace

std::vector<Pt2> SectionRing(const Model& m, const Section& sec, const EndShape& end, double d) {
    std::vector<Pt2> pts = FullRing(m, sec);
    double scale, drop;
    EndProfile(end, m.width / 2, d, scale, drop);
    const double y0 = DropStart(sec, m);
    for (Pt2& p : pts) {
        p.x *= scale;
        if (drop > 0 && p.y > y0) p.y -= drop * std::clamp((p.y - y0) / (sec.top - y0), 0.0, 1.0);
    }
    return pts;
}

// Measured along the full ring, not a narrowed one, so a point keeps its fraction at every
// distance from the end. Indices match SectionRing's: with two roof segments there are 8 points,
// and 1 to 6 get fractions.
std::vector<double> RoofFractions(const Model& m, const Section& sec) {
    std::vector<Pt2> pts = FullRing(m, sec);
    const size_t n = pts.size();
    std::vector<double> t(n, -1.0);
    double total = 0;
    for (size_t i = 2; i + 1 < n; ++i) total += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    double run = 0;
    t[1] = 0;
    for (size_t i = 2; i + 1 < n; ++i) {
        run += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
        t[i] = run / total;
    }
    return t;
}

namespace {

CapFrame FrameOf(const std::vector<Pt2>& ring, double bottom) {
    CapFrame f;
    f.bottom = bottom;
    f.halfWidth = 0;
    f.top = bottom;
    for (const Pt2& p : ring) {
        f.halfWidth = std::max(f.halfWidth, std::fabs(p.x));
        f.top = std::max(f.top, p.y);
    }
    return f;
}

}  // namespace

CapFrame FrontCapFrame(const Model& m) {
    const Section sec = SectionsOf(m).front();
    // Distance 0 is the narrowest ring: a 2.5 wide body with a 0.4 radius gives a half width of
    // 0.85.
    return FrameOf(SectionRing(m, sec, sec.frontEnd, 0), m.clearance);
}

CapFrame RearCapFrame(const Model& m) {
    const Section sec = SectionsOf(m).back();
    return FrameOf(SectionRing(m, sec, sec.rearEnd, 0), m.clearance);
}

}  // namespace vehiclegen
