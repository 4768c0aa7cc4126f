#pragma once
// The player's language as the settings store holds it (key "language").
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace game {

// The languages the game itself names, in menu order.
inline constexpr std::array<std::string_view, 6> kKnownLanguages = {
    "Russian", "Ukrainian", "Belorussian", "English", "German", "Polish",
};
inline constexpr std::string_view kLanguageKey = "language";
inline constexpr std::string_view kDefaultLanguage = "Russian";

// The stored name becomes part of a file path, and the settings file is the player's to edit: only
// the known names, or another plain name of ASCII letters (a table added to the content later),
// are taken.
bool IsAcceptableLanguageName(std::string_view name);

// The stored language, or nothing when none is stored or the stored text is not acceptable (that is
// logged once per text).
std::optional<std::string> StoredLanguage();

}  // namespace game
