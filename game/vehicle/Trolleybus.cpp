/*
 * Runs one vehicle through the engine's callbacks. OnEnable hands the vehicle to its companions,
 * which must happen before the other callbacks use them; FixedUpdate then advances driving and
 * physics, Update handles views, key presses and route progress, and LateUpdate refreshes the
 * speedometer. The companions work on the public state kept here, so the order of calls decides
 * whether one sees values from this step or the previous one. activeControl selects the vehicle
 * the player is on, while AI tells who drives it.
 */
#include "game/vehicle/Trolleybus.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/key_bindings.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Battery.h"
#include "game/vehicle/Sections.h"
#include "game/vehicle/Shtanga.h"

namespace game {

void Trolleybus::SwitchToManual() {
    AI = false;
    eng::Log::Info(gameObject().name() + " переключен на ручное управление");
}

void Trolleybus::SwitchToAuto() {
    AI = true;
    eng::Log::Info(gameObject().name() + " переключен на автоматическое управление");
}

bool Trolleybus::ShtangiIsConnected() const {
    // One disconnected pole is enough for false; an empty list gives true, unlike the motor
    // sound's test, which demands two poles.
    for (auto& s : shtangi)
        if (!s->isConnected) return false;
    return true;
}

bool Trolleybus::HasBattery() const {
    eng::SceneObject* root = thisTrollRoot.get();
    return (root && root->GetComponent<Battery>()) || GetComponent<Battery>();
}

bool Trolleybus::DrivenByLeader() const {
    const CME* c = GetComponent<CME>();
    // A CME whose trolleybus is unset does not count, so such a car still runs its own physics
    // step.
    return c && c->trolleybus;
}

void Trolleybus::StartRoute() {
    // A startWP of 0 means no override: nextWaypoint keeps its configured value. Any other value
    // replaces it one second after enabling.
    if (startWP != 0) StartTask(RouteStart());
}

eng::Task Trolleybus::RouteStart() {
    co_await eng::WaitSeconds{1.0f};
    nextWaypoint = startWP;
}

void Trolleybus::OnEnable() {
    _transform = &transform();
    carRigidbody = GetComponent<eng::Rigidbody>();
    if (carRigidbody) carRigidbody->SetCenterOfMass(com);
    // Without a configured root the vehicle is its own root; this is settled before the companions
    // are bound, so they can rely on it in Init.
    if (!thisTrollRoot) thisTrollRoot = &gameObject();

    trollMove.Init(this);
    trollAI.Init(this);
    trollPlayerControl.Init(this);
    trollSpeedometer.Init(this);
    trollDoors.Init(this);
    trollLights.Init(this);
    trollRepaints.Init(this);
    trollSounds.Init(this);
    trollStatistic.Init(this);
    trollMirrors.Init(this);
    fallRescue.Init(this);

    // All cameras go off before the current one comes on, so at most one of this vehicle's views
    // is left enabled, whatever the scene had set.
    for (auto& c : cameras)
        if (c) c->SetEnabled(false);
    if (activeControl && camIndex >= 0 && camIndex < static_cast<int>(cameras.size()) && cameras[camIndex])
        cameras[camIndex]->SetEnabled(true);

    StartRoute();
}

void Trolleybus::FixedUpdate() {
    // A car driven by its leader skips the whole step, including the fall check, lights and
    // mirrors, not just the drive train.
    if (!carRigidbody || DrivenByLeader()) return;
    fallRescue.Check();
    trollSounds.FixedUpdateSounds(*carRigidbody);
    trollAI.Brain(*carRigidbody);
    trollMove.MoveTroll(*carRigidbody);
    trollMirrors.UpdateMirrors();
    trollLights.FixedUpdateLights(*carRigidbody);
    // Player input is handled after MoveTroll, so anything it changes reaches the wheels in the
    // next physics step.
    trollPlayerControl.UpdatePlayerControl();
    // Written last, so the calls above worked with the earlier value. With a battery or the AI
    // driving, the poles do not touch isOn here.
    if (activeControl && !AI && !HasBattery()) isOn = ShtangiIsConnected();
}

bool Trolleybus::AnyCameraEnabled() const {
    for (auto& c : cameras)
        if (c && c->enabled()) return true;
    return false;
}

void Trolleybus::UpdateViews() {
    for (auto& o : camerasObjects)
        if (o) o->SetActive(activeControl);
    if (activeControl) {
        // A camera is switched on only when none is, which leaves a view that is already showing
        // in place; the range test guards against a camIndex that does not fit the list.
        if (!AnyCameraEnabled() && camIndex >= 0 && camIndex < static_cast<int>(cameras.size()) &&
            cameras[camIndex])
            cameras[camIndex]->SetEnabled(true);
    } else if (AnyCameraEnabled()) {
        for (auto& c : cameras)
            if (c) c->SetEnabled(false);
    }
}

void Trolleybus::CycleView() {
    if (cameras.empty()) return;
    // Wraps past the end: with three cameras the index goes 0, 1, 2 and back to 0.
    camIndex = camIndex + 1 >= static_cast<int>(cameras.size()) ? 0 : camIndex + 1;
    for (auto& c : cameras)
        if (c) c->SetEnabled(false);
    if (cameras[camIndex]) cameras[camIndex]->SetEnabled(true);
}

void Trolleybus::ToggleDriver() {
    AI = !AI;
    eng::Log::Info(gameObject().name() + " переключен на " + (AI ? "автоматическое" : "ручное") +
                   " управление");
}

void Trolleybus::Update() {
    // While the game is paused nothing below runs, so key presses are ignored and the hold timer
    // for the poles stands still.
    if (eng::Time::timeScale() == 0.0f) return;
    trollSounds.UpdateSounds();
    for (auto& o : camerasObjects)
        if (o) o->SetActive(activeControl);

    if (activeControl) {
        if (eng::Input::GetKeyDown(eng::KeyBindings::Get("View")) || eng::Input::GetButtonDown("Camera"))
            CycleView();
        if (eng::Input::GetKeyDown(eng::KeyBindings::Get("Driver")) || eng::Input::GetButtonDown("AI"))
            ToggleDriver();
        // Repeated each frame so that a controlled vehicle gets its current view back if all its
        // cameras were turned off elsewhere.
        if (!AnyCameraEnabled() && camIndex >= 0 && camIndex < static_cast<int>(cameras.size()) &&
            cameras[camIndex])
            cameras[camIndex]->SetEnabled(true);
    } else {
        if (AnyCameraEnabled())
            for (auto& c : cameras)
                if (c) c->SetEnabled(false);
        for (auto& o : camerasObjects)
            if (o && o->activeSelf()) o->SetActive(false);
    }

    TrackWaypoints();
    ResetHold();

    trollStatistic.UpdateStatistic();
    trollLights.UpdateLights();
    trollDoors.UpdateDoors();
    trollAI.UpdateAI();
}

void Trolleybus::LateUpdate() {
    // Has no pause check, unlike Update. A missing body is passed on as null, which the
    // speedometer shows as zero speed.
    if (activeControl) trollSpeedometer.UpdateSpeedometer(carRigidbody);
}

void Trolleybus::TrackWaypoints() {
    Path* p = path.get();
    // Progress is tracked here only for a vehicle the player drives by hand; -1 means there is no
    // waypoint to reach.
    if (!activeControl || AI || nextWaypoint == -1 || !p) return;
    if (nextWaypoint < 0 || nextWaypoint >= p->count() || !p->waypoints[nextWaypoint]) return;
    eng::Vector3 P = transform().position();
    eng::Vector3 W = p->waypoints[static_cast<size_t>(nextWaypoint)]->position();
    // Levelling the waypoint with the vehicle makes the distance purely horizontal, so a height
    // difference cannot keep it from being reached.
    W.y = P.y;
    eng::Vector3 R = transform().right();
    float h = vehicleWidth * 0.75f;
    // Takes the nearest of three points: the vehicle's origin and one to each side. With a width
    // of 2 the side points lie 1.5 m out, so a waypoint 6 m straight to the right measures 4.5 m
    // and counts within the threshold of 5.
    float d = std::fmin(eng::Vector3::Distance(W, P), std::fmin(eng::Vector3::Distance(W, P - R * h),
                                                                eng::Vector3::Distance(W, P + R * h)));
    if (d <= distanceTreshold) nextWaypoint = NextWaypointIndex(nextWaypoint, p->count());
}

void Trolleybus::ResetHold() {
    // Runs on every trolleybus, under control or not: holding T is the player's "reset all poles".
    if (!eng::Input::GetKey(eng::KeyBindings::Get("Poles"))) return;
    resetTimer += eng::Time::deltaTime();
    if (resetTimer > 3.0f) {
        for (size_t i = 0; i < shtangi.size() && i < 2; ++i)
            if (shtangi[i]) shtangi[i]->Reset();
        // Starting again from zero makes a key that stays down reset the poles about every three
        // seconds rather than every frame.
        resetTimer = 0;
    }
}

}  // namespace game
