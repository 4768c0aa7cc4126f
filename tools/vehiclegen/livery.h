#pragma once
// The two pictures every model ships: its default livery (the body texture) and the layout guide
// that shows a painter where each part of the body lands on the texture.
#include <vector>

#include "tools/vehiclegen/image.h"
#include "tools/vehiclegen/model.h"

namespace vehiclegen {

// A span along one side of the body (s from the front face).
struct Span {
    double s0, s1;
};

// The side windows of a model, front to back; the right (kerb) side leaves the doorways out.
std::vector<Span> WindowPanes(const Model& m, bool rightSide);

Image PaintLivery(const Model& m);
Image PaintLayoutGuide(const Model& m);

}  // namespace vehiclegen
