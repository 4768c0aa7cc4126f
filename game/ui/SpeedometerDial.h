#pragma once
// The face of a speedometer panel: rim, face, a scale of ticks and numbers, a red band at the top
// of the range and the hub. It is drawn with the interface, so it scales with the screen. The
// needle is a separate image turned by the vehicle's speedometer; with the needle pointing left
// (towards -x of its own rectangle) when unturned, the scale here stands where it points.
#include <string>

#include "engine/ui/graphic.h"

namespace game {

class SpeedometerDial : public eng::Graphic {
public:
    float maxSpeed = 120;  // km/h at the end of the scale
    float minAngle = 15;   // needle angle at 0 km/h (degrees, counter-clockwise)
    float maxAngle = -200;
    float majorStep = 20;  // km/h between numbered ticks
    float minorStep = 10;  // km/h between small ticks
    float redFrom = 100;   // km/h where the red band begins (beyond maxSpeed: none)
    eng::Color rimColor{0.15f, 0.15f, 0.16f, 1};
    eng::Color faceColor{0.95f, 0.93f, 0.86f, 1};
    eng::Color tickColor{0.08f, 0.08f, 0.08f, 1};
    eng::Color numberColor{0.08f, 0.08f, 0.08f, 1};
    eng::Color redColor{0.85f, 0.1f, 0.08f, 1};
    eng::Color hubColor{0.2f, 0.2f, 0.2f, 1};
    float rimWidth = 0.06f;  // fractions of the radius
    float tickLength = 0.12f;
    float numberSize = 0.15f;
    std::string font = "Fonts/DejaVuSans.ttf";

    template <class V>
    void Reflect(V& v) {
        v("color", color);
        v("raycastTarget", raycastTarget);
        v("maxSpeed", maxSpeed);
        v("minAngle", minAngle);
        v("maxAngle", maxAngle);
        v("majorStep", majorStep);
        v("minorStep", minorStep);
        v("redFrom", redFrom);
        v("rimColor", rimColor);
        v("faceColor", faceColor);
        v("tickColor", tickColor);
        v("numberColor", numberColor);
        v("redColor", redColor);
        v("hubColor", hubColor);
        v("rimWidth", rimWidth);
        v("tickLength", tickLength);
        v("numberSize", numberSize);
        v("font", font);
    }

    // The direction (unit vector in the dial's own space) the needle points at for a speed.
    eng::Vector2 Direction(float kmh) const;
    void Paint(const eng::UiDrawContext& ctx) const override;
};

}  // namespace game
