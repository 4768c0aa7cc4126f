#pragma once
// The sound layer, for code that plays sounds.
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"

namespace eng {
// Registers AudioSource and AudioListener with the scene registry.
void RegisterAudioComponents();

// What every source of the world (enabled or not) is doing, for state dumps:
// [{"object": "Bus/Motor", "enabled", "clip", "playing", "paused", "time", "volume", "pitch", "loop",
//   "mute", "spatialBlend", "oneShots" (count), "activeOneShots", "lastOneShot"}, ...]
Json DescribeSounds(World& world);
// Adds DescribeSounds as the "sounds" section of the headless runner's state dump.
void AddSoundsToStateDump();
}  // namespace eng
