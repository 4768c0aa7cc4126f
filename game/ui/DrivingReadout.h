#pragma once
// The small readout of the vehicle under control: speed, traction power and pole state, with the
// key hints below it, each on a dark see-through panel that keeps it readable over any scene. F1
// hides and shows the hints. Every text comes from the language table.
#include <string>

#include "engine/core/object.h"
#include "game/vehicle/Trolleybus.h"

namespace eng {
class Text;
}

namespace game {

class Trolleybus;

class DrivingReadout : public eng::Component {
public:
    eng::Ref<eng::Text> status;             // speed and power
    eng::Ref<eng::Text> hints;              // key hints; filled once per language
    eng::Ref<eng::SceneObject> hintsPanel;  // switched off and on by the hide key
    float speedFactor = 3.6f;               // m/s to km/h

    void Start() override;
    void Update() override;

    template <class V>
    void Reflect(V& v) {
        v("status", status);
        v("hints", hints);
        v("hintsPanel", hintsPanel);
        v("speedFactor", speedFactor);
    }

    // The readout for one vehicle (also what tests check).
    std::string StatusText(const Trolleybus& t) const;
    bool hintsShown() const;
    void ToggleHints();

private:
    eng::Ref<Trolleybus> shown_;
    double nextSearch_ = 0;
};

}  // namespace game
