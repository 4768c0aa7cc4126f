#pragma once
// A plate with lines of text on it: street names at junctions, the name and routes of a stop. The
// text is drawn once, when the plate starts, onto a picture of its own on the plate's renderer.
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace game {

class SignPlate : public eng::Component {
public:
    std::vector<std::string> lines;  // top to bottom, UTF-8
    eng::Color background{0.1f, 0.25f, 0.6f, 1};
    eng::Color ink{1, 1, 1, 1};
    int pixelWidth = 256, pixelHeight = 64;

    void Start() override;
    // The lines joined with " / " (for the state dump and tests).
    std::string Shown() const;
    bool drawn() const { return drawn_; }

    template <class V>
    void Reflect(V& v) {
        v("lines", lines);
        v("background", background);
        v("ink", ink);
        v("pixelWidth", pixelWidth);
        v("pixelHeight", pixelHeight);
    }

private:
    bool drawn_ = false;
};

}  // namespace game
