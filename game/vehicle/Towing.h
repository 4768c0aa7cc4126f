#pragma once
// Towing a broken-down trolleybus with the tow truck. The truck's KTG looks behind it for the
// TowTrigger at the front of a towable vehicle, shows a marker while one is in reach and couples the
// two bodies with a joint on the towing key; the Towed vehicle then follows: it steers towards the
// truck, takes a fifth of its throttle, never brakes and keeps its poles down.
#include <string>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/result.h"
#include "engine/core/task.h"
#include "engine/physics/configurable_joint.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"

namespace game {

class Trolleybus;
class BotBrake;
class Towed;

// On the coupling spot of a towable vehicle (a trigger collider tagged "TowTrigger").
class TowTrigger : public eng::Component {
public:
    eng::Ref<Trolleybus> troll;  // found among the object's parents at start

    void Start() override;

    template <class V>
    void Reflect(V&) {}
};

// On the tow truck's body, next to its Trolleybus.
class KTG : public eng::Component {
public:
    eng::Ref<eng::SceneObject> scepka;  // the tow bar, shown while coupled
    eng::Transform* trigger = nullptr;  // origin and direction of the coupling probe
    eng::Ref<Towed> towedTroll;         // in reach, or being towed
    bool isTowing = false;
    eng::Vector3 jointAnchor;                // the joint's anchor on the truck, body frame
    eng::Ref<eng::SceneObject> cylinder;     // the marker while a vehicle is in reach
    eng::Vector3 position;                   // the marker's place on the truck
    eng::Quaternion rotation;                // and its turn
    float height = 2, radius = 0.5f;         // the marker's size
    eng::MaterialDesc triggerMaterial;       // the marker's look
    eng::Ref<eng::ConfigurableJoint> joint;  // while coupled
    eng::Rigidbody* rb = nullptr;
    Trolleybus* troll = nullptr;
    float towingSpeed = 4;  // m/s: the truck's limit while it tows
    // The truck's own limit, kept while it tows and given back when it lets go.
    float ownMaxSpeed = 0;

    // Couples to the vehicle in reach, or lets go of the one in tow; only under control.
    void SwitchTowing();
    // Couples at once to a vehicle that already stands at the tow bar (a save being loaded), under
    // control or not. Fails, saying why, when the truck tows already, a body is missing or the two
    // tow points stand too far apart.
    eng::Result<> CoupleAtOnce(Towed& towed);
    // The joint's anchors in the world and the distance between them (0 when not coupled).
    bool JointAnchors(eng::Vector3& onTruck, eng::Vector3& onTowed) const;
    float Separation() const;

    void Start() override;
    void Update() override;
    void FixedUpdate() override;

    template <class V>
    void Reflect(V& v) {
        v("scepka", scepka);
        v("trigger", trigger);
        v("jointAnchor", jointAnchor);
        v("position", position);
        v("rotation", rotation);
        v("height", height);
        v("radius", radius);
        v("triggerMaterial", triggerMaterial);
        v("towingSpeed", towingSpeed);
    }

private:
    // Takes the truck's own body and controller (at start, or earlier for a coupling at load).
    void Bind();
    void Probe();
    void ShowMarker();
    void HideMarker();
    // The steps of a coupling that a coupling at load shares.
    void LimitSpeed();
    void HazardOn(Towed& towed);
    void ShowBar(const Towed& towed);
    void AddJoint(const Towed& towed);
    eng::Task Couple();
    void Uncouple();
};

// On every towable trolleybus body.
class Towed : public eng::Component {
public:
    bool active = false;  // being towed
    eng::Ref<Trolleybus> trolleybus;
    eng::Ref<Trolleybus> tyagach;  // the towing vehicle
    eng::Ref<BotBrake> botBrake;
    eng::Vector3 connectedAnchor;  // the joint's anchor on this vehicle, body frame
    // Steering demand per metre the truck stands to the side (towards it): how sharply the bus's
    // front wheels follow depends on its wheelbase and where the joint holds it.
    float followSteering = 0.25f;
    eng::Rigidbody* carRigidbody = nullptr;
    eng::Vector3 com;

    // Free <-> towed; only the tow truck calls it.
    void SwitchState();
    // Takes the own controller and body (at start, or earlier for a coupling at load).
    void Bind();

    void Start() override;
    void FixedUpdate() override;

    template <class V>
    void Reflect(V& v) {
        v("botBrake", botBrake);
        v("connectedAnchor", connectedAnchor);
        v("followSteering", followSteering);
    }
};

}  // namespace game
