#pragma once
// Trip statistics of one trolleybus: the distance the player drives it (manual driving, under
// control) goes into the statistics store as "Probeg_" + the vehicle's name, in kilometres, and
// every passenger boarding the player's vehicle adds one to "Passengers".
//
// The distance is committed on Tab, Escape or the "Pause" button once it reaches 9 m, and whatever
// is left when the vehicle's object is switched off or destroyed (leaving the map, removing the
// vehicle, quitting), so no driven distance is lost.
#include <string>

#include "engine/core/object.h"
#include "engine/core/task.h"

namespace game {

class Trolleybus;

class TrollStatistic {
public:
    eng::Vector3 lastPosition;
    float totalDistance = 0;       // metres driven and not yet in the store
    float odometerMultiplier = 1;  // scale of TotalDistance()
    int passengersBoarded = 0;     // passengers that boarded this vehicle in this run (any driver)

    void Init(Trolleybus* trolleybus);
    void UpdateStatistic();
    void UpdatePassengers();
    float TotalDistance() const { return totalDistance * odometerMultiplier; }
    // Adds all of totalDistance to the store now (no minimum); nothing when it is 0.
    void Commit();
    // The store key of this vehicle's mileage.
    std::string MileageKey() const;

    template <class V>
    void Reflect(V& v) {
        v("odometerMultiplier", odometerMultiplier);
    }

private:
    eng::Task Sampler();
    Trolleybus* main = nullptr;
};

// Commits the unflushed distance of the trolleybus on its object when that object is switched off
// or destroyed. TrollStatistic::Init adds it; scene files need not name it.
class TrollStatisticKeeper : public eng::Component {
public:
    void OnDisable() override;
    template <class V>
    void Reflect(V&) {}
};

}  // namespace game
