/*
 * Joins two separate trolleybuses into a train, and reads the geometry of an existing coupling so
 * that it can be used for another pair. TrainLinkOf takes the anchors from the joint and the
 * steering point from the car's CME; CoupleAsTrain builds the same joint and CME from such a link.
 * The joint sits on the leading car, which is where the lookup expects it.
 */
#include "game/vehicle/TrainCoupling.h"

#include "engine/core/world.h"
#include "engine/physics/configurable_joint.h"
#include "engine/physics/rigidbody.h"
#include "game/vehicle/BotBrake.h"
#include "game/vehicle/Sections.h"
#include "game/vehicle/Trolleybus.h"

namespace game {
namespace {

// The coupler between the cars: no play along any axis; it nods, swings through the curves and
// rolls a little, as the map builder's trains do.
void SetUpCoupler(eng::ConfigurableJoint& j, eng::Rigidbody& car, const TrainLink& link) {
    // The car may pitch 8 degrees either way, swing 50 and roll 5. Locked axes hold the two
    // anchors together, and projection corrects what drift remains.
    j.connectedBody = &car;
    j.anchor = link.anchor;
    j.autoConfigureConnectedAnchor = false;
    j.connectedAnchor = link.connectedAnchor;
    j.xMotion = j.yMotion = j.zMotion = eng::ConfigurableJointMotion::Locked;
    j.angularXMotion = j.angularYMotion = j.angularZMotion = eng::ConfigurableJointMotion::Limited;
    j.lowAngularXLimit.limit = -8;
    j.highAngularXLimit.limit = 8;
    j.angularYLimit.limit = 50;
    j.angularZLimit.limit = 5;
    j.projectionMode = eng::JointProjectionMode::PositionAndRotation;
}

// The leading car can carry several joints, so the right one is known by the body it holds.
const eng::ConfigurableJoint* JointHolding(const Trolleybus& lead, const eng::Rigidbody* car) {
    if (!car) return nullptr;
    for (const auto* j : lead.gameObject().GetComponents<eng::ConfigurableJoint>())
        if (j->connectedBody.get() == car) return j;
    return nullptr;
}

}  // namespace

bool TrainLinkOf(const CME& car, TrainLink& out) {
    const Trolleybus* lead = car.trolleybus.get();
    // carRigidbody may still be null, so the body is then looked up on the object itself.
    const eng::Rigidbody* body = car.carRigidbody ? car.carRigidbody : car.GetComponent<eng::Rigidbody>();
    const eng::ConfigurableJoint* j = lead ? JointHolding(*lead, body) : nullptr;
    if (!j || !car.trollAnchor) return false;
    out.anchor = j->anchor;
    out.connectedAnchor = j->connectedAnchor;
    // Stored in the leading car's frame, so the point does not depend on where the train stands.
    out.steerPoint = lead->transform().InverseTransformPoint(car.trollAnchor->position());
    return true;
}

eng::Result<> CoupleAsTrain(Trolleybus& lead, Trolleybus& car, const TrainLink& link) {
    using R = eng::Result<>;
    if (&lead == &car) return R::Fail("a car cannot lead itself");
    // The CME added at the end marks a car as coupled, so this refuses a second coupling. Every
    // check comes before the first change, and a failure leaves both cars as they were.
    if (car.GetComponent<CME>()) return R::Fail("the car already runs behind another");
    auto* leadBody = lead.GetComponent<eng::Rigidbody>();
    auto* carBody = car.GetComponent<eng::Rigidbody>();
    if (!leadBody || !carBody) return R::Fail("a car has no body");
    const float gap = eng::Vector3::Distance(lead.transform().TransformPoint(link.anchor),
                                             car.transform().TransformPoint(link.connectedAnchor));
    if (!(gap <= kMaxCouplingGap)) return R::Fail("the couplings stand " + std::to_string(gap) + " m apart");

    eng::World& w = lead.world();
    // A child of the leading car, so the steering point moves with it; the CME below receives it
    // as trollAnchor.
    eng::SceneObject* steer = w.CreateObject("TrainCoupler", &lead.transform());
    steer->transform().SetLocalPosition(link.steerPoint);
    SetUpCoupler(*lead.gameObject().AddComponent<eng::ConfigurableJoint>(), *carBody, link);

    // The leading car drives this one: its own driver, the route menu and the stops leave it be.
    car.AI = false;
    car.activeControl = false;
    car.thisTrolleybusCanRunOnRoutes = false;
    car.path = nullptr;
    // Both waypoint indices are reset along with the path, so neither points into the dropped
    // route.
    car.startWP = -1;
    car.nextWaypoint = -1;
    if (BotBrake* b = car.GetComponent<BotBrake>()) b->isTrailer = true;
    CME* cme = car.gameObject().AddComponent<CME>();
    cme->trolleybus = &lead;
    // Axles, brake torque, centre of mass and sound come from the car itself; only the trolleybus
    // reference and the steering point belong to the leading car.
    cme->axes = car.trollMove.axes;
    cme->trollAnchor = &steer->transform();
    cme->com = car.com;
    cme->brakeTorque = car.trollMove.brakeTorque;
    cme->audioSource = car.trollSounds.audioSource;
    return R::Ok();
}

}  // namespace game
