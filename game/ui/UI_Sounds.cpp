/*
 * Plays short interface sounds through the AudioSource found in Start; a missing source, an empty
 * name or a clip that fails to load just means silence. WindowButtonsSound hooks its object's
 * pointer events up to that player.
 */
#include "game/ui/UI_Sounds.h"

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/ui/event_trigger.h"

namespace game {

void UI_Sounds::Start() {
    audioSource = GetComponent<eng::AudioSource>();
}

void UI_Sounds::Play(const std::string& clip) {
    eng::AudioSource* s = audioSource.get();
    if (!s || clip.empty()) return;
    if (auto c = eng::AudioClip::Load(clip)) s->PlayOneShot(c);  // over any sound still playing
}

void UI_Sounds::PointerEnter() {
    Play(pointerEnter);
}

void UI_Sounds::PointerClick() {
    Play(pointerClick);
}

void WindowButtonsSound::Start() {
    auto* trigger = GetComponent<eng::EventTrigger>();
    if (!trigger) trigger = gameObject().AddComponent<eng::EventTrigger>();
    sound = world().FindObjectOfType<UI_Sounds>(true);
    // The callbacks hold their own reference instead of this component, and look it up again at
    // each event in case the player is gone.
    eng::Ref<UI_Sounds> s = sound;
    trigger->Add(eng::EventTriggerType::PointerEnter, [s] {
        if (UI_Sounds* u = s.get()) u->PointerEnter();
    });
    trigger->Add(eng::EventTriggerType::PointerClick, [s] {
        if (UI_Sounds* u = s.get()) u->PointerClick();
    });
}

}  // namespace game
