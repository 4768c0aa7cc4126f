#include "game/localization/LocalizedText.h"

#include "engine/core/log.h"
#include "engine/ui/text.h"
#include "game/localization/LocalizationManager.h"
#include "game/localization/LocalizedFont.h"

namespace game {

void LocalizedText::OnEnable() {
    text = GetComponent<eng::Text>();
    if (!text) {
        eng::Log::Error("LocalizedText on '" + gameObject().name() + "' has no text widget to fill");
        return;
    }
    StartTask(Fill());
}

eng::Task LocalizedText::Fill() {
    // Checked before the first wait, so a table that is already there fills the widget at once.
    while (!LocalizationManager::Instance().isInitialized) co_await eng::NextFrame{};
    text->text = before + LocalizationManager::Instance().GetLocalizedValue(entry) + after;
    if (changeFont) LocalizedFont::ApplyTo(*text);
}

}  // namespace game
