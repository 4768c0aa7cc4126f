#pragma once
// The passenger doors of a trolleybus, opened and closed all together. Each leaf is moved by the
// animator on it (or above it) through the bools "Open" and "Close"; the driver works them with Q
// or the "Doors" button, stops work them for AI drivers, and a watchdog closes the doors of an AI
// vehicle that is no longer held at a stop.
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace game {

class Trolleybus;

class TrollDoors {
public:
    std::vector<eng::Ref<eng::SceneObject>> _Doors;  // one per door leaf
    std::vector<eng::Transform*> doorPoses;          // outside the doorways: where boarders walk to
    bool opened = false;
    eng::Ref<eng::AudioSource> doorSound;  // also used by the sounds companion for contactor clicks
    std::shared_ptr<eng::AudioClip> openSound;
    std::shared_ptr<eng::AudioClip> closeSound;

    void Init(Trolleybus* trolleybus);
    void UpdateDoors();
    void OpenCloseDoors();

    template <class V>
    void Reflect(V& v) {
        v("_Doors", _Doors);
        v("doorPoses", doorPoses);
        v("doorSound", doorSound);
        v("openSound", openSound);
        v("closeSound", closeSound);
    }

private:
    eng::Task Watchdog();
    Trolleybus* main = nullptr;
};

}  // namespace game
