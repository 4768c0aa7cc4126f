#pragma once
// The status panel of the vehicle under control: lamps for poles, doors, driver, blinkers and
// brake, the battery bar, the route label, the frame-rate label (when chosen in the settings) and
// the F2 text overlay with every value in words.
#include <string>

#include "engine/core/frame_phases.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/graphic.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

namespace game {

class Switcher;
class Trolleybus;

class DebugInfo : public eng::Component {
public:
    eng::Ref<eng::Text> text;  // the overlay: its own object's text, hidden at start
    // A dark panel under the overlay, shown with it and fitted round its lines, so the text reads
    // over a bright sky or a white bus as well as over the road.
    eng::Ref<eng::Image> backing;
    eng::Ref<eng::Text> routeLabel;
    eng::Ref<eng::Text> fps;
    eng::Ref<Switcher> switcher;
    std::string trollName, trollStatus, doorsStatus, controls, blinkers, ax, route;
    eng::Vector3 position;
    bool AI = false;
    eng::Ref<eng::Slider> AX_indicator;
    eng::Ref<eng::Image> sliderColor;
    eng::Ref<eng::Image> control, shtangi, doorsOpen, doorsClose, leftBlinker, rightBlinker, brake;
    int _FPS = 0;
    float speed = 0;  // km/h

    template <class V>
    void Reflect(V& v) {
        v("backing", backing);
        v("routeLabel", routeLabel);
        v("fps", fps);
        v("AX_indicator", AX_indicator);
        v("control", control);
        v("shtangi", shtangi);
        v("doorsOpen", doorsOpen);
        v("doorsClose", doorsClose);
        v("leftBlinker", leftBlinker);
        v("rightBlinker", rightBlinker);
        v("brake", brake);
    }

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;

    // The overlay for the values now held (also what tests and the state dump read).
    std::string OverlayText() const;
    // The lines below it on screen: the average time of each phase of the frame loop. Readings of the
    // real clock, so they stay out of the state dump.
    static std::string PhaseText(const eng::FramePhases& phases);
    // The name a model is shown by.
    static std::string DisplayName(const std::string& objectName);
    // Colours of the battery bar and the frame-rate label.
    static eng::Color ChargeColour(bool hasBattery, float charge);
    static eng::Color FpsColour(int fps);
    bool overlayShown() const { return text && text->enabled(); }

private:
    Trolleybus* Followed() const;
    void FitBacking();
    void RefreshFpsLabel();
};

}  // namespace game
