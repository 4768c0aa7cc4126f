/*
 * Shows one screen at a time by switching the container's direct children on and off. Which screen
 * is open is not stored anywhere: openScreen reads it back from those flags. A screen's close
 * button reaches its host by walking up the parents.
 */
#include "game/shell/MenuScreens.h"

#include "engine/core/log.h"

namespace game {

void ScreenPanel::Close() {
    if (MenuScreens* host = MenuScreens::HostOf(&gameObject()))
        host->Close();
    else
        gameObject().SetActive(false);
}

MenuScreens* MenuScreens::HostOf(eng::SceneObject* o) {
    // The walk begins at `o` itself, so a host is found from its own object too; a null `o` gives
    // null.
    for (eng::Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
        if (auto* host = t->gameObject().GetComponent<MenuScreens>()) return host;
    return nullptr;
}

void MenuScreens::Open(const std::string& name) {
    eng::SceneObject* box = container.get();
    eng::Transform* wanted = box ? box->transform().Find(name) : nullptr;
    // Only a direct child counts as a screen, since the loop below switches just those. Checking
    // first leaves the open screen untouched on a wrong name.
    if (!wanted || wanted->parent() != &box->transform()) {
        eng::Log::Warning("Экран \"" + name + "\" не найден в меню");
        return;
    }
    for (eng::Transform* child : box->transform().children()) child->gameObject().SetActive(child == wanted);
    if (home) home->SetActive(false);
}

void MenuScreens::Close() {
    if (eng::SceneObject* box = container.get())
        for (eng::Transform* child : box->transform().children()) child->gameObject().SetActive(false);
    if (home) home->SetActive(true);
}

std::string MenuScreens::openScreen() const {
    if (eng::SceneObject* box = container.get())
        for (eng::Transform* child : box->transform().children())
            if (child->gameObject().activeSelf()) return child->gameObject().name();
    return {};
}

}  // namespace game
