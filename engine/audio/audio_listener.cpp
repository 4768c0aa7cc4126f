/*
 * Registers a listener with its world's AudioSystem on enable and withdraws it on disable, or on
 * destruction if still registered then.
 */
#include "engine/audio/audio_listener.h"

#include "engine/audio/audio_system.h"
#include "engine/core/world.h"

namespace eng {

AudioListener::~AudioListener() {
    if (system_) system_->RemoveListener(*this);
}

void AudioListener::OnEnable() {
    system_ = &world().GetSubsystem<AudioSystem>();
    system_->AddListener(*this);
}

void AudioListener::OnDisable() {
    if (system_) system_->RemoveListener(*this);
    system_ = nullptr;
}

}  // namespace eng
