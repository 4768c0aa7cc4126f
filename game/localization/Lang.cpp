#include "game/localization/Lang.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/scene_manager.h"
#include "game/localization/FadeOverlay.h"
#include "game/localization/Language.h"
#include "game/localization/LocalizationManager.h"
#include "game/persistence/FilePrefs.h"

namespace game {

void Lang::LoadLang() {
    const std::string language = StoredLanguage().value_or(std::string(kDefaultLanguage));
    LocalizationManager::Instance().LoadLocalizedText(language + ".xml");
}

void Lang::SetLanguage(const std::string& language) {
    if (!IsAcceptableLanguageName(language)) {
        eng::Log::Warning("Language \"" + language +
                          "\" is not a language name; the language stays as it is");
        return;
    }
    StartTask(SwitchLanguage(language));
}

eng::Task Lang::SwitchLanguage(std::string language) {
    eng::World& w = world();
    // The overlay may be hidden until a change needs it.
    if (FadeOverlay* fade = w.FindObjectOfType<FadeOverlay>(/*includeInactive=*/true)) {
        if (auto* c = dynamic_cast<eng::Component*>(fade)) c->gameObject().SetActive(true);
        fade->SetAnimState("Out", true);
    }
    FilePrefs::SetString(kLanguageKey, language);
    co_await eng::WaitSeconds{kSwitchStepSeconds};

    // The table goes at the end of this frame; from the next frame on a fresh, empty manager answers
    // (the screen is black by then), and the reloaded scene's Lang fills it with the new language.
    if (LocalizationManager* m = LocalizationManager::InstanceOrNull()) w.Destroy(&m->gameObject());
    LoadLang();
    co_await eng::WaitSeconds{kSwitchStepSeconds};

    eng::SceneManager& scenes = eng::SceneManager::Of(w);
    scenes.LoadScene(scenes.activeSceneName());
}

}  // namespace game
