#pragma once
// The livery texture layout every model shares: a 1024 x 512 image cut into fixed regions. Each
// surface of the body maps onto its region the way it looks to someone standing beside, in front
// of, behind or above the vehicle (see README, "Liveries").
//
// Pixel rectangles are in image coordinates (x right, y down from the top row of the PNG); uv
// coordinates of the mesh have v up from the bottom row, as the engine samples them.
namespace vehiclegen {

constexpr int kTexWidth = 1024;
constexpr int kTexHeight = 512;
// Pixels kept free of mapping at the edge of every region, so filtering never mixes two regions.
constexpr int kGutter = 3;

struct PixelRect {
    int x0, y0, x1, y1;  // x1, y1 exclusive
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

enum class Region { Left, Right, Roof, Front, Rear, Inner };

constexpr PixelRect RegionRect(Region r) {
    switch (r) {
        case Region::Left:
            return {0, 0, 1024, 180};
        case Region::Right:
            return {0, 180, 1024, 360};
        case Region::Roof:
            return {0, 360, 576, 512};
        case Region::Front:
            return {576, 360, 768, 512};
        case Region::Rear:
            return {768, 360, 960, 512};
        case Region::Inner:
            return {960, 360, 1024, 512};
    }
    return {0, 0, 1, 1};
}

const char* RegionName(Region r);

// a, b in 0..1 across the region: a from its left edge, b from its bottom edge.
struct RegionPoint {
    double a, b;
};

// Texture uv of a point of a region (inside the gutter).
inline void RegionUv(Region r, RegionPoint p, double& u, double& v) {
    PixelRect px = RegionRect(r);
    const double x = px.x0 + kGutter + p.a * (px.width() - 2 * kGutter);
    const double yTop = px.y1 - kGutter - p.b * (px.height() - 2 * kGutter);  // image row
    u = x / kTexWidth;
    v = 1.0 - yTop / kTexHeight;
}

// Image pixel of a region point (for painting); the inverse of RegionUv.
inline void RegionPixel(Region r, RegionPoint p, double& x, double& y) {
    PixelRect px = RegionRect(r);
    x = px.x0 + kGutter + p.a * (px.width() - 2 * kGutter);
    y = px.y1 - kGutter - p.b * (px.height() - 2 * kGutter);
}

}  // namespace vehiclegen
