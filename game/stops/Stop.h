#pragma once
// A stop: a trigger volume where vehicles halt, a marker that shows the stop's state and a group of
// waiting passengers below it. It claims the trolleybus that enters, holds an AI driver and works
// its doors (or waits for the player to work them), sends every passenger to a door, lets the
// vehicle go once all have boarded, stays closed for `reloadTime` and then puts its passengers back.
// A vehicle that gets `criticDistance` away during service frees the stop at once.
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
    eng::Ref<eng::SceneObject> troll;  // root of the vehicle being served
    eng::Ref<Trolleybus> _trolleybus;
    float reloadTime = 15;      // s closed after a served vehicle has been let go
    float criticDistance = 15;  // m from the stop at which a served vehicle is released
    float distanceToTroll = 0;
    bool stopAreWorking = false;
    bool stopOccupied = false;
    bool stopIsReloading = false;
    std::vector<eng::Ref<Passenger>> passenger;
    std::vector<eng::Vector3> originalPositions;
    eng::Ref<eng::MeshRenderer> meshRenderer;  // the marker
    eng::MaterialDesc red, yellow, green;

    void Start() override;
    void OnTriggerEnter(eng::Collider& other) override;

    // "free", "serving", "departing" or "reloading", from the flags.
    const char* StateName() const;
    // Passengers collected at start whose objects are active (waiting or walking).
    int WaitingCount() const;
    bool AllPassengersDisabled() const;

    template <class V>
    void Reflect(V& v) {
        v("reloadTime", reloadTime);
        v("criticDistance", criticDistance);
        v("meshRenderer", meshRenderer);
        v("red", red);
        v("yellow", yellow);
        v("green", green);
    }

private:
    eng::Task StopWorker();
    eng::Task CheckDistanceToTroll();
    eng::Task SetMarkerColors();
    eng::Task FixStop();
    void RestartStop();
    bool Gone() const { return !troll; }
    bool Far() const { return distanceToTroll >= criticDistance; }
    void Release();

    eng::BoxCollider* box_ = nullptr;
    eng::TaskHandle worker_;
    std::shared_ptr<eng::Material> red_, yellow_, green_;
};

}  // namespace game
