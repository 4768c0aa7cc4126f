#include "game/vehicle/Shtanga.h"

#include <cmath>
#include <limits>

#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/effects.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void Shtanga::ShtangaOnOff() {
    if (_contact) {
        _contact = false;
    } else if (wire) {
        _contact = true;
    }
}

void Shtanga::Reset() {
    wire = nullptr;
    _contact = false;
    isConnected = false;
    NoContactTimer = 0;
}

void Shtanga::Start() {
    _contact = true;
    ShtangaOnOff();  // every pole starts lowered
    StartTask(ReRaise());
}

eng::Collider* Shtanga::NearestWire(float r, std::vector<eng::Ref<eng::Collider>>* all, eng::Vector3* aim) {
    if (!connectPoint) return nullptr;
    const eng::Vector3 tip = connectPoint->position();
    const eng::Vector3 origin = transform().position();
    eng::Collider* best = nullptr;
    float bestD = std::numeric_limits<float>::infinity();
    for (eng::Collider* c : eng::Physics::OverlapSphere(tip, r)) {
        if (!c->gameObject().CompareTag(wireTag)) continue;
        if (all) all->emplace_back(c);
        eng::Vector3 p = eng::Physics::ClosestPoint(*c, tip);
        float d = eng::Vector3::Distance(origin, p);
        if (d < bestD) {  // the first found wins a tie
            bestD = d;
            best = c;
            if (aim) *aim = p;
        }
    }
    return best;
}

void Shtanga::Aim(eng::Vector3 target) {
    transform().LookAt(target);
    if (pivotPoint)
        transform().RotateAround(pivotPoint->position(), eng::Vector3::up(), speed * eng::Time::deltaTime());
}

void Shtanga::FixedUpdate() {
    const float dt = eng::Time::deltaTime();
    NoContactTimer = isConnected ? 0.0f : NoContactTimer + dt;
    transform().SetLocalPosition(eng::Vector3::zero());

    if (_contact) {
        wires.clear();
        eng::Vector3 aim;
        eng::Collider* nearest = NearestWire(radius, &wires, &aim);
        isConnected = !wires.empty();
        if (nearest) {
            wire = &nearest->gameObject();
            Aim(aim);
        } else {
            wire = nullptr;
        }
        return;
    }

    isConnected = false;
    if (eng::Collider* nearest = NearestWire(bigRadius, nullptr, nullptr)) wire = &nearest->gameObject();
    eng::Quaternion q = transform().localRotation();
    eng::Vector4 cur{q.x, q.y, q.z, q.w};
    if (eng::Vector4::Dot(cur, cachedRotation) > 0.999999f) return;  // nothing moved since the last aim
    cachedRotation = cur;
    if (offPoint) Aim(offPoint->position());
}

void Shtanga::Update() {
    Trolleybus* t = trolleybus.get();
    if (!t || !t->activeControl) return;
    if (eng::Input::GetKeyDown(eng::Key::T) || eng::Input::GetButtonDown("Shtangi")) ShtangaOnOff();
}

eng::Task Shtanga::ReRaise() {
    const float period = searchTime;
    for (;;) {
        co_await eng::WaitUntil{[this] { return canSearch && trolleybus && trolleybus->AI; }};
        if (!isConnected && trolleybus && trolleybus->AI && NoContactTimer >= 3.0f) ShtangaOnOff();
        co_await eng::WaitSeconds{period};
        co_await eng::NextFrame{};
    }
}

void TrollShtangi::Start() {
    if (eng::SceneObject* root = troll.get()) {
        Trolleybus* t = root->GetComponent<Trolleybus>();
        trolleybus = t ? t : root->GetComponentInChildren<Trolleybus>(true);
    }
    if (auto* capsule = GetComponent<eng::CapsuleCollider>()) {
        capsule->SetRadius(0.2f);
        capsule->SetHeight(0.0f);
    }
    if (auto* rb = GetComponent<eng::Rigidbody>()) {
        rb->SetIsKinematic(true);
        rb->SetUseGravity(false);
        rb->SetMass(0.0f);
    }
}

void Baraban::Start() {
    eng::LineRenderer* lr = GetComponent<eng::LineRenderer>();
    if (!lr) lr = gameObject().AddComponent<eng::LineRenderer>();
    lr->SetWidth(lineWidth, lineWidth);
    lr->SetColor(lineColor);
    line = lr;
    _obj1 = &transform();
}

void Baraban::Update() {
    if (!line || !_obj1 || !_obj2) return;
    line->SetPositions({_obj1->position(), _obj2->position()});
}

void Anchor::FixedUpdate() {
    if (!pivotPoint || !_transform) return;
    _transform->RotateAround(pivotPoint->position(), eng::Vector3::up(), eng::Time::deltaTime());
    _transform->SetPosition(pivotPoint->position());
}

}  // namespace game
