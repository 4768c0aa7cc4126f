#pragma once
// The link of a two-car train as a save keeps it: the leading car's joint that holds the second car
// by its front, the point of the leading car the second car steers by, and the second car's CME.
// The map builder writes the trains a map starts with; these put a saved train together again.
#include <string>

#include "engine/core/result.h"
#include "engine/math/math.h"

namespace game {

class CME;
class Trolleybus;

struct TrainLink {
    eng::Vector3 anchor;           // the coupling on the leading car, its body frame
    eng::Vector3 connectedAnchor;  // and on the second car, in that car's frame
    eng::Vector3 steerPoint;       // the leading car's point the second car steers by, its frame
};

// The link of the train whose second car carries `car`; false when the leading car or its joint
// holding this car is gone.
bool TrainLinkOf(const CME& car, TrainLink& out);

// Couples `car` behind `lead` as a train's second car: the joint on the leading car, the steer
// point, the car's CME (which ties its poles down) and the car made a trailer its own driver and
// the route menu leave alone. Fails, saying why, when the two are the same vehicle, the car is
// already a second car, a body is missing, or the two couplings stand too far apart (the joint
// would fling the car onto the leading one).
eng::Result<> CoupleAsTrain(Trolleybus& lead, Trolleybus& car, const TrainLink& link);

// Two coupling points further apart than this are not a coupling that was saved whole.
inline constexpr float kMaxCouplingGap = 1.0f;

}  // namespace game
