#pragma once
// The player's settings: one process-wide ordered map of texts with typed accessors, kept in
// "Settings.xml" in the data folder (UTF-16 XML, one element per key). The file is read on first use
// and rewritten in full, through a temporary file, after every change. Keys must be valid XML
// element names; numbers are written and read in one fixed convention ('.' decimal separator).
// Main thread only.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace game {

class FilePrefs {
public:
    FilePrefs() = delete;

    static bool HasKey(std::string_view key);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetString(std::string_view key, std::string_view value);
    static void SetInt(std::string_view key, std::int32_t value);
    static void SetFloat(std::string_view key, float value);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    static void DeleteKeysBySubstring(std::string_view substring);

    static std::filesystem::path FilePath();
    // Removes the temporary file of a write that a crash interrupted (start-up calls this).
    static void ClearInterruptedWrites();

    // Test hook: forgets the map as if the process had just started, so that the next call reads
    // "Settings.xml" again from the data folder of that moment. Only tests call this.
    static void ReloadForTests();
};

}  // namespace game
