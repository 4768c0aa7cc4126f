#include "game/vehicle/Mirror.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/render/material.h"
#include "game/persistence/FilePrefs.h"
#include "game/vehicle/Trolleybus.h"

namespace game {
namespace {
// A mirror's picture: wide enough to read a following bus, small enough to cost little.
constexpr int kWidth = 320, kHeight = 240;
}  // namespace

Mirror::FrameRateMode Mirror::StoredMode() {
    const int m = FilePrefs::GetInt("MirrorsFrequncy", 0);
    return m >= 0 && m <= 3 ? static_cast<FrameRateMode>(m) : FrameRateMode::Economy;
}

void Mirror::OnEnable() {
    if (!camerasKnown_) {
        for (eng::Camera* c : gameObject().GetComponentsInChildren<eng::Camera>(true))
            cameras.emplace_back(c);
        camerasKnown_ = true;
    }
    currentMode = StoredMode();
    ApplyMode();
}

void Mirror::OnDisable() {
    StopTask(task_);
}

void Mirror::OnDestroy() {
    StopTask(task_);
}

void Mirror::SetMode(FrameRateMode newMode) {
    if (newMode == currentMode) return;  // a running refresh keeps its rhythm
    currentMode = newMode;
    if (isActiveAndEnabled()) ApplyMode();
}

void Mirror::ApplyMode() {
    StopTask(task_);
    const bool realtime = currentMode == FrameRateMode::Realtime;
    for (auto& c : cameras)
        if (eng::Camera* cam = c.get()) cam->SetEnabled(realtime);
    if (!realtime) task_ = StartTask(Refresh());
}

eng::Task Mirror::Refresh() {
    double next = world().time().time;
    for (;;) {
        // A camera without a picture to draw into would draw over the screen: left alone.
        for (auto& c : cameras)
            if (eng::Camera* cam = c.get(); cam && cam->targetTexture) cam->Render();
        ++refreshes_;
        // On a fixed schedule, so the chosen rate is the rate drawn (a wait of one period after each
        // picture would lose a frame every time); a late frame starts the schedule again.
        const double now = world().time().time;
        next = std::max(next + 1.0 / frameRates[static_cast<size_t>(currentMode)], now);
        co_await eng::WaitUntilTime{next};
        if (currentMode == FrameRateMode::Realtime) {
            for (auto& c : cameras)
                if (eng::Camera* cam = c.get()) cam->SetEnabled(true);
            co_await eng::WaitWhile{[this] { return currentMode == FrameRateMode::Realtime; }};
            next = world().time().time;
        }
    }
}

bool TrollMirrors::Enabled() {
    return FilePrefs::GetInt("Mirrors", 0) != 0;
}

void TrollMirrors::Init(Trolleybus* t) {
    main = t;
    // The glass on the model may have named the picture first, at another size.
    auto picture = [](std::shared_ptr<eng::RenderTexture>& texture, const std::string& name) {
        if (!texture) texture = eng::RenderAssets::RenderTextureNamed(name, kWidth, kHeight);
        if (texture->width() != kWidth || texture->height() != kHeight) texture->SetSize(kWidth, kHeight);
    };
    picture(mirrorLeft, mirrorLeftName);
    picture(mirrorRight, mirrorRightName);
}

void TrollMirrors::UpdateMirrors() {
    if (!main) return;
    const bool inUse = Enabled() && main->activeControl;
    // The pictures first: the cameras must never wake without one.
    if (eng::Camera* l = left.get()) l->targetTexture = inUse ? mirrorLeft : nullptr;
    if (eng::Camera* r = right.get()) r->targetTexture = inUse ? mirrorRight : nullptr;
    if (eng::SceneObject* m = mirrors.get(); m && m->activeSelf() != inUse) m->SetActive(inUse);
}

}  // namespace game
