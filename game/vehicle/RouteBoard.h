#pragma once
// A route board of a trolleybus: the route number and where it goes, written on a picture of its
// own that follows the vehicle's route ("В парк" when it has none), dark by day and glowing while
// the head lamps are on.
#include <string>

#include "engine/core/object.h"
#include "engine/render/mesh_renderer.h"

namespace game {

class Trolleybus;

class RouteBoard : public eng::Component {
public:
    eng::Ref<Trolleybus> troll;
    eng::Ref<eng::SceneObject> lamps;  // lit while this group is switched on
    bool showNumber = true;
    bool showDestination = true;
    int pixelWidth = 256, pixelHeight = 64;

    void Start() override;
    void Update() override;

    template <class V>
    void Reflect(V& v) {
        v("troll", troll);
        v("lamps", lamps);
        v("showNumber", showNumber);
        v("showDestination", showDestination);
        v("pixelWidth", pixelWidth);
        v("pixelHeight", pixelHeight);
    }

    // What the board says now: the route number (empty without a route) and the destination.
    std::string Number() const;
    std::string Destination() const;
    // The lines shown, joined with " / " (for the state dump and tests).
    std::string Shown() const { return shown_; }
    bool lit() const { return lit_; }

private:
    void Redraw();
    void SetLit(bool on);
    const void* route_ = nullptr;  // the route the picture was drawn for
    std::string shown_;
    bool lit_ = false;
    bool drawn_ = false;
};

// The board text of a vehicle without a route.
inline constexpr const char* kDepotBoard = "В парк";
// The board text of a route that runs round and back to its start.
inline constexpr const char* kRingBoard = "Кольцевой";

}  // namespace game
