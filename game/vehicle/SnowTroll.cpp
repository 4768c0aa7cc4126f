/*
 * Copies the vehicle's activeControl onto the particle effect each physics step, once OnEnable has
 * filled the unset references and checked the season.
 */
#include "game/vehicle/SnowTroll.h"

#include "engine/core/world.h"
#include "game/shell/SceneFlow.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void SnowTroll::OnEnable() {
    if (!effect) effect = GetComponent<eng::ParticleSystem>();
    if (!map) map = FindMapProperties(world());
    if (!map || map->season != MapSeason::Winter) world().Destroy(&gameObject());
}

void SnowTroll::FixedUpdate() {
    if (!effect || !trolleybus) return;
    if (trolleybus->activeControl) {
        // Asked first, so Play runs on the change and not every step.
        if (!effect->isPlaying()) effect->Play();
    } else if (effect->isPlaying()) {
        effect->Stop();
    }
}

}  // namespace game
