#pragma once
// The sound layer, for code that plays sounds.
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"

namespace eng {
// Registers AudioSource and AudioListener with the scene registry.
void RegisterAudioComponents();
}  // namespace eng
