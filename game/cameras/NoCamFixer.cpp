#include "game/cameras/NoCamFixer.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "game/cameras/Switcher.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void NoCamFixer::Start() {
    switcher = world().FindObjectOfType<Switcher>();
    StartTask(Watch());
}

void NoCamFixer::CollectCameras() {
    cams.clear();
    // Hidden views too: the views of the vehicle under control now may be hidden ones at the time
    // of the collection, and a switch in between must not look like a scene without a view.
    for (eng::SceneObject* o : world().FindAllWithTag("MainCamera", true))
        for (eng::Camera* c : o->GetComponents<eng::Camera>()) cams.emplace_back(c);
}

bool NoCamFixer::AnyEnabled() const {
    for (auto& r : cams)
        if (eng::Camera* c = r.get(); c && c->isActiveAndEnabled()) return true;
    return false;
}

void NoCamFixer::Fix() {
    eng::Log::Info("Все камеры отключены");
    ++fixes_;
    Switcher* s = switcher.get();
    Trolleybus* t = s ? s->current() : nullptr;
    if (!t || t->camerasObjects.empty()) return;
    eng::SceneObject* views = t->camerasObjects.front().get();
    if (!views) return;
    views->SetActive(true);
    if (auto* c = views->GetComponentInChildren<eng::Camera>(true)) c->SetEnabled(true);
}

eng::Task NoCamFixer::Watch() {
    co_await eng::WaitSeconds{1.0f};
    for (;;) {
        CollectCameras();
        co_await eng::WaitSeconds{1.0f};
        // Vehicles come and go (the spawner, the route menu): a view of one made since the last
        // collection counts too, so the views are collected again before deciding there is none.
        co_await eng::WaitUntil{[this] {
            if (AnyEnabled()) return false;
            CollectCameras();
            return !AnyEnabled();
        }};
        Fix();
        co_await eng::WaitSeconds{1.0f};
    }
}

void NoCamFixer::Update() {
    // The pause stops game time, and with it the watch above.
    if (eng::Time::timeScale() != 0.0f) {
        pausedTried_ = false;
        return;
    }
    if (pausedTried_ || AnyEnabled()) return;
    CollectCameras();
    if (AnyEnabled()) return;
    pausedTried_ = true;
    Fix();
}

}  // namespace game
