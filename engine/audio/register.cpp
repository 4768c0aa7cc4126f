/*
 * Registers the two audio component types with the component registry by name.
 */
#include "engine/audio/audio.h"
#include "engine/scene/registry.h"

namespace eng {

void RegisterAudioComponents() {
    ComponentRegistry::Register<AudioSource>("AudioSource");
    ComponentRegistry::Register<AudioListener>("AudioListener");
}

}  // namespace eng
