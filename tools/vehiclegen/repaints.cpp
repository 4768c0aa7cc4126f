#include "tools/vehiclegen/repaints.h"

#include "tools/vehiclegen/layout.h"
#include "tools/vehiclegen/livery.h"

namespace vehiclegen {
namespace {

Rgb C(double r, double g, double b) {
    return {r, g, b};
}

// The model's own painting with another palette: windows, doors, lamps and every edge stay where
// the layout puts them for this model.
Image Repainted(const Model& m, const Palette& p) {
    Model copy = m;
    copy.colors = p;
    return PaintLivery(copy);
}

// The sponsor's lettering along both sides, across the middle of the side regions (over the
// windows too: a wrap covers them with see-through film).
void Lettering(Image& img, const std::string& text, Rgba8 ink, Rgba8 band) {
    for (Region side : {Region::Left, Region::Right}) {
        const PixelRect r = RegionRect(side);
        const double h = r.y1 - r.y0;
        img.SetClip(r.x0 + 3, r.y0 + 3, r.x1 - 3, r.y1 - 3);
        img.Fill(r.x0, r.y0 + h * 0.58, r.x1, r.y0 + h * 0.86, band);
        const int scale = 4;
        const int w = Image::TextWidth(text, scale);
        for (double x = r.x0 + 40; x + w < r.x1 - 20; x += w + 120)
            img.Text(x, r.y0 + h * 0.62, scale, text, ink);
        img.ClearClip();
    }
}

}  // namespace

std::vector<NamedLivery> PaintExtraLiveries(const Model& m) {
    std::vector<NamedLivery> out;
    const Rgb window = m.colors.window;
    // The city's colours: green and white with a yellow band.
    out.push_back({"city", Repainted(m, {C(0.93, 0.94, 0.9), C(0.96, 0.78, 0.1), C(0.1, 0.45, 0.25),
                                         C(0.88, 0.89, 0.86), window, C(0.1, 0.45, 0.25)})});
    // An advertising wrap: a loud orange body with the sponsor's band along the sides.
    Image advert = Repainted(m, {C(0.98, 0.45, 0.05), C(0.1, 0.1, 0.12), C(0.1, 0.1, 0.12),
                                 C(0.95, 0.95, 0.95), window, C(0.98, 0.45, 0.05)});
    Lettering(advert, "TROLLEY COLA", {255, 255, 255, 255}, {20, 20, 24, 255});
    out.push_back({"advert", std::move(advert)});
    // The historic scheme: cream over deep red, a maroon band.
    out.push_back({"historic", Repainted(m, {C(0.95, 0.9, 0.74), C(0.45, 0.08, 0.1), C(0.62, 0.1, 0.1),
                                             C(0.86, 0.84, 0.78), window, C(0.62, 0.1, 0.1)})});
    return out;
}

std::string ExtraLiveryPath(const Model& m, const std::string& name) {
    return "liveries/" + m.name + "/repaints/" + name + ".png";
}

}  // namespace vehiclegen
