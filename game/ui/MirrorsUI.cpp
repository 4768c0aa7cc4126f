/*
 * Gives two images their named render textures at the start, then on each physics step shows or
 * hides the overlay around them according to which camera of the current vehicle is active.
 */
#include "game/ui/MirrorsUI.h"

#include "engine/core/world.h"
#include "engine/render/material.h"
#include "game/cameras/Switcher.h"
#include "game/vehicle/Mirror.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void MirrorsUI::Start() {
    if (!switcher) switcher = world().FindObjectOfType<Switcher>();
    if (eng::Image* i = leftImage.get()) i->texture = eng::RenderAssets::RenderTextureNamed(mirrorLeft).get();
    if (eng::Image* i = rightImage.get())
        i->texture = eng::RenderAssets::RenderTextureNamed(mirrorRight).get();
}

void MirrorsUI::FixedUpdate() {
    eng::SceneObject* overlay = mirrors.get();
    if (!overlay) return;
    bool show = false;
    if (TrollMirrors::Enabled()) {
        Switcher* s = switcher.get();
        Trolleybus* t = s ? s->current() : nullptr;
        if (!t) return;  // nothing under control: left as it is
        // Index 1 is read only after the size check, so a vehicle with a single camera hides the
        // overlay.
        show = t->cameras.size() > 1 && t->cameras[1] && t->cameras[1]->isActiveAndEnabled();
    }
    if (overlay->activeSelf() != show) overlay->SetActive(show);
}

}  // namespace game
