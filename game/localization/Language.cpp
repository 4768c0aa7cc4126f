/*
 * Judges language names and reads the stored one from FilePrefs, so that callers get an accepted
 * name or nothing.
 */
#include "game/localization/Language.h"

#include <algorithm>
#include <set>

#include "engine/core/log.h"
#include "game/persistence/FilePrefs.h"

namespace game {

bool IsAcceptableLanguageName(std::string_view name) {
    if (std::find(kKnownLanguages.begin(), kKnownLanguages.end(), name) != kKnownLanguages.end()) return true;
    // The empty name needs its own test, because all_of is true for an empty range.
    if (name.empty() || name.size() > 32) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

std::optional<std::string> StoredLanguage() {
    if (!FilePrefs::HasKey(kLanguageKey)) return std::nullopt;
    std::string value = FilePrefs::GetString(kLanguageKey, "");
    if (IsAcceptableLanguageName(value)) return value;
    // Static, so a text already reported stays quiet for the rest of the process, across scene
    // reloads too.
    static std::set<std::string> reported;
    if (reported.insert(value).second) {
        std::string shown = value.size() > 64 ? value.substr(0, 64) + "..." : value;
        eng::Log::Warning("Stored language \"" + shown +
                          "\" is not a language name; using the default language");
    }
    return std::nullopt;
}

}  // namespace game
