#pragma once
// The AI driver of a trolleybus: steers to the next waypoint every frame, looks ahead with short
// rays every physics step and either drives on or brakes.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/rigidbody.h"
#include "game/traffic/Junction.h"

namespace game {

class Trolleybus;

class TrollAI {
public:
    struct SensorRay {
        eng::Vector3 startOffset;  // body frame
        eng::Vector3 direction;    // body frame, normalised before casting
        std::string debugName;
        bool isSideSensor = false;
    };

    bool boost = false;
    float boostValue = 1;  // m/s given by one push
    bool dual = false;     // doubles the brake torque
    float speedLimitMultiplier = 2;
    bool onStop = false;  // a stop holds the vehicle
    float distanceTreshold = 5;
    eng::Ref<eng::SceneObject> whatISee;
    float sensorFrontOffset = 1.8f;
    float sensorSideOffset = 0.6f;
    float sensorEndShift = 1;
    float sensorLength = 3;
    float shtangiTimeout = 0;
    std::vector<SensorRay> sensorRays;
    std::vector<SensorRay> priorityRays;

    // Right of way at the junction being passed (none away from one), for the dump as well: the way
    // taken, the distance from the front to its entry, whether the driver gives way and to whom.
    // A vehicle driven by hand announces itself instead, with every way it may be taking
    // (`junctionWay` is then -1 unless its route or its lane leaves only one).
    eng::Ref<Junction> junction;
    int junctionWay = -1;
    std::vector<int> junctionWays;
    float junctionDistance = 0;
    bool insideJunction = false;
    bool givingWay = false;
    eng::Ref<Trolleybus> givingWayTo;

    void Init(Trolleybus* t);
    void UpdateAI();
    void Brain(eng::Rigidbody& rb);

    // The ray tables for the current sensor fields.
    void BuildRays();
    // Priority and obstacle checks of one physics step; true when the vehicle may drive on.
    bool PriorityGranted();
    bool ObstacleAhead(eng::Rigidbody& rb);
    // The junction rule of one physics step: true when the driver gives way and must brake now to
    // stop before the junction.
    bool GiveWay(eng::Rigidbody& rb);
    // For a vehicle driven by hand, one physics step: tells the junction it approaches or is in that
    // it is there and which ways it may take (from its route when it follows one through, else from
    // its lane and heading, else every way), so that the AI gives way to it as to one of its own.
    void AnnounceAtJunctions(eng::Rigidbody& rb);

    template <class V>
    void Reflect(V& v) {
        v("boost", boost);
        v("boostValue", boostValue);
        v("dual", dual);
        v("speedLimitMultiplier", speedLimitMultiplier);
        v("distanceTreshold", distanceTreshold);
        v("sensorFrontOffset", sensorFrontOffset);
        v("sensorSideOffset", sensorSideOffset);
        v("sensorEndShift", sensorEndShift);
        v("sensorLength", sensorLength);
    }

private:
    eng::Task StuckPush();
    void SteerTowards(eng::Vector3 target, int waypointCount);
    const JunctionPassage* CurrentPassage() const;
    void LeaveJunction();
    const std::vector<eng::Ref<Junction>>& Junctions();
    Trolleybus* main = nullptr;
    std::vector<eng::Ref<Junction>> junctions_;  // of the map, looked up once
    double junctionsFound_ = -1;
};

}  // namespace game
