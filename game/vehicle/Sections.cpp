#include "game/vehicle/Sections.h"

#include <algorithm>

#include "game/persistence/FilePrefs.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

namespace {
// The leading vehicle stands when it is this slow without throttle: the rear one holds its brake.
constexpr float kHoldSpeed = 0.15f;
}  // namespace

float SidewaysOffset(const eng::Transform& body, eng::Vector3 point) {
    point.y = body.position().y;
    return body.InverseTransformPoint(point).x;
}

void StowPoles(Trolleybus& vehicle) {
    for (auto& ref : vehicle.shtangi) {
        Shtanga* pole = ref.get();
        if (!pole) continue;
        pole->Reset();
        pole->canSearch = false;
        if (pole->offPoint) pole->transform().LookAt(pole->offPoint->position());
        // A tied-down pole has nothing to do: no wire search, no raising, no re-raise task.
        pole->SetEnabled(false);
    }
}

bool IsStowed(const Shtanga& pole) {
    return !pole.enabled() && !pole._contact && !pole.canSearch;
}

// ---------------------------------------------------------------- Pricep

void Pricep::Awake() {
    rb = GetComponent<eng::Rigidbody>();
}

void Pricep::Start() {
    if (!rb) rb = GetComponent<eng::Rigidbody>();
    if (rb && haveCOM) rb->SetCenterOfMass(com);
    if (trollAnchor) anchorBody_ = trollAnchor->gameObject().GetComponentInParent<eng::Rigidbody>();
}

float Pricep::SteerAngle() const {
    if (!useSteer || !trollAnchor) return 0;
    return SidewaysOffset(transform(), trollAnchor->position()) * maxSteeringAngle;
}

float Pricep::MotorTorque() const {
    const Trolleybus* front = trolleybus.get();
    if (!motorSection || !front || motorInputMultiplier == 0) return 0;
    // The front section's throttle as its own wheels feel it, a share of it for this axle.
    return front->motorInput * front->trollMove.maxMotorTorque / motorInputMultiplier;
}

void Pricep::Update() {
    const Trolleybus* front = trolleybus.get();
    const float steer = SteerAngle();
    const float motor = MotorTorque();
    const bool braking = useBrakes && front && front->isBraking;
    // The rear axle brakes as hard as the front's stage of braking: the service brake, the full
    // brake, or the AI driver's doubled brake.
    const float stage = braking && front->trollMove.brakeTorque > 0
                            ? front->trollMove.BrakeTorqueNow() / front->trollMove.brakeTorque
                            : 1.0f;
    for (auto& ref : Wheels) {
        eng::WheelCollider* w = ref.get();
        if (!w) continue;
        Axis::UpdateWheelPose(*w);
        if (useSteer) w->steerAngle = steer;
        if (useBrakes) w->brakeTorque = braking ? brakeTorque * stage : 0.0f;
        if (motorSection) w->motorTorque = motor;
    }
    if (freezeOnStop && rb && anchorBody_) rb->SetIsKinematic(anchorBody_->velocity().magnitude() == 0.0f);
    if (bellows && front)
        bellows->SetRotation(
            eng::Quaternion::Slerp(front->transform().rotation(), transform().rotation(), 0.5f));
}

// ---------------------------------------------------------------- CME

void CME::Start() {
    carRigidbody = GetComponent<eng::Rigidbody>();
    if (!audioSource) audioSource = GetComponent<eng::AudioSource>();
    if (carRigidbody) carRigidbody->SetCenterOfMass(com);
    car_ = GetComponent<Trolleybus>();
    // Raised, this car's poles would have to take each wire switch the leading car set a car's
    // length earlier, and would leave the wires wherever it had already turned back.
    if (Trolleybus* own = car_.get(); own && trolleybus) StowPoles(*own);
}

void CME::RepeatLamps(const Trolleybus& lead) {
    Trolleybus* own = car_.get();
    if (!own) return;
    TrollLights& mine = own->trollLights;
    const TrollLights& theirs = lead.trollLights;
    if (mine.LeftBlinkerOn != theirs.LeftBlinkerOn || mine.RightBlinkerOn != theirs.RightBlinkerOn) {
        mine.LeftBlinkerOn = theirs.LeftBlinkerOn;
        mine.RightBlinkerOn = theirs.RightBlinkerOn;
        SwitchLamps(mine.leftBlinkers, mine.LeftBlinkerOn);
        SwitchLamps(mine.rightBlinkers, mine.RightBlinkerOn);
    }
    mine.avariyka = theirs.avariyka;
    bool leadBraking = false;
    for (auto& lamp : theirs.brakeLights)
        if (const eng::SceneObject* o = lamp.get()) leadBraking = leadBraking || o->activeSelf();
    SwitchLamps(mine.brakeLights, leadBraking);
}

void CME::FixedUpdate() {
    const Trolleybus* lead = trolleybus.get();
    if (!lead) return;
    const float s = carRigidbody ? carRigidbody->velocity().magnitude() : 0.0f;
    if (eng::AudioSource* a = audioSource.get()) {
        a->SetPitch(minPitch + (maxPitch - minPitch) * std::clamp(s / speedMultiplier, 0.0f, 1.0f));
        const float v = FilePrefs::GetFloat("Volume_" + gameObject().name(), 0.0f);
        a->SetVolume(std::min(s / 5.0f, 1.0f) * (v - 0.025f) + 0.025f);
    }
    steeringInput = trollAnchor ? SidewaysOffset(transform(), trollAnchor->position()) : 0.0f;
    const float leadSpeed = lead->carRigidbody ? lead->carRigidbody->velocity().magnitude() : 0.0f;
    isBraking = lead->isBraking || (leadSpeed <= kHoldSpeed && lead->motorInput == 0.0f);
    // The same torque as the leading vehicle's own wheels, whoever drives it.
    motorInput = lead->motorInput * lead->trollMove.maxMotorTorque;
    const float steer = lead->trollMove.maxSteeringAngle * steeringMultiplier * -steeringInput;
    for (Axis& axis : axes) {
        for (auto& ref : axis.wheels) {
            eng::WheelCollider* w = ref.get();
            if (!w) continue;
            w->steerAngle = axis.steering ? steer : 0.0f;
            w->motorTorque = axis.motor ? motorInput : 0.0f;
            w->brakeTorque = isBraking ? brakeTorque : 0.0f;
            Axis::UpdateWheelPose(*w);
        }
    }
    RepeatLamps(*lead);
}

}  // namespace game
