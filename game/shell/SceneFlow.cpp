/*
 * Leads from one scene to another. Scenes and SingleMapDescription follow the same path: set game
 * time running, start the fade, wait waitTimer seconds, then ask the SceneManager to load a scene
 * by number. The number comes from a base plus a dropdown's value in the first, and from the
 * chosen row of a map list in the second. The exit button, the kept lookup of the map's properties
 * and the season names stand apart from that path.
 */
#include "game/shell/SceneFlow.h"

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/localization/FadeOverlay.h"
#include "game/localization/LocalizationManager.h"

namespace game {

// Looks among inactive objects too, as the overlay may be switched off between fades, and switches
// it on before setting its state. Without an overlay it returns null, and the scene changes here
// go on without a fade.
FadeOverlay* StartFadeOut(eng::World& world) {
    FadeOverlay* fade = world.FindObjectOfType<FadeOverlay>(/*includeInactive=*/true);
    if (!fade) return nullptr;
    if (auto* c = dynamic_cast<eng::Component*>(fade)) c->gameObject().SetActive(true);
    fade->SetAnimState("Out", true);
    return fade;
}

namespace {

// Serves the log line only: a number outside the scene list gives an empty name rather than an
// error.
std::string SceneNameAt(int number) {
    auto list = eng::SceneManager::Current().sceneList();
    if (number < 0 || number >= static_cast<int>(list.size())) return {};
    return list[static_cast<size_t>(number)];
}

// The lookup's text; "noloc" for a key the table lacks, as every other widget shows it.
std::string TextOf(const std::string& key) {
    return LocalizationManager::Instance().GetLocalizedValue(key);
}

}  // namespace

// ---------------------------------------------------------------- Scenes

int Scenes::TargetScene() const {
    // The dropdown's value is an offset from the base: with _sceneNumber 2, its third entry (value
    // 2) leads to scene 4. Without a dropdown the base alone counts.
    return _sceneNumber + (map ? map->value() : 0);
}

void Scenes::NextScene() {
    // Read once, before the fade, so a dropdown moved during the wait no longer changes the
    // target.
    const int number = TargetScene();
    if (nextSceneIsMenu)
        eng::Log::Info("Выход в меню");
    else if (map)
        eng::Log::Info("Переход на сцену: " + SceneNameAt(number));
    // The pause menu stops time at scale 0 and its way back to the main menu runs through here, so
    // time must be set going again.
    eng::Time::SetTimeScale(1);
    if (LoadindIndicator) LoadindIndicator->SetActive(true);
    StartTask(ChangeScene(number));
}

eng::Task Scenes::ChangeScene(int number) {
    StartFadeOut(world());
    co_await eng::WaitSeconds{waitTimer};
    std::shared_ptr<eng::SceneLoadOperation> op = eng::SceneManager::Of(world()).LoadScene(number);
    // Normally this component goes with the old scene before the condition holds. The local keeps
    // the operation; the condition only points at it.
    co_await eng::WaitUntil{[o = op.get()] { return o->isDone(); }};
}

// ---------------------------------------------------------------- SingleMapDescription

void SingleMapDescription::OnEnable() {
    if (eng::Dropdown* d = dropdown.get()) {
        // The list is rebuilt at each enabling, so the names follow the language in use. Option i
        // always stands for properties[i], the link the other methods rely on.
        d->ClearOptions();
        std::vector<std::string> names;
        for (const MenuMapProperties& row : properties) names.push_back(TextOf(row.mapName));
        d->AddOptions(names);
        d->RefreshShownValue();
        // Once per list: enabling again must not stack listeners.
        if (listening_.get() != d) {
            // The listener holds a Ref, so a call that comes after this component is gone does
            // nothing.
            eng::Ref<SingleMapDescription> self(this);
            d->onValueChanged.AddListener([self](int v) {
                if (SingleMapDescription* s = self.get()) s->OnDropdownValueChanged(v);
            });
            listening_ = eng::Ref<eng::Dropdown>(d);
        }
        // Sets the button and the description for the entry already chosen, without waiting for a
        // change.
        OnDropdownValueChanged(d->value());
    }
    if (!fade)
        fade = eng::Ref<eng::Component>(
            dynamic_cast<eng::Component*>(world().FindObjectOfType<FadeOverlay>(/*includeInactive=*/true)));
}

void SingleMapDescription::OnDropdownValueChanged(int) {
    if (!dropdown) return;
    // The dropdown's own value is used, not the argument, so the call from OnEnable and the one
    // from the listener act alike. An empty map list fails the range test and changes nothing.
    const int i = dropdown->value();
    if (i < 0 || i >= static_cast<int>(properties.size())) return;
    const MenuMapProperties& row = properties[static_cast<size_t>(i)];
    if (selectMapButton) selectMapButton->interactable = row.mapAvailable;
    if (text) text->text = TextOf(row.description);
}

void SingleMapDescription::SelectMap() {
    if (LoadindIndicator) LoadindIndicator->SetActive(true);
    const int i = dropdown ? dropdown->value() : -1;
    if (i < 0 || i >= static_cast<int>(properties.size())) return;
    const MenuMapProperties& row = properties[static_cast<size_t>(i)];
    // A button made clickable by hand (or a script) must not start a map that is not there yet.
    if (!row.mapAvailable) return;
    eng::Log::Info("Переход на сцену '" + row.mapName + "'");
    StartTask(LoadMap(row.sceneNumber));
}

eng::Task SingleMapDescription::LoadMap(int sceneNumber) {
    eng::Time::SetTimeScale(1);
    // Uses the overlay kept by OnEnable; if none was found or it is gone, StartFadeOut searches
    // again.
    if (auto* overlay = dynamic_cast<FadeOverlay*>(fade.get())) {
        fade->gameObject().SetActive(true);
        overlay->SetAnimState("Out", true);
    } else {
        StartFadeOut(world());
    }
    co_await eng::WaitSeconds{waitTimer};
    std::shared_ptr<eng::SceneLoadOperation> op = eng::SceneManager::Of(world()).LoadScene(sceneNumber);
    // Normally this component goes with the old scene before the condition holds. The local keeps
    // the operation; the condition only points at it.
    co_await eng::WaitUntil{[o = op.get()] { return o->isDone(); }};
}

// ---------------------------------------------------------------- ExitButton, MapProperties

MapProperties* FindMapProperties(eng::World& world) {
    // The last find is kept across calls to spare a search of the world. It is reused only for the
    // same world and while its object is alive, active and still carries that component; otherwise
    // a new search replaces it. When nothing is found, null is kept and the next call searches
    // again.
    static const eng::World* keptWorld = nullptr;
    static eng::Ref<MapProperties> kept;
    if (MapProperties* m = kept.get(); m && keptWorld == &world) {
        const eng::SceneObject& o = m->gameObject();
        if (!o.isDestroyed() && o.activeInHierarchy() && o.GetComponent<MapProperties>() == m) return m;
    }
    MapProperties* found = world.FindObjectOfType<MapProperties>();
    kept = found;
    keptWorld = &world;
    return found;
}

void ExitButton::ExitGame() {
    eng::Log::Info("Выход из игры.");
    eng::Application::Quit();
}

const char* SeasonName(MapSeason s) {
    switch (s) {
        case MapSeason::Summer:
            return "Summer";
        case MapSeason::Autumn:
            return "Autumn";
        case MapSeason::Winter:
            return "Winter";
    }
    // Reached only by a value outside the three seasons, such as one cast from a number; it counts
    // as summer.
    return "Summer";
}

}  // namespace game
