#pragma once
// A small RGBA canvas for painting liveries and layout guides, in image coordinates (x right, y down).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/vehiclegen/model.h"

namespace vehiclegen {

struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};
Rgba8 ToRgba(const Rgb& c);
Rgba8 Shade(Rgba8 c, double k);  // k < 1 darker, > 1 lighter

class Image {
public:
    Image(int width, int height, Rgba8 fill);
    int width() const { return w_; }
    int height() const { return h_; }
    const std::vector<Rgba8>& pixels() const { return px_; }
    Rgba8 At(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }

    // Rectangles take fractional edges and cover the pixels whose centres fall inside; all
    // drawing is clipped to the clip rectangle (the whole image unless set).
    void SetClip(int x0, int y0, int x1, int y1);
    void ClearClip();
    void Fill(double x0, double y0, double x1, double y1, Rgba8 c);
    void Outline(double x0, double y0, double x1, double y1, int thickness, Rgba8 c);
    void FillEllipse(double cx, double cy, double rx, double ry, Rgba8 c);
    void OutlineEllipse(double cx, double cy, double rx, double ry, int thickness, Rgba8 c);
    // Block capitals 5 x 7 pixels times `scale`, one pixel of spacing times `scale`; unknown
    // characters draw as a box. Returns the width drawn.
    int Text(double x, double y, int scale, const std::string& text, Rgba8 c);
    static int TextWidth(const std::string& text, int scale);
    // Text on a box of `paper`, a few pixels larger, so it reads over the drawing under it.
    void Label(double x, double y, int scale, const std::string& text, Rgba8 ink, Rgba8 paper);

private:
    void Put(int x, int y, Rgba8 c);
    int w_, h_;
    int cx0_ = 0, cy0_ = 0, cx1_, cy1_;
    std::vector<Rgba8> px_;
};

}  // namespace vehiclegen
