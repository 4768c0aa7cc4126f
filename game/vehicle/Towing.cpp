/*
 * Couples a truck to the vehicle its ray finds and makes that vehicle follow. While free, KTG
 * probes every frame and keeps the find in towedTroll; the key then starts Couple, which spreads
 * the work over several frames, while CoupleAtOnce does the shared steps in one go for a loaded
 * save. Once isTowing is set, probing stops and towedTroll means the vehicle in tow. Towed copies
 * the truck's demands in each physics step, and Uncouple undoes either kind of coupling, even a
 * half-finished one.
 */
#include "game/vehicle/Towing.h"

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/key_bindings.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "game/vehicle/BotBrake.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

namespace {
// The probe starts this far behind the truck's probe point and looks this far further.
constexpr float kProbeOffset = 2.0f;
// Together the two values cover 2 to 3 m along the probe point's forward axis; CoupleAtOnce takes
// their sum, 3 m, as its largest gap.
constexpr float kProbeLength = 1.0f;
// The towed vehicle's share of the truck's throttle.
constexpr float kThrottleShare = 1.0f / 5.0f;

bool TowKeyDown() {
    return eng::Input::GetKeyDown(eng::KeyBindings::Get("Towing"));
}
}  // namespace

// ---------------------------------------------------------------- TowTrigger

void TowTrigger::Start() {
    troll = gameObject().GetComponentInParent<Trolleybus>();
}

// ---------------------------------------------------------------- KTG

void KTG::Start() {
    Bind();
}

// With an own limit of 15 and a towingSpeed of 4, a second read after a coupling at load would
// store 4, and Uncouple would then leave the truck at 4. Reading the limit here also gives
// Uncouple a valid value when Couple ends before LimitSpeed.
void KTG::Bind() {
    if (!rb) rb = GetComponent<eng::Rigidbody>();
    // Once only: a truck coupled at load has its towing limit on by the time it starts.
    if (!troll && (troll = GetComponent<Trolleybus>())) ownMaxSpeed = troll->trollMove.maxSpeed;
}

void KTG::Update() {
    if (!troll) return;
    if (!isTowing) {
        Probe();
        if (towedTroll) {
            if (troll->activeControl && TowKeyDown()) SwitchTowing();
            // The key still counts as pressed for the rest of the frame, so falling through to the
            // check below would release the vehicle just coupled.
            return;  // nothing else this frame
        }
    }
    if (troll->activeControl && TowKeyDown()) SwitchTowing();
    // The bar runs from the hitch, where the joint pivots, along the towed bus to its tow point.
    if (joint && scepka)
        if (Towed* towed = towedTroll.get()) scepka->transform().SetRotation(towed->transform().rotation());
}

// The ray behind the truck: a TowTrigger of a vehicle that can be towed puts that vehicle in reach.
void KTG::Probe() {
    if (!trigger) return;
    const eng::Vector3 dir = trigger->forward();
    const eng::Vector3 from = trigger->position() + dir * kProbeOffset;
    eng::RaycastHit hit;
    // A miss, another tag, or the trigger of a vehicle that cannot be towed all leave none in reach.
    Towed* found = nullptr;
    // Collide is needed because the coupling spot is a trigger volume. The ray reports one hit, so
    // another collider in front of the spot hides it.
    if (eng::Physics::Raycast(from, dir, hit, kProbeLength, eng::kDefaultRaycastLayers,
                              eng::QueryTriggerInteraction::Collide) &&
        hit.collider && hit.collider->gameObject().CompareTag("TowTrigger")) {
        if (TowTrigger* t = hit.collider->gameObject().GetComponent<TowTrigger>())
            if (Trolleybus* other = t->troll.get()) found = other->GetComponent<Towed>();
    }
    towedTroll = found;
    if (found)
        ShowMarker();
    else
        HideMarker();
}

void KTG::ShowMarker() {
    // Probe calls this on every frame with a vehicle in reach, so an existing marker is kept.
    if (cylinder) return;
    eng::SceneObject* m =
        eng::CreatePrimitive(world(), eng::PrimitiveType::Cylinder, "TowMarker", &transform());
    m->transform().SetLocalPosition(position);
    m->transform().SetLocalRotation(rotation);
    // The unit cylinder is 2 m tall and 1 m across.
    m->transform().SetLocalScale({2 * radius, height / 2, 2 * radius});
    if (auto* r = m->GetComponent<eng::MeshRenderer>()) {
        r->SetSharedMaterial(eng::RenderAssets::MaterialFrom(triggerMaterial));
        r->castShadows = false;
    }
    cylinder = m;
}

void KTG::HideMarker() {
    if (eng::SceneObject* m = cylinder.get()) world().Destroy(m);
    cylinder = nullptr;
}

// isTowing changes before the work starts. That stops Probe from replacing towedTroll during the
// frames Couple needs, and turns a second key press in that time into a release.
void KTG::SwitchTowing() {
    if (!troll || !troll->activeControl) return;
    if (isTowing) {
        isTowing = false;
        Uncouple();
    } else if (towedTroll) {
        isTowing = true;
        StartTask(Couple());
    }
}

// Call it once per coupling and after Bind: a second call would save towingSpeed as the truck's
// own limit.
void KTG::LimitSpeed() {
    ownMaxSpeed = troll->trollMove.maxSpeed;
    troll->trollMove.maxSpeed = towingSpeed;
}

// The flag is forced to false first, whatever the driver had set, so the call starts from a known
// state; Uncouple forces it to true instead.
void KTG::HazardOn(Towed& towed) {
    if (Trolleybus* t = towed.trolleybus.get()) {
        t->trollLights.avariyka = false;
        t->trollLights.AvariykaOnOff();
    }
}

void KTG::ShowBar(const Towed& towed) {
    if (eng::SceneObject* bar = scepka.get()) {
        bar->SetActive(true);
        // This turn holds only until the joint exists; from then on Update sets the bar's rotation
        // every frame.
        bar->transform().SetLocalRotation(
            eng::Quaternion::AngleAxis(towed.connectedAnchor.y, eng::Vector3::right()));
    }
}

// The joint sits on the truck and each anchor is in its own body's frame. Turning about x and y is
// free, so the pair can bend over crests and through curves, while twist about z is limited.
// Projection pulls the bodies back together when the solver lets them drift.
void KTG::AddJoint(const Towed& towed) {
    eng::ConfigurableJoint* j = gameObject().AddComponent<eng::ConfigurableJoint>();
    j->connectedBody = towed.carRigidbody;
    j->anchor = jointAnchor;
    j->autoConfigureConnectedAnchor = false;
    j->connectedAnchor = towed.connectedAnchor;
    j->xMotion = j->yMotion = j->zMotion = eng::ConfigurableJointMotion::Limited;
    j->angularXMotion = j->angularYMotion = eng::ConfigurableJointMotion::Free;
    j->angularZMotion = eng::ConfigurableJointMotion::Limited;
    j->projectionMode = eng::JointProjectionMode::PositionAndRotation;
    joint = j;
}

eng::Result<> KTG::CoupleAtOnce(Towed& towed) {
    auto fail = [](std::string text) { return eng::Result<>::Fail(std::move(text)); };
    // Both sides may not have started yet during a load, so their bodies and controllers are
    // fetched before the checks below rely on them.
    Bind();
    towed.Bind();
    if (isTowing) return fail("the tow truck tows another vehicle already");
    if (!rb || !troll || !towed.carRigidbody || !towed.trolleybus) return fail("a body is missing");
    // The test on this gap is a negated <=, so NaN is refused as well. A gap of 3 m passes, 3.2 m
    // fails. Coupling state is changed only after it.
    const float gap = eng::Vector3::Distance(transform().TransformPoint(jointAnchor),
                                             towed.transform().TransformPoint(towed.connectedAnchor));
    // The probe finds a vehicle at most this far behind the hitch; a saved tow stands closer.
    if (!(gap <= kProbeOffset + kProbeLength))
        return fail("the tow points stand " + std::to_string(gap) + " m apart");
    towedTroll = &towed;
    isTowing = true;
    LimitSpeed();
    HideMarker();
    HazardOn(towed);
    ShowBar(towed);
    AddJoint(towed);
    // SwitchState toggles, so calling it on an already active vehicle would free it.
    if (!towed.active) towed.SwitchState();
    towed.tyagach = troll;
    return eng::Result<>::Ok();
}

// The towed vehicle can vanish during any wait, so its pointer is fetched again after each one.
// Leaving early keeps the truck kinematic only until FixedUpdate finds the reference empty and
// calls Uncouple.
eng::Task KTG::Couple() {
    Towed* towed = towedTroll.get();
    if (!towed || !rb) co_return;
    // Hold the truck still while the joint takes the towed vehicle up.
    rb->SetUseGravity(false);
    rb->SetVelocity(eng::Vector3::zero());
    rb->SetIsKinematic(true);
    LimitSpeed();
    if (eng::SceneObject* bar = scepka.get()) bar->SetActive(true);
    co_await eng::EndOfFrame{};

    if (!(towed = towedTroll.get())) co_return;
    HazardOn(*towed);
    HideMarker();
    co_await eng::EndOfFrame{};

    if (!(towed = towedTroll.get())) co_return;
    ShowBar(*towed);
    co_await eng::EndOfFrame{};

    if (!(towed = towedTroll.get())) co_return;
    AddJoint(*towed);
    co_await eng::EndOfFrame{};

    if (!(towed = towedTroll.get())) co_return;
    towed->SwitchState();
    towed->tyagach = troll;
    // A kinematic body does not take velocities, so the truck is made dynamic for a moment to
    // clear its motion and is then held again.
    rb->SetIsKinematic(false);
    rb->SetVelocity(eng::Vector3::zero());
    rb->SetAngularVelocity(eng::Vector3::zero());
    rb->SetIsKinematic(true);
    // The towed body is still dynamic here, which gives the joint a quarter of a second to draw it
    // to the held truck before it is stopped too.
    co_await eng::WaitSeconds{0.25f};
    co_await eng::EndOfFrame{};

    if (!(towed = towedTroll.get())) co_return;
    if (eng::Rigidbody* other = towed->carRigidbody) {
        other->SetVelocity(eng::Vector3::zero());
        other->SetUseGravity(false);
        other->SetIsKinematic(true);
    }
    co_await eng::EndOfFrame{};

    // The truck is released even if the towed vehicle has gone during the last wait.
    rb->SetUseGravity(true);
    rb->SetIsKinematic(false);
    if ((towed = towedTroll.get()) && towed->carRigidbody) {
        towed->carRigidbody->SetUseGravity(true);
        towed->carRigidbody->SetIsKinematic(false);
    }
    co_await eng::NextFrame{};
}

void KTG::Uncouple() {
    // Comes first: a Couple still waiting would otherwise resume and add a joint after the
    // release. Callers clear isTowing themselves.
    StopAllTasks();
    if (eng::SceneObject* bar = scepka.get()) bar->SetActive(false);
    if (eng::ConfigurableJoint* j = joint.get()) world().Destroy(j);
    joint = nullptr;
    if (Towed* towed = towedTroll.get()) {
        if (Trolleybus* t = towed->trolleybus.get()) {
            t->trollLights.avariyka = true;
            t->trollLights.AvariykaOnOff();
        }
        // A release in the middle of coupling leaves no body held or floating.
        if (eng::Rigidbody* other = towed->carRigidbody) {
            other->SetUseGravity(true);
            other->SetIsKinematic(false);
        }
        // A release before Couple reached SwitchState finds the vehicle inactive; toggling it then
        // would mark it as towed.
        if (towed->active) towed->SwitchState();
        towed->tyagach = nullptr;
        towedTroll = nullptr;
    }
    if (rb) {
        rb->SetUseGravity(true);
        rb->SetIsKinematic(false);
        rb->SetVelocity(eng::Vector3::zero());
        rb->SetAngularVelocity(eng::Vector3::zero());
    }
    // The truck gets its own limit back, whatever it was before it coupled.
    if (troll) troll->trollMove.maxSpeed = ownMaxSpeed;
}

void KTG::FixedUpdate() {
    if (!isTowing) return;
    Towed* towed = towedTroll.get();
    if (!towed) {
        isTowing = false;
        Uncouple();
        return;
    }
    // Cleared in every step, so a brake request set elsewhere does not last against the pull of
    // the truck.
    if (Trolleybus* t = towed->trolleybus.get()) t->isBraking = false;
}

// On false both outputs are left untouched, so check the result before using them.
bool KTG::JointAnchors(eng::Vector3& onTruck, eng::Vector3& onTowed) const {
    const eng::ConfigurableJoint* j = joint.get();
    const Towed* towed = towedTroll.get();
    if (!j || !towed) return false;
    onTruck = transform().TransformPoint(jointAnchor);
    onTowed = towed->transform().TransformPoint(towed->connectedAnchor);
    return true;
}

float KTG::Separation() const {
    eng::Vector3 a, b;
    return JointAnchors(a, b) ? eng::Vector3::Distance(a, b) : 0.0f;
}

// ---------------------------------------------------------------- Towed

void Towed::Start() {
    Bind();
}

void Towed::Bind() {
    trolleybus = GetComponent<Trolleybus>();
    carRigidbody = GetComponent<eng::Rigidbody>();
    if (Trolleybus* t = trolleybus.get()) com = t->com;
    if (carRigidbody) carRigidbody->SetCenterOfMass(com);
}

// On coupling, was is false and AI goes off; on release it is true and AI comes on. The path is
// dropped both ways.
void Towed::SwitchState() {
    const bool was = active;
    active = !active;
    Trolleybus* t = trolleybus.get();
    if (!t) return;
    // Towed: held manual; let go: AI-driven without a route, so it stands braked.
    t->AI = was;
    if (BotBrake* b = botBrake.get()) b->isTrailer = active;
    for (size_t i = 0; i < t->shtangi.size() && i < 2; ++i)
        if (t->shtangi[i]) t->shtangi[i]->Reset();
    t->path = nullptr;
}

void Towed::FixedUpdate() {
    if (!active) return;
    Trolleybus* t = trolleybus.get();
    Trolleybus* truck = tyagach.get();
    if (!t || !truck) return;
    // Written again in every step, so control given to the vehicle elsewhere does not last while
    // it is in tow.
    t->activeControl = false;
    t->AI = false;
    t->motorInput = truck->motorInput * kThrottleShare;
    eng::Vector3 at = truck->transform().position();
    // Levelling the truck's point to this vehicle's height keeps a height difference on a slope
    // from counting as sideways offset when the body leans. At a local x of 2 m and a
    // followSteering of 0.25 the demand is -0.5; it is not clamped here.
    at.y = transform().position().y;
    t->steeringInput = -followSteering * transform().InverseTransformPoint(at).x;
    for (auto& s : t->shtangi)
        if (Shtanga* pole = s.get()) pole->_contact = false;
    if (carRigidbody) {
        eng::Vector3 v = carRigidbody->velocity();
        // Vertical speed is dropped in each step, so it cannot build up while in tow.
        v.y = 0;
        carRigidbody->SetVelocity(v);
    }
}

}  // namespace game
