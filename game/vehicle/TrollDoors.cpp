#include "game/vehicle/TrollDoors.h"

#include "engine/anim/animator.h"
#include "engine/input/input.h"
#include "engine/input/key_bindings.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

namespace {
eng::Animator* LeafAnimator(eng::SceneObject& leaf) {
    return leaf.GetComponentInParent<eng::Animator>();
}
}  // namespace

void TrollDoors::Init(Trolleybus* trolleybus) {
    main = trolleybus;
    // Every enable starts a fresh watchdog: the old one ended with the disable.
    main->StartTask(Watchdog());
}

void TrollDoors::UpdateDoors() {
    if (!main || main->AI || !main->activeControl) return;
    if (eng::Input::GetKeyDown(eng::KeyBindings::Get("Doors")) || eng::Input::GetButtonDown("Doors"))
        OpenCloseDoors();
}

void TrollDoors::OpenCloseDoors() {
    if (_Doors.empty()) return;
    opened = !opened;
    // All "Open" first, then all "Close": leaves that share one animator see a consistent pair.
    for (auto& leaf : _Doors)
        if (eng::SceneObject* o = leaf.get())
            if (eng::Animator* a = LeafAnimator(*o)) a->SetBool("Open", opened);
    for (auto& leaf : _Doors)
        if (eng::SceneObject* o = leaf.get())
            if (eng::Animator* a = LeafAnimator(*o)) a->SetBool("Close", !opened);
    if (main && main->activeControl) {
        eng::AudioSource* src = doorSound.get();
        const auto& clip = opened ? openSound : closeSound;
        if (src && clip) src->PlayOneShot(clip);
    }
}

eng::Task TrollDoors::Watchdog() {
    for (;;) {
        co_await eng::WaitUntil{[this] { return main->AI && opened && !main->trollAI.onStop; }};
        co_await eng::NextFrame{};
        // Whatever happened in that frame, this only ever closes.
        if (opened) OpenCloseDoors();
        co_await eng::WaitSeconds{1.0f};
        co_await eng::NextFrame{};
    }
}

}  // namespace game
