#pragma once
// The body shell of a model as lofted sections: a cross-section (sides, roof) swept from the front
// to the rear, narrowed and lowered at rounded ends. The mesh builder and the livery painter both
// read these, so paint and geometry always agree.
#include <vector>

#include "tools/vehiclegen/layout.h"
#include "tools/vehiclegen/model.h"

namespace vehiclegen {

// How an end of a section is rounded: in plan a corner of `radius`, the roof dropping by `drop` at
// the very end, drawn with `segments` steps.
struct EndShape {
    double radius = 0.08;
    double drop = 0;
    int segments = 1;
};
EndShape EndShapeFor(const std::string& style);
// The plain square end of a section that meets another one (joint, cab back).
EndShape InnerEnd();

struct Section {
    double s0 = 0, s1 = 0;    // along the vehicle
    double top = 0;           // roof height
    double roofRadius = 0.1;  // shoulder radius of the cross-section
    int roofSegments = 2;
    bool smoothRoof = false;
    EndShape frontEnd, rearEnd;
    Region frontCap = Region::Front, rearCap = Region::Rear;
    bool onTrailer = false;  // belongs to the rear body of an articulated model
};

// The sections of a model, front to back: one for a rigid bus, two for an articulated one (the second
// on the trailer), cab and bed for the tow truck.
std::vector<Section> SectionsOf(const Model& m);

// Shape of a section end at distance d in from the end (0 at the end face): the half width scale
// and the roof drop there.
void EndProfile(const EndShape& e, double halfWidth, double d, double& scale, double& drop);

// How far back a point of the front face at height y sits because the windscreen leans back (0 below
// the windscreen, the model's rake at the roof). Only the first section's front end leans.
double RakeShift(const Model& m, const Section& sec, double y);

// Height above which a dropping roof end bends down.
double DropStart(const Section& sec, const Model& m);

struct Pt2 {
    double x = 0, y = 0;
};
// The cross-section `d` in from one end of a section (narrowed and lowered as that end shape says):
// right bottom, right side top, over the roof, left side top, left bottom.
std::vector<Pt2> SectionRing(const Model& m, const Section& sec, const EndShape& end, double d);
// Position of each ring point across the roof, 0 at the right side top to 1 at the left (the ring's
// bottom points get -1).
std::vector<double> RoofFractions(const Model& m, const Section& sec);

// Where a painted feature at (s, y) lands: the common mapping of body points to livery regions.
struct BodyMap {
    double length, clearance, sideTop;
    explicit BodyMap(const Model& m) : length(m.length), clearance(m.clearance), sideTop(m.SideTop()) {}
    RegionPoint Left(double s, double y) const {
        return {s / length, (y - clearance) / (sideTop - clearance)};
    }
    RegionPoint Right(double s, double y) const {
        return {1 - s / length, (y - clearance) / (sideTop - clearance)};
    }
    // t: 0 at the right (kerb) edge of the roof, 1 at the left; seen from above the kerb is on top.
    RegionPoint Roof(double s, double t) const { return {s / length, 1 - t}; }
};

// The flat end faces: half width and top of the front face of the first section and of the rear face
// of the last one, and the mapping of points on them.
struct CapFrame {
    double halfWidth = 1, bottom = 0, top = 1;
    RegionPoint Front(double x, double y) const {
        return {(x + halfWidth) / (2 * halfWidth), (y - bottom) / (top - bottom)};
    }
    RegionPoint Rear(double x, double y) const {
        return {(halfWidth - x) / (2 * halfWidth), (y - bottom) / (top - bottom)};
    }
};
CapFrame FrontCapFrame(const Model& m);
CapFrame RearCapFrame(const Model& m);

}  // namespace vehiclegen
