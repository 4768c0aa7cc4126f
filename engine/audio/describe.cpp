/*
 * Builds a JSON array with one object per audio source that the world lookup returns, and offers
 * that builder to the state dump as its "sounds" section once AddSoundsToStateDump has run.
 */
#include "engine/audio/audio.h"
#include "engine/core/state_dump.h"
#include "engine/core/world.h"

namespace eng {
namespace {

// Climbs the parent chain and puts each ancestor's name in front, so an object C under B under A
// gives "A/B/C" and a root object just its own name.
std::string PathOf(const SceneObject& o) {
    std::string path = o.name();
    for (const Transform* t = o.transform().parent(); t; t = t->parent())
        path = t->gameObject().name() + "/" + path;
    return path;
}

// No clip becomes JSON null, which stays distinct from a clip with an empty name.
Json ClipName(const std::shared_ptr<AudioClip>& c) {
    return c ? Json(c->name()) : Json(nullptr);
}

}  // namespace

Json DescribeSounds(World& world) {
    Json out = Json::array();
    for (AudioSource* s : world.FindObjectsOfType<AudioSource>(true)) {
        out.push_back({{"object", PathOf(s->gameObject())},
                       {"enabled", s->isActiveAndEnabled()},
                       {"clip", ClipName(s->clip())},
                       {"playing", s->isPlaying()},
                       {"paused", s->isPaused()},
                       {"time", s->time()},
                       {"volume", s->volume()},
                       {"pitch", s->pitch()},
                       {"loop", s->loop()},
                       {"mute", s->mute()},
                       {"spatialBlend", s->spatialBlend()},
                       {"oneShots", s->oneShotCount()},
                       {"activeOneShots", s->activeOneShots()},
                       {"lastOneShot", ClipName(s->lastOneShotClip())}});
    }
    return out;
}

void AddSoundsToStateDump() {
    StateDump::AddSection("sounds", DescribeSounds);
}

}  // namespace eng
