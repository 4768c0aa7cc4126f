#include "game/vehicle/TrollVolume.h"

#include <algorithm>
#include <cmath>

#include "game/persistence/FilePrefs.h"

namespace game {

std::string TrollVolume::KeyOf(Type type, std::string_view objectName) {
    switch (type) {
        case Type::Engine:
            return "Volume_" + std::string(objectName);
        case Type::Doors:
            return "Volume_Doors";
        case Type::Horn:
            return "Volume_Horn";
        case Type::Interface:
            return "Volume_Interface";
        case Type::Switch:
            return "Volume_Switch";
        case Type::Compessor:
            return "Volume_Compressor";
        case Type::DepoMusic:
            return "Volume_DepoMusic";
        case Type::Environment:
            return "Volume_Environment";
    }
    return "Volume_" + std::string(objectName);
}

float TrollVolume::DefaultVolume(Type type) {
    // The settings menu's rows: engines 0.75, every other channel full.
    return type == Type::Engine ? 0.75f : 1.0f;
}

float TrollVolume::StoredVolume() const {
    const float v = FilePrefs::GetFloat(key_, DefaultVolume(type));
    // An edited settings file may hold anything; a source plays between silent and full.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : DefaultVolume(type);
}

void TrollVolume::Awake() {
    source_ = GetComponent<eng::AudioSource>();
    key_ = KeyOf(type, gameObject().name());
    if (eng::AudioSource* s = source_.get()) s->SetVolume(StoredVolume());
}

void TrollVolume::OnEnable() {
    StartTask(Watch());
}

eng::Task TrollVolume::Watch() {
    // Polls the in-memory store once a frame (no file access), also while the game is paused, so
    // a slider of the pause menu is heard at once. It compares with the value it last applied, not
    // with a fresh read after its frame's wait: a change made during that frame is not lost.
    float applied = StoredVolume();
    for (;;) {
        if (StoredVolume() == applied)
            co_await eng::WaitUntil{[this, applied] { return StoredVolume() != applied; }};
        applied = StoredVolume();
        if (eng::AudioSource* s = source_.get()) s->SetVolume(applied);
        co_await eng::NextFrame{};
    }
}

}  // namespace game
