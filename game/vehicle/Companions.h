#pragma once
// The companions of a trolleybus whose behaviour arrives with later subsystems: each keeps its back
// reference and its scene fields so vehicle templates can already set them; the controller calls them
// in their fixed places. Doors, lamps, the speedometer and trip statistics live in their own files, included
// here.
#include <vector>

#include "engine/core/object.h"
#include "game/liveries/TrollRepaints.h"
#include "game/stops/TrollStatistic.h"
#include "game/vehicle/TrollDoors.h"
#include "game/vehicle/TrollLights.h"
#include "game/vehicle/TrollSpeedometer.h"

namespace game {

class Trolleybus;

class TrollMirrors {
public:
    void Bind(Trolleybus* t) { main = t; }
    void UpdateMirrors() {}
    template <class V>
    void Reflect(V&) {}

private:
    Trolleybus* main = nullptr;
};

}  // namespace game
