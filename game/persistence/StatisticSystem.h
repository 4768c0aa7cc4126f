#pragma once
// The player's lifetime statistics (distance per model, passengers, liveries, play time): the same
// kind of store as FilePrefs, kept in "Statistic.xml" in the data folder, whose content is
// encrypted so that the counts are not edited by hand. The plain document (root "Statistics") is
// encoded as UTF-8, encrypted with AES-CBC (the key is the UTF-8 bytes of the game configuration's
// "statisticsKey", a zero initialisation vector, PKCS#7 padding), written as Base64 and stored as
// UTF-16LE with a byte-order mark. A file that does not pass the check at first use is set aside as
// "Statistic.xml.bad" (earlier copies move on to ".bad.1", ...) and the statistics start from zero.
// Without a usable key the file is neither read nor written during that run: the counts are kept
// in memory, and the next run with the key finds the file as it was. This is obfuscation, not protection: the
// key ships with the game. Main thread only.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/io/result.h"

namespace game {

class StatisticSystem {
public:
    StatisticSystem() = delete;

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

    // Plain text to Base64 ciphertext, and back. When the configured key is unusable (not 16, 24 or
    // 32 characters of the Base64 alphabet) the key error is logged and the text comes back
    // unchanged. Decrypt fails with the reason when the text is not Base64, does not decrypt with
    // the key, or is not valid text.
    static eng::io::Result<std::string> Encrypt(std::string_view plainText);
    static eng::io::Result<std::string> Decrypt(std::string_view cipherText);

    // The key check Encrypt and Decrypt apply.
    static bool IsUsableKey(std::string_view key);

    // Test hook: forgets the map as if the process had just started, so that the next call reads
    // "Statistic.xml" again from the data folder of that moment. Only tests call this.
    static void ReloadForTests();
};

}  // namespace game
