#pragma once
// A stop: a trigger volume where vehicles halt, a marker that shows the stop's state and a group of
// waiting passengers below it. It claims the trolleybus that enters, holds an AI driver and works
// its doors (or waits for the player to work them), sends every passenger to a door, lets the
// vehicle go once all have boarded, stays closed for `reloadTime` and then puts its passengers back.
// A vehicle that gets `criticDistance` away during service frees the stop at once.
//
// A vehicle that is already inside the zone when the stop becomes free (it came in while another was
// served or while the stop reloaded) is claimed then, unless it is the one the stop has just served
// or let go: that one must leave the zone first. Every claim starts a numbered service; a service
// task that wakes to find a newer number ends without touching the stop.
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"

namespace game {

class Trolleybus;
class Passenger;

class Stop : public eng::Component {
public:
    // Why the stop does not claim what touched its zone (None: it claims it).
    enum class Refusal { None, NotAVehicle, NoBotBrake, Trailer, Occupied, Departing, Reloading, JustServed };

    eng::Ref<eng::SceneObject> troll;  // root of the vehicle being served
    eng::Ref<Trolleybus> _trolleybus;
    float reloadTime = 15;      // s closed after a served vehicle has been let go
    float criticDistance = 15;  // m from the stop at which a served vehicle is released
    float distanceToTroll = 0;
    // Seed of the draw that sends passengers to doors; every service draws the same sequence.
    int drawSeed = 1;
    bool stopAreWorking = false;
    bool stopOccupied = false;
    bool stopIsReloading = false;
    std::vector<eng::Ref<Passenger>> passenger;
    std::vector<eng::Vector3> originalPositions;
    eng::Ref<eng::MeshRenderer> meshRenderer;  // the marker
    eng::MaterialDesc red, yellow, green;

    void Start() override;
    void OnTriggerEnter(eng::Collider& other) override;
    void OnTriggerStay(eng::Collider& other) override;
    void OnTriggerExit(eng::Collider& other) override;

    // The claim test, each condition on its own: the first that refuses `other`.
    Refusal ClaimRefusal(const eng::Collider& other) const;
    static const char* RefusalName(Refusal r);
    // Number of the latest claim (0 before the first).
    int service() const { return service_; }

    // "free", "serving", "departing" or "reloading", from the flags.
    const char* StateName() const;
    // Passengers collected at start whose objects are active (waiting or walking).
    int WaitingCount() const;
    bool AllPassengersDisabled() const;

    template <class V>
    void Reflect(V& v) {
        v("reloadTime", reloadTime);
        v("criticDistance", criticDistance);
        v("drawSeed", drawSeed);
        v("meshRenderer", meshRenderer);
        v("red", red);
        v("yellow", yellow);
        v("green", green);
    }

private:
    void TryClaim(eng::Collider& other);
    eng::Task StopWorker(int service);
    eng::Task CheckDistanceToTroll();
    eng::Task SetMarkerColors();
    eng::Task FixStop();
    void RestartStop();
    // The vehicle of service `n` is gone: cleared by a reset, destroyed, or a newer claim took over.
    bool Gone(int n) const { return !troll || service_ != n; }
    bool Far() const { return distanceToTroll >= criticDistance; }
    void Release();

    eng::BoxCollider* box_ = nullptr;
    eng::TaskHandle worker_;
    int service_ = 0;
    eng::Ref<eng::SceneObject> justServed_;  // must leave the zone before it can be claimed again
    std::shared_ptr<eng::Material> red_, yellow_, green_;
};

}  // namespace game
