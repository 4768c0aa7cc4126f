#pragma once
// The controller of every trolleybus: driving state, poles, views, route, and the ten companions it
// calls in a fixed order every physics step, every frame and after every frame.
#include <vector>

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "game/vehicle/Companions.h"
#include "game/vehicle/FallRescue.h"
#include "game/vehicle/TrollAI.h"
#include "game/vehicle/TrollMove.h"
#include "game/vehicle/TrollSounds.h"

namespace game {

class Shtanga;
class Path;

class Trolleybus : public eng::Component {
public:
    bool AI = true;
    bool thisTrolleybusCanRunOnRoutes = true;
    std::vector<eng::Ref<eng::SceneObject>> camerasObjects;  // active exactly while under control
    eng::Ref<eng::SceneObject> thisTrollRoot;
    bool activeControl = false;
    bool isOn = false;  // traction power available
    bool isBraking = false;
    bool emergencyBraking = false;  // the driver's emergency brake (with isBraking): the full brake
    float resetTimer = 0;           // s the T key has been held, summed over presses
    eng::Rigidbody* carRigidbody = nullptr;
    eng::Vector3 com;  // centre of mass, body frame
    eng::Transform* _transform = nullptr;
    float motorInput = 0;
    float steeringInput = 0;
    float vehicleWidth = 2;  // m
    std::vector<eng::Ref<Shtanga>> shtangi;
    std::vector<eng::Ref<eng::Camera>> cameras;
    int camIndex = 0;
    eng::Ref<Path> path;
    float distanceTreshold = 5;
    int nextWaypoint = -1;
    int startWP = 0;

    TrollMove trollMove;
    TrollAI trollAI;
    TrollPlayerControl trollPlayerControl;
    TrollSpeedometer trollSpeedometer;
    TrollDoors trollDoors;
    TrollLights trollLights;
    TrollRepaints trollRepaints;
    TrollSounds trollSounds;
    TrollStatistic trollStatistic;
    TrollMirrors trollMirrors;
    FallRescue fallRescue;

    void SwitchToManual();
    void SwitchToAuto();
    bool ShtangiIsConnected() const;
    void StartRoute();
    // The vehicle runs on a traction battery (its root carries a Battery component).
    bool HasBattery() const;
    // The rear car of a train: the leading car drives its wheels (a CME on this object), so its own
    // drive train, driver and motor sound stand aside.
    bool DrivenByLeader() const;
    // Shows this vehicle's views while it is under control (its current one, unless one is on) and
    // hides them otherwise; the switcher calls it so the views move in the same frame as control.
    void UpdateViews();

    void OnEnable() override;
    void FixedUpdate() override;
    void Update() override;
    void LateUpdate() override;

    template <class V>
    void Reflect(V& v) {
        v("AI", AI);
        v("thisTrolleybusCanRunOnRoutes", thisTrolleybusCanRunOnRoutes);
        v("camerasObjects", camerasObjects);
        v("thisTrollRoot", thisTrollRoot);
        v("activeControl", activeControl);
        v("com", com);
        v("vehicleWidth", vehicleWidth);
        v("shtangi", shtangi);
        v("cameras", cameras);
        v("camIndex", camIndex);
        v("path", path);
        v("distanceTreshold", distanceTreshold);
        v("nextWaypoint", nextWaypoint);
        v("startWP", startWP);
        v("trollMove", trollMove);
        v("trollAI", trollAI);
        v("trollPlayerControl", trollPlayerControl);
        v("trollSpeedometer", trollSpeedometer);
        v("trollDoors", trollDoors);
        v("trollLights", trollLights);
        v("trollRepaints", trollRepaints);
        v("trollSounds", trollSounds);
        v("trollStatistic", trollStatistic);
        v("trollMirrors", trollMirrors);
    }

private:
    eng::Task RouteStart();
    void CycleView();
    void ToggleDriver();
    void TrackWaypoints();
    void ResetHold();
    bool AnyCameraEnabled() const;
};

}  // namespace game
