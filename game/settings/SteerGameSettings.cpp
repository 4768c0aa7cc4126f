/*
 * Shows the steering controls that fit the stored steering type and copies the stored wheel angle
 * and return speed into the wheel. The store is read again on each update, so a change in the
 * settings takes effect while the scene runs.
 */
#include "game/settings/SteerGameSettings.h"

#include "game/persistence/FilePrefs.h"

namespace game {
namespace {

// Calls SetActive only on a real change, as ShowLayout runs every frame.
void Show(eng::SceneObject* o, bool on) {
    if (o && o->activeSelf() != on) o->SetActive(on);
}

}  // namespace

// Numbers outside 0 to 2, such as 3, count as 0.
int SteerGameSettings::StoredSteerType() {
    const int t = FilePrefs::GetInt("SteerType", 0);
    return t >= 0 && t <= 2 ? t : 0;
}

void SteerGameSettings::ShowLayout() {
    const int t = StoredSteerType();
    for (auto& a : steeringArrows) Show(a.get(), t == 0);
    if (eng::SteeringWheel* w = steeringWheel.get()) Show(&w->gameObject(), t == 1);
    Show(brake1.get(), t == 0 || t == 1);
    Show(brake2.get(), t == 2);
}

void SteerGameSettings::Start() {
    ShowLayout();
}

void SteerGameSettings::Update() {
    ShowLayout();
}

void SteerGameSettings::FixedUpdate() {
    eng::SteeringWheel* w = steeringWheel.get();
    if (!w) return;
    // A wheel that cannot turn, or turns back at no speed, would be stuck: keep the old value.
    if (FilePrefs::HasKey("SteerAngle")) {
        const int a = FilePrefs::GetInt("SteerAngle", 0);
        if (a > 0) w->maxAngle = static_cast<float>(a);
    }
    if (FilePrefs::HasKey("SteerSpeed")) {
        const int s = FilePrefs::GetInt("SteerSpeed", 0);
        if (s > 0) w->returnSpeed = static_cast<float>(s);
    }
}

}  // namespace game
