#include "game/traffic/Tram.h"

#include <algorithm>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/scene/registry.h"
#include "game/vehicle/BotBrake.h"

namespace game {

// ---------------------------------------------------------------------------------------- Bogie

void Bogie::Start() {
    _transform = &transform();
    if (pivotPoint) StartTask(FollowPivot());
}

void Bogie::FixedUpdate() {
    if (speed == 0 || !_transform) return;
    const float dt = eng::Time::fixedDeltaTime();
    if (pivotPoint) _transform->RotateAround(pivotPoint->position(), eng::Vector3::up(), speed * dt);
    WaypointContainer* track = waypointContainer.get();
    const int n = track ? static_cast<int>(track->waypoints.size()) : 0;
    if (n == 0) return;
    // An index the track does not have (a shorter track given at run time) starts it again.
    if (currentWaypointIndex < 0 || currentWaypointIndex >= n) currentWaypointIndex = 0;
    Waypoint* w = track->waypoints[static_cast<size_t>(currentWaypointIndex)].get();
    if (!w) {
        currentWaypointIndex = NextWaypointIndex(currentWaypointIndex, n);  // a removed point is passed
        return;
    }
    const float s = speed * dt;
    const eng::Vector3 start = _transform->position();
    const float remaining = eng::Vector3::Distance(start, w->position());
    _transform->SetPosition(start + _transform->forward() * s);
    // A step longer than what is left to the waypoint passes it. The bogie then turns to the next
    // one at once: turned to the point just passed it would face backwards for a step.
    if (s > remaining) {
        currentWaypointIndex = NextWaypointIndex(currentWaypointIndex, n);
        if (Waypoint* next = track->waypoints[static_cast<size_t>(currentWaypointIndex)].get()) w = next;
    }
    const eng::Vector3 target = w->position();
    if ((target - _transform->position()).sqrMagnitude() > 1e-10f) _transform->LookAt(target);
    const float spin = speed * -85.0f * dt;
    for (auto& wheel : Wheels)
        if (wheel) wheel->transform().Rotate(axis, spin);
}

// A bogie tied to a pivot drifts from it as it turns; once a second it is put back there.
eng::Task Bogie::FollowPivot() {
    for (;;) {
        co_await eng::WaitSeconds{1.0f};
        if (pivotPoint && _transform &&
            eng::Vector3::Distance(_transform->position(), pivotPoint->position()) >= 0.05f)
            _transform->SetPosition(pivotPoint->position());
    }
}

// ----------------------------------------------------------------------------------------- Tram

void Tram::Start() {
    _transform = &transform();
}

void Tram::FixedUpdate() {
    if (!_transform) return;
    if (Tram* t = tail.get()) t->speed = speed;
    Bogie* front = frontBogie.get();
    Bogie* rear = rearBogie.get();
    if (front) front->speed = speed;
    if (rear) rear->speed = speed;
    if (speed == 0 || !front || !rear) return;
    const eng::Vector3 pivot = rear->transform().position();
    const eng::Vector3 ahead = front->transform().position();
    if ((ahead - _transform->position()).sqrMagnitude() > 1e-10f) _transform->LookAt(ahead);
    _transform->RotateAround(pivot, eng::Vector3::up(), speed * eng::Time::fixedDeltaTime());
    _transform->SetPosition(pivot);
    if (WaypointContainer* route = currentRoute.get(); route && front->waypointContainer.get() != route) {
        front->waypointContainer = route;
        rear->waypointContainer = route;
    }
}

void Tram::ResetPoint() {
    if (Bogie* b = frontBogie.get()) b->currentWaypointIndex = 0;
    if (Bogie* b = rearBogie.get()) b->currentWaypointIndex = 0;
}

// --------------------------------------------------------------------------------------- TramAI

std::string TramAI::Prefix() const {
    return "Трамвай '" + gameObject().name();
}

void TramAI::Awake() {
    partsPoses.clear();
    for (auto& p : tramParts) partsPoses.push_back(p ? p->transform().position() : eng::Vector3{});
    bogiesStartWP.clear();
    for (auto& b : bogies) bogiesStartWP.push_back(b ? b->currentWaypointIndex : 0);
}

void TramAI::Start() {
    tram = GetComponent<Tram>();
    StartTask(CheckSpeed());
    ResumeTram();
    StartTask(Despawner());
}

void TramAI::StopTram() {
    StopTask(ramp_);
    ramp_ = StartTask(StopRamp());
}

void TramAI::ResumeTram() {
    StopTask(ramp_);
    ramp_ = StartTask(ResumeRamp());
}

// Three rays from the front: the centre one, then the left and right ones, which start a little to
// the side and spread outwards. Only the first ray that hits anything counts.
void TramAI::LateUpdate() {
    if (!lookPos) return;
    Tram* t = tram.get();
    const eng::Vector3 right = (t ? t->transform() : transform()).right();
    const eng::Vector3 origin = lookPos->position();
    const eng::Vector3 ahead = lookPos->forward() * sensorLength;
    for (int k : {0, -1, 1}) {
        const eng::Vector3 start = origin + right * (sensorSideOffset * static_cast<float>(k));
        const eng::Vector3 dir = ahead + right * (sensorEndShift * static_cast<float>(k));
        eng::RaycastHit hit;
        if (dir.sqrMagnitude() == 0.0f || !eng::Physics::Raycast(start, dir.normalized(), hit, sensorLength))
            continue;
        eng::SceneObject& obj = hit.collider->gameObject();
        seenObject_ = obj.name();
        seenTag_ = obj.tag();
        seenRay_ = k;
        if (obj.CompareTag("Trolleybus")) {
            useBrake = true;
            // A trolleybus names itself through its BotBrake; a collider without one is a signal.
            if (BotBrake* bb = obj.GetComponent<BotBrake>()) troll = bb->troll;
        }
        return;
    }
    troll = nullptr;
    useBrake = false;
    seenObject_.clear();
    seenTag_.clear();
    seenRay_ = 0;
}

eng::Task TramAI::CheckSpeed() {
    for (;;) {
        if (useBrake) {
            if (!isStopped) {
                StopTram();
                eng::SceneObject* named = troll.get();
                if (debugThisTram) {
                    if (named)
                        eng::Log::Info(Prefix() + "' остановлен, причина: троллейбус '" + named->name() +
                                       "'");
                    else
                        eng::Log::Info(Prefix() + "' остановлен, причина: красный сигнал светофора");
                    if (named) StartTask(AntiLag());
                }
                co_await eng::WaitSeconds{checkInterval};
                continue;
            }
        } else if (isStopped && !isDriving) {
            if (debugThisTram) eng::Log::Info(Prefix() + "': проверяю пути перед продолжением движения");
            co_await eng::WaitSeconds{2.0f};
            if (!useBrake && isStopped && !isDriving) {
                ResumeTram();
                if (debugThisTram) eng::Log::Info(Prefix() + "': движение трамвая возобновлено");
            } else if (debugThisTram) {
                eng::Log::Info(Prefix() + "': продолжаю стоять");
            }
            continue;
        }
        if (Tram* t = tram.get()) {
            if (t->speed < 0.1f) t->speed = 0;
            if (t->speed > maxSpeed - 0.1f) t->speed = maxSpeed;
        }
        co_await eng::WaitSeconds{checkInterval};
    }
}

eng::Task TramAI::StopRamp() {
    isStopped = true;
    isDriving = false;
    const double begun = eng::Time::timeAsDouble();
    for (float t = 0; t < brakeTime; t = static_cast<float>(eng::Time::timeAsDouble() - begun)) {
        if (Tram* tr = tram.get()) tr->speed = maxSpeed * (1 - t / brakeTime);
        co_await eng::NextFrame{};
    }
    // The ramp's last value is a frame's worth of speed above 0: at a cruising speed of a few m/s
    // that is more than the speed check rounds down, and the tram would creep on towards what it
    // stopped for. A finished stop ramp stands the tram still.
    if (Tram* tr = tram.get()) tr->speed = 0;
}

eng::Task TramAI::ResumeRamp() {
    isStopped = false;
    const double begun = eng::Time::timeAsDouble();
    for (float t = 0; t < razgonTime; t = static_cast<float>(eng::Time::timeAsDouble() - begun)) {
        if (Tram* tr = tram.get()) tr->speed = maxSpeed * std::clamp(t / razgonTime, 0.0f, 1.0f);
        co_await eng::NextFrame{};
    }
    co_await eng::WaitSeconds{0.1f};
    isDriving = true;
}

// Only with the debug log: a tram stopped by a trolleybus for 10 s drives on regardless.
eng::Task TramAI::AntiLag() {
    co_await eng::WaitSeconds{10.0f};
    if (troll) ResumeTram();
}

// A tram that has stood 15 s for a trolleybus is in that vehicle's way: it goes back to its start.
eng::Task TramAI::Despawner() {
    for (;;) {
        co_await eng::WaitUntil{[this] { return isStopped; }};
        co_await eng::WaitSeconds{15.0f};
        eng::SceneObject* blocked = troll.get();
        if (!isStopped || !blocked) continue;
        const std::string name = blocked->name();
        PutBack();
        ResumeTram();
        eng::Log::Info(Prefix() + "' был сброшен до стартовой позиции из-за того, что мешал проезду '" +
                       name + "'.");
    }
}

void TramAI::PutBack() {
    ++resets_;
    for (size_t i = 0; i < bogies.size() && i < bogiesStartWP.size(); ++i)
        if (Bogie* b = bogies[i].get()) b->currentWaypointIndex = bogiesStartWP[i];
    for (size_t i = 0; i < tramParts.size() && i < partsPoses.size(); ++i)
        if (eng::SceneObject* p = tramParts[i].get()) {
            p->transform().SetPosition(partsPoses[i]);
            p->transform().SetLocalRotation(eng::Quaternion::identity());
        }
}

// ------------------------------------------------------------------------------------ TramWires

eng::LineRenderer* TramWires::MakeLine(const char* name) {
    eng::SceneObject* o = world().CreateObject(name, &transform());
    auto* lr = o->AddComponent<eng::LineRenderer>();
    lr->SetWidth(lineWidth, lineWidth);
    lr->SetPositionCount(static_cast<int>(stolbi.size()));
    auto mat = std::make_shared<eng::Material>("Standard");
    mat->name = gameObject().name() + " " + name;
    mat->SetColor(wireColor);
    lr->SetMaterial(std::move(mat));
    lr->castShadows = false;
    return lr;
}

void TramWires::Start() {
    stolbi.clear();
    for (TramOpora* o : gameObject().GetComponentsInChildren<TramOpora>()) stolbi.emplace_back(o);
    right_ = MakeLine("RightWire");
    left_ = MakeLine("LeftWire");
}

void TramWires::Update() {
    eng::LineRenderer* r = right_.get();
    eng::LineRenderer* l = left_.get();
    if (!r || !l) return;
    for (size_t i = 0; i < stolbi.size(); ++i) {
        TramOpora* o = stolbi[i].get();
        if (!o) continue;
        const int k = static_cast<int>(i);
        if (o->RightWire) r->SetPosition(k, o->RightWire->position());
        if (o->LeftWire) l->SetPosition(k, o->LeftWire->position());
    }
}

void RegisterTramComponents() {
    using eng::ComponentRegistry;
    ComponentRegistry::Register<Bogie>("Bogie");
    ComponentRegistry::Register<Tram>("Tram");
    ComponentRegistry::Register<TramAI>("TramAI");
    ComponentRegistry::Register<TramOpora>("TramOpora");
    ComponentRegistry::Register<TramWires>("TramWires");
    ComponentRegistry::Register<TramDebugControl>("TramDebugControl");
}

}  // namespace game
