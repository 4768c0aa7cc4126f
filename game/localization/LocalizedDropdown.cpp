#include "game/localization/LocalizedDropdown.h"

#include "engine/core/log.h"
#include "engine/ui/dropdown.h"
#include "game/localization/LocalizationManager.h"
#include "game/localization/LocalizedFont.h"

namespace game {

void LocalizedDropdown::Start() {
    dropdown = GetComponent<eng::Dropdown>();
    if (!dropdown) {
        eng::Log::Error("LocalizedDropdown on '" + gameObject().name() + "' has no drop-down list to fill");
        return;
    }
    const int selected = dropdown->value();
    std::vector<std::string> options;
    options.reserve(entry.size());
    LocalizationManager& table = LocalizationManager::Instance();
    for (const std::string& key : entry) options.push_back(table.GetLocalizedValue(key));
    dropdown->ClearOptions();
    dropdown->AddOptions(options);

    const LocalizedFont::Choice font = LocalizedFont::Instance().GetLocalizedFont();
    if (eng::Text* caption = dropdown->captionText.get()) LocalizedFont::Apply(font, *caption);
    if (eng::Text* item = dropdown->itemText.get()) LocalizedFont::Apply(font, *item);

    // The same choice as before, only in other words: nobody listening needs to hear of it.
    dropdown->SetValueWithoutNotify(selected);  // also shows it in the caption
}

}  // namespace game
