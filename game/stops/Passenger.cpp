#include "game/stops/Passenger.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "game/stops/TrollStatistic.h"
#include "game/vehicle/Door.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void Passenger::Start() {
    anim = GetComponent<eng::Animator>();
    if (!anim) anim = GetComponentInChildren<eng::Animator>();
    characterController = GetComponent<eng::CharacterController>();
    target = nullptr;
    if (eng::Animator* a = anim.get()) a->SetBool("Idle", true);
}

void Passenger::Update() {
    if (eng::Time::timeScale() == 0.0f) return;
    if (!target) {
        // Standing still, what it sees changes nothing: the look-ahead ray is cast only while it
        // walks, or when a walker that sees it asks what it sees (Sees). Two hundred people
        // waiting at stops would otherwise cast two hundred rays a frame for nothing.
        looked = false;
        SetAnimState();
        return;
    }
    if (!looked) {
        // Starting off: the view it would have had from where it stood decides the first step.
        Brain();
        if (!gameObject().activeSelf()) return;
    }
    Move();
    Brain();
    SetAnimState();
}

bool Passenger::Sees(const eng::SceneObject& other) {
    if (!target && !looked) Look();
    return whoISee.get() == &other;
}

bool Passenger::TargetDoorsShut() const {
    eng::SceneObject* t = target.get();
    if (!t) return false;
    const Trolleybus* bus = t->GetComponentInParent<Trolleybus>();
    return bus && !bus->trollDoors.opened;
}

void Passenger::Move() {
    eng::CharacterController* cc = characterController.get();
    eng::SceneObject* t = target.get();
    if (!cc || !t) return;
    eng::Transform& self = transform();
    eng::Vector3 dir = (t->transform().position() - self.position()).normalized();
    // Doors shut: wait where it stands (the stop sends it back if the vehicle leaves).
    if (isStopped || TargetDoorsShut()) {
        cc->Move(eng::Vector3{});  // overlaps still resolve
        return;
    }
    const float dt = eng::Time::deltaTime();
    if (!cc->isGrounded()) dir.y -= gravity * dt;
    cc->Move(dir * moveSpeed * dt);
    const eng::Vector3 flat{dir.x, 0, dir.z};
    const eng::Quaternion wanted = eng::Quaternion::LookRotation(flat, eng::Vector3::up());
    self.SetRotation(eng::Quaternion::Slerp(self.rotation(), wanted, rotationSpeed * dt));
}

Passenger* Passenger::Look() {
    eng::Transform& self = transform();
    eng::RaycastHit hit;
    const bool any = eng::Physics::Raycast(self.position() + lookPos, self.forward(), hit, lookDistance);
    looked = true;
    eng::SceneObject* seen = any && hit.collider ? &hit.collider->gameObject() : nullptr;
    if (!seen) {
        isStopped = false;
        return nullptr;
    }
    if (!seen->CompareTag("Player")) {
        whoISee = nullptr;
        isStopped = false;
        return nullptr;
    }
    Passenger* other = seen->GetComponent<Passenger>();
    if (!other) {
        // Only passenger figures should carry the tag; anything else tagged so is looked through.
        isStopped = false;
        return nullptr;
    }
    isStopped = true;
    whoISee = seen;
    return other;
}

void Passenger::Brain() {
    Passenger* other = Look();
    if (!other) return;
    if (other->Sees(gameObject())) {
        // Two figures facing each other would wait for ever: this one gives way by leaving.
        eng::Log::Info(gameObject().name() +
                       ": Пассажир был отключен из-за столкновения с другим пассажиром");
        gameObject().SetActive(false);
    }
}

void Passenger::SetAnimState() {
    eng::Animator* a = anim.get();
    if (!a) return;
    const bool walking = target && !isStopped && !TargetDoorsShut();
    // The animator keeps what it was told until its parameters are reset: two hundred people waiting
    // at stops need not tell it again every frame.
    if (a == shownBy_ && a->parameterResets() == shownResets_ && walking == shownWalking_) return;
    a->SetBool("Idle", !walking);
    a->SetBool("Walk", walking);
    shownBy_ = a;
    shownResets_ = a->parameterResets();
    shownWalking_ = walking;
}

void Passenger::OnTriggerEnter(eng::Collider& other) {
    Board(other);
}

// Standing in a doorway while the doors were shut, it boards once they open.
void Passenger::OnTriggerStay(eng::Collider& other) {
    Board(other);
}

void Passenger::Board(eng::Collider& other) {
    if (!gameObject().activeSelf() || !other.CompareTag("Door")) return;
    Door* door = other.GetComponent<Door>();
    if (!door) return;
    Trolleybus* t = door->troll.get();
    // Nobody boards through a closed door.
    if (t && !t->trollDoors.opened) return;
    if (t) t->trollStatistic.UpdatePassengers();
    gameObject().SetActive(false);
}

}  // namespace game
