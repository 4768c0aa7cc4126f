#include "game/vehicle/Blinkers.h"

namespace game {

void Blinkers::FindRenderers() {
    // Own renderers first, then the children's; GetComponentsInChildren also lists the object's own,
    // so it covers both the "in children" and the single-renderer case.
    for (eng::MeshRenderer* r : gameObject().GetComponents<eng::MeshRenderer>()) obj.emplace_back(r);
    if (obj.empty())
        for (eng::MeshRenderer* r : gameObject().GetComponentsInChildren<eng::MeshRenderer>(true))
            obj.emplace_back(r);
}

void Blinkers::SetLit(bool on) {
    for (auto& r : obj)
        if (eng::MeshRenderer* m = r.get()) m->SetEnabled(on);
}

void Blinkers::OnEnable() {
    if (obj.empty()) FindRenderers();
    SetLit(false);
    flashTask = StartTask(Flash());
}

void Blinkers::OnDisable() {
    StopTask(flashTask);
    SetLit(false);
}

eng::Task Blinkers::Flash() {
    for (;;) {
        co_await eng::WaitSeconds{0.5f};
        co_await eng::NextFrame{};
        for (auto& r : obj)
            if (eng::MeshRenderer* m = r.get()) m->SetEnabled(!m->enabled());
    }
}

}  // namespace game
