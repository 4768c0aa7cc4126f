#pragma once
// The engine's own small key-value preference store (separate from the game's settings file).
// Kept as "engine-prefs.json" in the data folder; unreadable files are ignored with a warning.
#include <string>
#include <string_view>

namespace eng {

class EnginePrefs {
public:
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetInt(std::string_view key, int value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteAll();
    // Removes the temporary file of a save that a crash interrupted (start-up calls this).
    static void ClearInterruptedWrite();
    // Forget what was read so the next call reads the file again (tests, a changed data folder).
    static void Reload();
};

}  // namespace eng
