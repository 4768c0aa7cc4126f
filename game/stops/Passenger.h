#pragma once
// One waiting person at a stop. Idle until the stop names a door position as `target`; then walks
// there on its character controller, halting while another passenger stands right ahead, and boards
// (counts for the vehicle and switches its object off) when it touches a doorway tagged "Door" of a
// vehicle whose doors are open. While the doors of the vehicle it walks to are shut it waits.
// Passenger objects carry the tag "Player", by which passengers recognise each other.
#include <cstdint>

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/physics/character_controller.h"

namespace game {

class Passenger : public eng::Component {
public:
    eng::Ref<eng::SceneObject> target;  // the door position to walk to; none while waiting
    eng::Ref<eng::Animator> anim;
    eng::Ref<eng::CharacterController> characterController;
    float moveSpeed = 1;  // m/s; stops send passengers of 0.5 or less to the first door
    float gravity = 20;
    float rotationSpeed = 5;
    bool isStopped = false;  // another passenger is right ahead
    eng::Ref<eng::SceneObject> whoISee;
    float lookDistance = 0.5f;
    eng::Vector3 lookPos{0, 0.5f, 0};  // world offset of the look-ahead ray's start
    bool looked = false;               // isStopped and whoISee are from this frame or the last

    void Start() override;
    void Update() override;
    void OnTriggerEnter(eng::Collider& other) override;
    void OnTriggerStay(eng::Collider& other) override;
    // True when this figure's look-ahead ray ends on `other` (cast now if it stands and has not looked).
    bool Sees(const eng::SceneObject& other);

    template <class V>
    void Reflect(V& v) {
        v("moveSpeed", moveSpeed);
        v("gravity", gravity);
        v("rotationSpeed", rotationSpeed);
        v("lookDistance", lookDistance);
        v("lookPos", lookPos);
    }

private:
    // Casts the look-ahead ray: sets isStopped and whoISee, returns the passenger right ahead.
    Passenger* Look();
    void Move();
    void Board(eng::Collider& other);
    // The vehicle of the door position it walks to has its doors shut.
    bool TargetDoorsShut() const;
    void Brain();
    void SetAnimState();

    // What SetAnimState last told which animator, and when (its parameterResets then).
    const eng::Animator* shownBy_ = nullptr;
    std::uint64_t shownResets_ = 0;
    bool shownWalking_ = false;
};

}  // namespace game
