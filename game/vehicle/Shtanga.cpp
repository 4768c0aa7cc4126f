#include "game/vehicle/Shtanga.h"

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/key_bindings.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/effects.h"
#include "game/vehicle/PoleSpring.h"
#include "game/vehicle/Trolleybus.h"

namespace game {
namespace {
// Where the other wire of a pair is looked for: between 0.2 and 1.1 m from a wire, on the partner
// pole's side (wire pairs hang 0.4 to 1 m apart).
constexpr float kPairProbeOffset = 0.65f;
constexpr float kPairProbeRadius = 0.45f;
}  // namespace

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

int Shtanga::PairSide(eng::Vector3 wirePoint) const {
    const Trolleybus* t = trolleybus.get();
    if (!t || !pivotPoint) return 0;
    for (const auto& other : t->shtangi) {
        const Shtanga* partner = other.get();
        if (!partner || partner == this || !partner->pivotPoint || partner->wireTag == wireTag) continue;
        eng::Vector3 side = partner->pivotPoint->position() - pivotPoint->position();
        side.y = 0;
        if (side.sqrMagnitude() < 1e-6f) return 0;
        side = side.normalized();
        auto partnerWireAt = [&](eng::Vector3 probe) {
            return !nearTip_.Find(probe, kPairProbeRadius, partner->wireTag, false).empty();
        };
        // The pair's other wire hangs 0.4 to 1 m away.
        if (partnerWireAt(wirePoint + side * kPairProbeOffset)) return 1;
        if (partnerWireAt(wirePoint - side * kPairProbeOffset)) return -1;
        return 0;
    }
    return 0;
}

eng::Collider* Shtanga::NearestWire(float r, std::vector<eng::Ref<eng::Collider>>* all, eng::Vector3* aim) {
    if (!connectPoint) return nullptr;
    const eng::Vector3 tip = connectPoint->position();
    const eng::Vector3 origin = transform().position();
    struct Candidate {
        eng::Collider* collider;
        eng::Vector3 point;
        float distance;
    };
    std::vector<Candidate> found;
    for (const WireNeighbourhood::Near& n : nearTip_.FindNearest(tip, r, wireTag))
        found.push_back({n.collider, n.point, eng::Vector3::Distance(origin, n.point)});
    if (found.empty()) return nullptr;
    // A pole that is not on a wire yet (lowered, or raised and swinging up) never settles on a wire
    // of the oncoming pair, and prefers its own pair to any other; a pole already on a wire keeps to
    // the nearest, so that a junction's odd geometry cannot drop it.
    const bool choosing = !_contact || !isConnected;
    const Candidate* best = nullptr;
    int bestSide = 0;
    for (const Candidate& c : found) {
        const int side = (choosing || found.size() > 1) ? PairSide(c.point) : 0;
        if (side < 0 && choosing) continue;
        if (all) all->emplace_back(c.collider);
        if (!best || side > bestSide || (side == bestSide && c.distance < best->distance)) {
            best = &c;  // the first found wins a tie
            bestSide = side;
        }
    }
    if (!best) return nullptr;
    if (aim) *aim = best->point;
    return best->collider;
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
    if (eng::Input::GetKeyDown(eng::KeyBindings::Get("Poles")) || eng::Input::GetButtonDown("Shtangi"))
        ShtangaOnOff();
}

eng::Task Shtanga::ReRaise() {
    const float period = searchTime;
    for (;;) {
        co_await eng::WaitUntil{[this] { return canSearch && trolleybus && trolleybus->AI; }};
        // A raised pole that its spring is still swinging up to a wire is given the time to arrive:
        // lowering it on the way would start the swing again, up and down for ever.
        const PoleSpring* spring = GetComponent<PoleSpring>();
        const bool arriving = _contact && spring && spring->swinging();
        if (!isConnected && trolleybus && trolleybus->AI && NoContactTimer >= 3.0f && !arriving)
            ShtangaOnOff();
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
