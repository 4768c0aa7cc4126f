/*
 * Deactivates its object at start unless the stored language, taken as empty text when absent, is
 * one of langs.
 */
#include "game/localization/LocalizedWindow.h"

#include <algorithm>

#include "game/localization/Language.h"

namespace game {

void LocalizedWindow::Start() {
    const std::string language = StoredLanguage().value_or(std::string());
    const bool shown = std::find(langs.begin(), langs.end(), language) != langs.end();
    if (!shown) gameObject().SetActive(false);
}

}  // namespace game
