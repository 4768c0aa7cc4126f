/*
 * Turns a model's measurements in metres into pixels of the shared texture, once as filled colours
 * and once as an outline drawing. Painter does the conversion: it holds the model's maps, clips
 * the image to one region at a time and passes rectangles and discs on to the Image. PaintLivery
 * and PaintLayoutGuide both work through it and take the panes, the route sign and the windscreen
 * height from the same helpers, so outlines fall where colours do. Within a region later shapes
 * cover earlier ones, so the order of calls is part of the picture.
 */
#include "tools/vehiclegen/livery.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/vehiclegen/layout.h"
#include "tools/vehiclegen/shape.h"

namespace vehiclegen {

namespace {

constexpr double kFar = 100;  // a band painted "to the edge" runs this far past it (clipped)

// Draws in metres on the regions of one model's texture.
class Painter {
public:
    // Keeps only a reference to the image, so the image has to outlive the Painter. Drawing done
    // directly on that image lands in the same picture, under the same clip.
    Painter(Image& img, const Model& m)
        : img_(img), map_(m), front_(FrontCapFrame(m)), rear_(RearCapFrame(m)) {}

    const CapFrame& front() const { return front_; }
    const CapFrame& rear() const { return rear_; }

    // The clip is the whole region, gutter included, so a band run out to kFar colours the gutter
    // too and filtering at the edge meets the same colour. It stays set until the next Clip or
    // ClearClip.
    void Clip(Region r) {
        PixelRect p = RegionRect(r);
        img_.SetClip(p.x0, p.y0, p.x1, p.y1);
    }

    // Metres from the front face and height to a pixel. Any region but Left is taken as the right
    // side, so pass only those two; FrontPx likewise takes any region but Front as the rear.
    void SidePx(Region side, double s, double y, double& x, double& py) const {
        RegionPixel(side, side == Region::Left ? map_.Left(s, y) : map_.Right(s, y), x, py);
    }
    void FrontPx(Region r, double x, double y, double& px, double& py) const {
        RegionPixel(r, r == Region::Front ? front_.Front(x, y) : rear_.Rear(x, y), px, py);
    }
    void RoofPx(double s, double t, double& x, double& y) const {
        RegionPixel(Region::Roof, map_.Roof(s, t), x, y);
    }

    // The corners are converted one by one and can reach Fill in either order: heights grow
    // upwards while rows grow downwards, and on the right side a larger s lies further left in the
    // picture.
    void SideRect(Region side, double s0, double s1, double y0, double y1, Rgba8 c) {
        double xa, ya, xb, yb;
        SidePx(side, s0, y0, xa, ya);
        SidePx(side, s1, y1, xb, yb);
        img_.Fill(xa, ya, xb, yb, c);
    }
    // Here t is the line's thickness in pixels, while the other measures are metres.
    void SideOutline(Region side, double s0, double s1, double y0, double y1, int t, Rgba8 c) {
        double xa, ya, xb, yb;
        SidePx(side, s0, y0, xa, ya);
        SidePx(side, s1, y1, xb, yb);
        img_.Outline(xa, ya, xb, yb, t, c);
    }
    // An ellipse of metric radius r around (s, y) on a side.
    void SideDisc(Region side, double s, double y, double r, bool outline, Rgba8 c) {
        // A metre need not cover as many pixels along the body as it does upwards. Converting a
        // second point, r away in both directions, gives a separate pixel radius for each axis;
        // fabs drops the sign where an axis runs backwards.
        double cx, cy, ex, ey;
        SidePx(side, s, y, cx, cy);
        SidePx(side, s + r, y + r, ex, ey);
        if (outline)
            img_.OutlineEllipse(cx, cy, std::fabs(ex - cx), std::fabs(ey - cy), 2, c);
        else
            img_.FillEllipse(cx, cy, std::fabs(ex - cx), std::fabs(ey - cy), c);
    }
    // An outline of 0 fills the rectangle; any other value is the thickness of its frame in
    // pixels.
    void EndRect(Region r, double x0, double x1, double y0, double y1, Rgba8 c, int outline = 0) {
        double xa, ya, xb, yb;
        FrontPx(r, x0, y0, xa, ya);
        FrontPx(r, x1, y1, xb, yb);
        if (outline)
            img_.Outline(xa, ya, xb, yb, outline, c);
        else
            img_.Fill(xa, ya, xb, yb, c);
    }
    // s is in metres, but t is a fraction of the roof's width, 0 at one edge and 1 at the other.
    void RoofRect(double s0, double s1, double t0, double t1, Rgba8 c) {
        double xa, ya, xb, yb;
        RoofPx(s0, t0, xa, ya);
        RoofPx(s1, t1, xb, yb);
        img_.Fill(xa, ya, xb, yb, c);
    }

    Image& img() { return img_; }

private:
    Image& img_;
    BodyMap map_;
    CapFrame front_, rear_;
};

struct Colors {
    Rgba8 body, stripe, skirt, roof, window, door, arch, bellows, lampRed, lampLight, plate, black;
};

// Six colours come from the model's table entry; the rest are fixed, so wheel arches, bellows,
// lamps and plates look alike on every model.
Colors ColorsOf(const Model& m) {
    Colors c;
    c.body = ToRgba(m.colors.body);
    c.stripe = ToRgba(m.colors.stripe);
    c.skirt = ToRgba(m.colors.skirt);
    c.roof = ToRgba(m.colors.roof);
    c.window = ToRgba(m.colors.window);
    c.door = ToRgba(m.colors.door);
    c.arch = {28, 28, 30, 255};
    c.bellows = {48, 48, 50, 255};
    c.lampRed = {120, 20, 18, 255};
    c.lampLight = {205, 208, 210, 255};
    c.plate = {240, 240, 236, 255};
    c.black = {16, 16, 16, 255};
    return c;
}

// A high belt line, 1.4 m or more, gives the windscreen a centre bar.
bool SplitWindscreen(const Model& m) {
    return m.beltLine >= 1.4;
}

// A door's position is its middle: one at 2.0 with a width of 1.2 spans 1.4 to 2.6.
std::vector<Span> DoorSpans(const Model& m) {
    std::vector<Span> d;
    for (const DoorSpec& door : m.doors) d.push_back({door.at - door.width / 2, door.at + door.width / 2});
    return d;
}

// Route sign area on the front face (x half width, y bottom and top).
void RouteSign(const Model& m, const CapFrame& f, double& hw, double& y0, double& y1) {
    // Measured down from the top of the face. With a top of 3.0 the sign runs from 2.6 to 2.9 and
    // WindscreenTop gives 2.52, which leaves 0.08 of body colour between glass and sign. Change
    // the two functions together or they may overlap.
    hw = f.halfWidth * 0.62;
    y1 = f.top - 0.1;
    y0 = y1 - 0.3;
    (void)m;
}

double WindscreenTop(const CapFrame& f) {
    return f.top - 0.48;
}

// Paints from the ground coat up: body, skirt and stripe run the full length, then bed, bellows,
// arches, panes and doors cover what they replace.
void PaintSide(Painter& p, const Model& m, const Colors& c, Region side) {
    p.Clip(side);
    const bool right = side == Region::Right;
    p.SideRect(side, -kFar, kFar, -kFar, kFar, c.body);
    p.SideRect(side, -kFar, kFar, -kFar, m.clearance + 0.4, c.skirt);
    p.SideRect(side, -kFar, kFar, m.beltLine - 0.3, m.beltLine - 0.12, c.stripe);
    if (m.towTruck.present) {
        // The bed: its top edge in black and hazard blocks along the sill.
        const double s0 = m.towTruck.cabLength, bed = m.towTruck.bedHeight;
        // Blanks everything above the bed behind the cab, including any stripe up there, before
        // the edge line is drawn just below bed height.
        p.SideRect(side, s0, kFar, bed, kFar, c.bellows);
        p.SideRect(side, s0, kFar, bed - 0.08, bed, c.black);
        // Blocks of 0.4 m every 0.8 m: with a cab of 2.0 they cover 2.1 to 2.5, 2.9 to 3.3 and so
        // on. The min cuts the last one at the rear of the vehicle.
        for (double s = s0 + 0.1; s < m.length; s += 0.8)
            p.SideRect(side, s, std::min(s + 0.4, m.length), m.clearance + 0.05, m.clearance + 0.3, c.black);
    }
    if (m.articulated.present)
        p.SideRect(side, m.FrontBodyEnd(), m.TrailerBodyStart(), -kFar, kFar, c.bellows);
    // Arches go down before the panes, so glass wins where the two overlap.
    for (double a : m.axles) p.SideDisc(side, a, m.wheelRadius, m.ArchRadius(), false, c.arch);
    for (const Span& w : WindowPanes(m, right))
        p.SideRect(side, w.s0, w.s1, m.beltLine, m.WindowTop(), c.window);
    // Only the right side has doors. WindowPanes has already kept its glass clear of them.
    if (!right) return;
    for (const DoorSpec& d : m.doors) {
        const double a = d.at - d.width / 2, b = d.at + d.width / 2;
        const double y0 = m.DoorBottom(), y1 = m.DoorTop();
        p.SideRect(side, a, b, y0, y1, c.door);
        p.SideRect(side, a + 0.07, b - 0.07, y0 + 0.3, y1 - 0.08, c.window);
        // Doors at least 1 m wide get a 0.06 m post down the middle of the glass, so they read as
        // two leaves. It has to follow the glass, which would otherwise cover it.
        if (d.width >= 1.0) p.SideRect(side, d.at - 0.03, d.at + 0.03, y0, y1, c.door);
        p.SideOutline(side, a, b, y0, y1, 1, Shade(c.door, 0.55));
    }
}

void PaintFront(Painter& p, const Model& m, const Colors& c) {
    p.Clip(Region::Front);
    const CapFrame& f = p.front();
    const double hw = f.halfWidth;
    p.EndRect(Region::Front, -kFar, kFar, -kFar, kFar, c.body);
    const double wsBottom = m.windscreenBottom, wsTop = WindscreenTop(f);
    // The stripe is left out where it would come within 0.05 m of the windscreen or run into it.
    // With a windscreen bottom of 1.2, a belt line of 1.2 puts the stripe's top at 1.08 and it is
    // painted; a belt line of 1.3 puts it at 1.18 and it is not.
    if (m.beltLine - 0.12 < wsBottom - 0.05)
        p.EndRect(Region::Front, -kFar, kFar, m.beltLine - 0.3, m.beltLine - 0.12, c.stripe);
    p.EndRect(Region::Front, -kFar, kFar, -kFar, m.clearance + 0.32, c.skirt);
    p.EndRect(Region::Front, -hw + 0.1, hw - 0.1, wsBottom, wsTop, c.window);
    if (SplitWindscreen(m)) p.EndRect(Region::Front, -0.03, 0.03, wsBottom, wsTop, c.body);
    double sh, s0, s1;
    RouteSign(m, f, sh, s0, s1);
    p.EndRect(Region::Front, -sh, sh, s0, s1, c.black);
    // Mirrors one lamp about the centre line: a half width of 1.25 gives 0.80 to 1.12 on one side
    // and -0.80 to -1.12 on the other, so the x values arrive in falling order for side -1.
    for (double side : {-1.0, 1.0})
        p.EndRect(Region::Front, side * (hw - 0.45), side * (hw - 0.13), m.clearance + 0.4,
                  m.clearance + 0.58, c.lampLight);
    p.EndRect(Region::Front, -0.26, 0.26, m.clearance + 0.1, m.clearance + 0.24, c.plate);
    // The route sign shows the model's name in amber.
    double xa, ya, xb, yb;
    // The sign's upper corner comes first, so that yb - ya below is its height in pixels.
    p.FrontPx(Region::Front, -sh, s1, xa, ya);
    p.FrontPx(Region::Front, sh, s0, xb, yb);
    const std::string label = m.name;
    // Takes the largest scale from 3 down that leaves 4 pixels spare across and 2 in height, text
    // being 7 pixels high per step of scale. At scale 1 the name is drawn even if it is still too
    // wide.
    int scale = 3;
    while (scale > 1 && (Image::TextWidth(label, scale) > xb - xa - 4 || 7 * scale > yb - ya - 2)) --scale;
    const int tw = Image::TextWidth(label, scale);
    p.img().Text((xa + xb - tw) / 2, (ya + yb - 7 * scale) / 2, scale, label, {255, 176, 32, 255});
}

void PaintRear(Painter& p, const Model& m, const Colors& c) {
    p.Clip(Region::Rear);
    const CapFrame& f = p.rear();
    const double hw = f.halfWidth;
    p.EndRect(Region::Rear, -kFar, kFar, -kFar, kFar, c.body);
    p.EndRect(Region::Rear, -kFar, kFar, m.beltLine - 0.3, m.beltLine - 0.12, c.stripe);
    p.EndRect(Region::Rear, -kFar, kFar, -kFar, m.clearance + 0.32, c.skirt);
    if (!m.towTruck.present) {
        // The rear window is at most 0.75 m high and does not reach below the belt line. With a
        // window top of 2.5 its top is 2.45, and its bottom 1.7 for a belt line of 1.5 but 1.9 for
        // one of 1.9. GuideEnds repeats this sum, so change both.
        const double top = m.WindowTop() - 0.05, bottom = std::max(m.beltLine, top - 0.75);
        p.EndRect(Region::Rear, -hw + 0.35, hw - 0.35, bottom, top, c.window);
    }
    for (double side : {-1.0, 1.0})
        p.EndRect(Region::Rear, side * (hw - 0.32), side * (hw - 0.08), m.clearance + 0.45, m.clearance + 0.8,
                  c.lampRed);
    p.EndRect(Region::Rear, -0.26, 0.26, m.clearance + 0.1, m.clearance + 0.24, c.plate);
}

void PaintRoof(Painter& p, const Model& m, const Colors& c) {
    p.Clip(Region::Roof);
    p.RoofRect(-kFar, kFar, -kFar, kFar, c.roof);
    if (m.towTruck.present) {
        const Rgba8 deck{92, 76, 60, 255};
        p.RoofRect(m.towTruck.cabLength, kFar, -kFar, kFar, deck);
        // Darker lines a tenth of the width apart mark the planks of the deck.
        for (double t = 0.1; t < 1; t += 0.1)
            p.RoofRect(m.towTruck.cabLength, kFar, t - 0.006, t + 0.006, Shade(deck, 0.7));
    }
    if (m.articulated.present) p.RoofRect(m.FrontBodyEnd(), m.TrailerBodyStart(), -kFar, kFar, c.bellows);
}

}  // namespace

// Works in two passes: first it collects the free stretches of each section between its ends and
// the doorways, then it divides each stretch into panes of nearly equal width.
std::vector<Span> WindowPanes(const Model& m, bool rightSide) {
    std::vector<Span> free;
    for (const Section& sec : SectionsOf(m)) {
        if (m.towTruck.present && sec.s0 > 0) continue;  // the bed has no windows
        // At the vehicle's own front and rear the glass also has to clear the rounded corner: an
        // end radius of 0.25 starts it 0.37 behind the front, while 0.1 falls back to 0.3. Ends
        // that meet another section need only 0.2.
        double a = sec.s0 + (sec.frontCap == Region::Front ? std::max(0.3, sec.frontEnd.radius + 0.12) : 0.2);
        double b = sec.s1 - (sec.rearCap == Region::Rear ? std::max(0.35, sec.rearEnd.radius + 0.15) : 0.2);
        std::vector<Span> cut;
        if (rightSide)
            for (const Span& d : DoorSpans(m)) cut.push_back({d.s0 - 0.1, d.s1 + 0.1});
        // Sweeps from front to rear, with at marking where glass may start again. For a stretch of
        // 0.4 to 11.6 and a cut of 1.3 to 2.7 it yields 0.4 to 1.3 and 2.7 to 11.6. The doors must
        // be listed front to back, since a door listed late would already have been glazed over.
        // Cuts outside this section are skipped.
        double at = a;
        for (const Span& d : cut) {
            if (d.s1 <= at || d.s0 >= b) continue;
            // Gaps of 0.3 m or less stay plain body.
            if (d.s0 - at > 0.3) free.push_back({at, d.s0});
            at = std::max(at, d.s1);
        }
        if (b - at > 0.3) free.push_back({at, b});
    }
    std::vector<Span> panes;
    for (const Span& f : free) {
        const double len = f.s1 - f.s0;
        // The pane count is rounded to come nearest the wanted pitch: 8.9 m at a pitch of 1.5
        // gives 5.93, so 6 panes. The pitch must be above zero.
        const int n = std::max(1, static_cast<int>(std::lround(len / m.pillarPitch)));
        for (int i = 0; i < n; ++i) {
            double s0 = f.s0 + len * i / n, s1 = f.s0 + len * (i + 1) / n;
            // Neighbouring panes each give up 0.05 m, which leaves a 0.1 m pillar between them;
            // the outer edges of the stretch keep their full width.
            panes.push_back({s0 + (i > 0 ? 0.05 : 0), s1 - (i + 1 < n ? 0.05 : 0)});
        }
    }
    return panes;
}

Image PaintLivery(const Model& m) {
    const Colors c = ColorsOf(m);
    Image img(kTexWidth, kTexHeight, c.body);
    Painter p(img, m);
    PaintSide(p, m, c, Region::Left);
    PaintSide(p, m, c, Region::Right);
    PaintRoof(p, m, c);
    PaintFront(p, m, c);
    PaintRear(p, m, c);
    p.Clip(Region::Inner);
    // These are plain pixels, not metres, and the clip cuts the fill down to the inner region. One
    // even shade is enough there, because SectionMesh gives the whole underside a single point of
    // that region.
    img.Fill(-kFar, -kFar, 10 * kTexWidth, 10 * kTexHeight, Shade(c.body, 0.75));
    img.ClearClip();
    return img;
}

// ---------------------------------------------------------------- layout guide

namespace {

const Rgba8 kInk{20, 20, 20, 255}, kGlass{40, 100, 200, 255}, kDoor{210, 40, 40, 255},
    kLamp{230, 130, 20, 255}, kNote{110, 110, 110, 255}, kPaper{255, 255, 255, 255};

// A region's name in the middle of it.
void Label(Image& img, Region r, const std::string& text, int scale) {
    PixelRect px = RegionRect(r);
    const int tw = Image::TextWidth(text, scale);
    img.Label((px.x0 + px.x1 - tw) / 2.0, (px.y0 + px.y1 - 7 * scale) / 2.0, scale, text, kInk, kPaper);
}

// Outlines what PaintSide fills, using the same spans and heights, then adds a ruler and labels on
// top.
void GuideSide(Painter& p, const Model& m, Region side) {
    Image& img = p.img();
    p.Clip(side);
    const bool right = side == Region::Right;
    if (m.articulated.present)
        for (double s = m.FrontBodyEnd(); s < m.TrailerBodyStart(); s += 0.12)
            p.SideRect(side, s, s + 0.05, m.clearance, m.SideTop(), kNote);
    if (m.towTruck.present)
        p.SideRect(side, m.towTruck.cabLength, m.length, m.towTruck.bedHeight, m.towTruck.bedHeight + 0.02,
                   kNote);
    p.SideRect(side, 0, m.length, m.beltLine - 0.01, m.beltLine + 0.01, {200, 200, 200, 255});
    for (double a : m.axles) p.SideDisc(side, a, m.wheelRadius, m.ArchRadius(), true, kInk);
    for (const Span& w : WindowPanes(m, right))
        p.SideOutline(side, w.s0, w.s1, m.beltLine, m.WindowTop(), 2, kGlass);
    if (right) {
        int n = 0;
        for (const DoorSpec& d : m.doors) {
            // Doors are numbered from 1 in the order the model lists them.
            ++n;
            p.SideOutline(side, d.at - d.width / 2, d.at + d.width / 2, m.DoorBottom(), m.DoorTop(), 2,
                          kDoor);
            double x, y;
            p.SidePx(side, d.at, m.DoorTop() - 0.1, x, y);
            const std::string t = "D" + std::to_string(n);
            img.Text(x - Image::TextWidth(t, 2) / 2.0, y, 2, t, kDoor);
        }
    }
    // A tick every metre along the bottom edge, numbered every five.
    for (int s = 0; s <= static_cast<int>(m.length); ++s) {
        double x, y;
        p.SidePx(side, s, m.clearance, x, y);
        // Only whole metres get a tick, so a length of 11.9 ends at 11. The tick also runs down
        // through the gutter.
        const double len = s % 5 == 0 ? 12 : 6;
        img.Fill(x - 1, y - len, x + 1, y + kGutter, kInk);
        if (s % 5 == 0 && s > 0) {
            const std::string t = std::to_string(s) + "M";
            // The number stands on the rearward side of its tick, which is to the left on the
            // right-hand side of the body, where the picture is mirrored. Zero gets no number.
            img.Text(right ? x - Image::TextWidth(t, 1) - 4 : x + 4, y - 10, 1, t, kInk);
        }
    }
    const std::string name = right ? "RIGHT (KERB SIDE, DOORS)" : "LEFT (DRIVER SIDE)";
    // Between the first two axles, below the windows, where it hides the least.
    const int tw = Image::TextWidth(name, 2);
    double lx, ly;
    // Needs at least two axles. The height is midway between the skirt's top and the stripe's
    // bottom: a clearance of 0.3 and a belt line of 1.3 give 0.85.
    p.SidePx(side, (m.axles[0] + m.axles[1]) / 2, (m.clearance + 0.4 + m.beltLine - 0.3) / 2, lx, ly);
    img.Label(lx - tw / 2.0, ly - 7, 2, name, kInk, kPaper);
    double fx, fy, rx, ry;
    p.SidePx(side, 0, m.SideTop(), fx, fy);
    p.SidePx(side, m.length, m.SideTop(), rx, ry);
    // The front is at the left end of the left side's picture and at the right end of the right
    // side's, so both arrows and text offsets swap.
    const std::string f = right ? "FRONT >" : "< FRONT", r = right ? "< REAR" : "REAR >";
    img.Label(right ? fx - 6 - Image::TextWidth(f, 1) : fx + 6, fy + 4, 1, f, kInk, kPaper);
    img.Label(right ? rx + 6 : rx - 6 - Image::TextWidth(r, 1), ry + 4, 1, r, kInk, kPaper);
}

// Lamp, plate and window measures are written out again here and must match those in PaintFront
// and PaintRear; only the sign and the windscreen top come from shared functions.
void GuideEnds(Painter& p, const Model& m) {
    Image& img = p.img();
    p.Clip(Region::Front);
    const CapFrame& f = p.front();
    const double hw = f.halfWidth;
    p.EndRect(Region::Front, -hw + 0.1, hw - 0.1, m.windscreenBottom, WindscreenTop(f), kGlass, 2);
    double sh, s0, s1;
    RouteSign(m, f, sh, s0, s1);
    p.EndRect(Region::Front, -sh, sh, s0, s1, kInk, 1);
    for (double side : {-1.0, 1.0})
        p.EndRect(Region::Front, side * (hw - 0.45), side * (hw - 0.13), m.clearance + 0.4,
                  m.clearance + 0.58, kLamp, 2);
    p.EndRect(Region::Front, -0.26, 0.26, m.clearance + 0.1, m.clearance + 0.24, kInk, 1);
    Label(img, Region::Front, "FRONT", 2);

    p.Clip(Region::Rear);
    const CapFrame& r = p.rear();
    if (!m.towTruck.present) {
        const double top = m.WindowTop() - 0.05, bottom = std::max(m.beltLine, top - 0.75);
        p.EndRect(Region::Rear, -r.halfWidth + 0.35, r.halfWidth - 0.35, bottom, top, kGlass, 2);
    }
    for (double side : {-1.0, 1.0})
        p.EndRect(Region::Rear, side * (r.halfWidth - 0.32), side * (r.halfWidth - 0.08), m.clearance + 0.45,
                  m.clearance + 0.8, kLamp, 2);
    p.EndRect(Region::Rear, -0.26, 0.26, m.clearance + 0.1, m.clearance + 0.24, kInk, 1);
    Label(img, Region::Rear, "REAR", 2);

    p.Clip(Region::Inner);
    Label(img, Region::Inner, "INNER", 1);
    PixelRect in = RegionRect(Region::Inner);
    img.Text(in.x0 + 8, in.y0 + 8, 1, "PLAIN", kNote);
}

void GuideRoof(Painter& p, const Model& m) {
    Image& img = p.img();
    p.Clip(Region::Roof);
    if (m.articulated.present)
        for (double s = m.FrontBodyEnd(); s < m.TrailerBodyStart(); s += 0.12)
            p.RoofRect(s, s + 0.05, 0, 1, kNote);
    if (m.towTruck.present) p.RoofRect(m.towTruck.cabLength - 0.02, m.towTruck.cabLength + 0.02, 0, 1, kNote);
    PixelRect px = RegionRect(Region::Roof);
    Label(img, Region::Roof, "ROOF", 3);
    img.Text(px.x0 + 8, px.y0 + 8, 1, "< FRONT      RIGHT (KERB) EDGE ALONG THE TOP", kNote);
    // Text at scale 1 is 7 pixels high, so starting 15 above the edge leaves 8 free, the same
    // margin as at the top.
    img.Text(px.x0 + 8, px.y1 - 15, 1, "LEFT EDGE ALONG THE BOTTOM", kNote);
    const std::string name = m.name + "  1024x512";
    img.Text(px.x1 - 8 - Image::TextWidth(name, 2), px.y1 - 8 - 14, 2, name, kInk);
}

}  // namespace

// Lays out the empty sheet first, without a clip, so the frames of all regions can be drawn in one
// go; the guide functions then draw over it region by region.
Image PaintLayoutGuide(const Model& m) {
    Image img(kTexWidth, kTexHeight, {190, 190, 190, 255});
    for (Region r : {Region::Left, Region::Right, Region::Roof, Region::Front, Region::Rear, Region::Inner}) {
        PixelRect px = RegionRect(r);
        img.Fill(px.x0 + 1, px.y0 + 1, px.x1 - 1, px.y1 - 1, kPaper);
        // The mapped area, inside the gutter.
        img.Outline(px.x0 + kGutter, px.y0 + kGutter, px.x1 - kGutter, px.y1 - kGutter, 1,
                    {150, 150, 150, 255});
        img.Outline(px.x0, px.y0, px.x1, px.y1, 1, kInk);
    }
    Painter p(img, m);
    GuideSide(p, m, Region::Left);
    GuideSide(p, m, Region::Right);
    GuideRoof(p, m);
    GuideEnds(p, m);
    img.ClearClip();
    return img;
}

// The return after the switch covers a value outside the enum, for which control would otherwise
// run off the end.
const char* RegionName(Region r) {
    switch (r) {
        case Region::Left:
            return "LEFT";
        case Region::Right:
            return "RIGHT";
        case Region::Roof:
            return "ROOF";
        case Region::Front:
            return "FRONT";
        case Region::Rear:
            return "REAR";
        case Region::Inner:
            return "INNER";
    }
    return "";
}

}  // namespace vehiclegen
