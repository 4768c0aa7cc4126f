/*
 * Picks the font and style for the stored language and writes them into text widgets. Instance and
 * Awake share instance_: whichever runs first claims it and marks the object to survive scene
 * loads, and a second component that wakes later destroys its own object. The language is read
 * anew on each GetLocalizedFont call, so a switch needs no reset here.
 */
#include "game/localization/LocalizedFont.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "game/localization/Language.h"

namespace game {

eng::Ref<LocalizedFont> LocalizedFont::instance_;

LocalizedFont& LocalizedFont::Instance() {
    if (LocalizedFont* live = instance_.get()) return *live;
    eng::World& world = eng::World::Current();
    LocalizedFont* found = nullptr;
    for (LocalizedFont* f : world.FindObjectsOfType<LocalizedFont>()) {
        // A duplicate that Awake has sent to be destroyed must not be picked.
        if (!f->gameObject().isDestroyed()) {
            found = f;
            break;
        }
    }
    if (!found) found = world.CreateObject("LocalizedFont")->AddComponent<LocalizedFont>();
    instance_ = found;
    world.MarkSurviveLoad(&found->gameObject());
    return *found;
}

void LocalizedFont::Awake() {
    LocalizedFont* current = instance_.get();
    if (!current) {
        instance_ = this;
        world().MarkSurviveLoad(&gameObject());
    } else if (current != this) {
        world().Destroy(&gameObject());
    }
}

LocalizedFont::Choice LocalizedFont::GetLocalizedFont() {
    const std::string language = StoredLanguage().value_or(std::string(kDefaultLanguage));
    for (const LanguageFont& row : languageFonts)
        if (row.languageName == language) return {row.font, row.style};
    // Some widgets ask every physics step; once per language is enough to see the gap.
    if (reportedMissing_.insert(language).second) {
        eng::Log::Warning("Font for language " + language + " not found, using default font.");
    }
    // With no rows the empty font makes Apply keep the widget's own font, but the style still
    // becomes Normal.
    if (languageFonts.empty()) return {};
    return {languageFonts.front().font, eng::FontStyle::Normal};
}

void LocalizedFont::Apply(const Choice& choice, eng::Text& text) {
    if (!choice.font.empty()) {
        text.font = choice.font;
        text.fontHandle = nullptr;  // a loaded handle would win over the path
    }
    text.fontStyle = choice.style;
}

void LocalizedFont::ApplyTo(eng::Text& text) {
    Apply(Instance().GetLocalizedFont(), text);
}

}  // namespace game
