/*
 * Keeps the statistics calls on top of one process-wide key-value store and supplies the format
 * object that turns its document into file bytes and back. Loading unwraps UTF-16LE and passes the
 * text to Decrypt; saving passes the document to Encrypt and wraps the result again. Both
 * directions read the configured key at each call, and the same key check also answers whether the
 * file can be used, so the three must stay in agreement.
 */
#include "game/persistence/StatisticSystem.h"

#include "engine/core/log.h"
#include "engine/io/aes.h"
#include "engine/io/base64.h"
#include "engine/io/text_encoding.h"
#include "game/persistence/GameConfig.h"
#include "game/persistence/KeyValueStore.h"

namespace game {
namespace {

using eng::io::Result;

constexpr const char* kBadKeyMessage =
    "Некорректный ключ шифрования. Ключ должен быть длиной 16, 24 или 32 символа.";
constexpr const char* kEmptyAfterDecryptMessage = "Файл пуст или повреждён после дешифровки.";

// The same initialisation vector on every write: the file content depends on the statistics only.
const std::string& ZeroIv() {
    static const std::string iv(eng::io::kAesBlockSize, '\0');
    return iv;
}

// The configured key when it passes the check; otherwise the key error is logged and null returned.
const std::string* CheckedKey() {
    // The key is looked up again on every call. A null result is no failure to the callers: it
    // tells them to hand the text back unchanged.
    const std::string& key = GameConfig::StatisticsKey();
    if (!StatisticSystem::IsUsableKey(key)) {
        eng::Log::Error(kBadKeyMessage);
        return nullptr;
    }
    return &key;
}

class EncryptedStatisticsFile final : public StoreFileFormat {
public:
    std::string FileName() const override { return "Statistic.xml"; }
    std::string RootName() const override { return "Statistics"; }

    Result<std::string> DecodeFile(std::string_view bytes) const override {
        // Undoes EncodeFile from the outside in: the UTF-16LE layer comes off here, Base64 and AES
        // inside Decrypt. A failure at either stage is returned with its own reason.
        Result<std::string> text = eng::io::DecodeText(bytes, eng::io::TextEncoding::Utf16Le);
        if (!text) return text;
        Result<std::string> plain = StatisticSystem::Decrypt(text.value());
        // A document has at least a root element, so empty plain text counts as a failure instead
        // of passing for a file with no entries.
        if (plain && plain.value().empty()) return Result<std::string>::Fail(kEmptyAfterDecryptMessage);
        return plain;
    }

    Result<std::string> EncodeFile(std::string_view document) const override {
        Result<std::string> cipher = StatisticSystem::Encrypt(document);
        if (!cipher) return cipher;
        // Base64 is plain ASCII, so each character takes two bytes here; the flag asks for the
        // byte-order mark at the start.
        return eng::io::EncodeUtf16Le(cipher.value(), true);
    }

    // Without a usable key the file can be neither decrypted nor written so that a later run with
    // the key reads it: it stays as it is and the counts of this run live in memory only.
    std::string WhyUnavailable() const override {
        // An empty answer means the file can be used. Encrypt and Decrypt apply the same check, so
        // while the key stays the same they do real encryption whenever this reports no obstacle.
        return StatisticSystem::IsUsableKey(GameConfig::StatisticsKey()) ? std::string() : kBadKeyMessage;
    }

    void ReportUnusableFile(const std::string& reason) const override {
        // The wording says the file is deleted; it is in fact kept aside as Statistic.xml.bad.
        eng::Log::Warning("Ошибка проверки файла статистики: " + reason +
                          ". Файл будет удалён и создан заново.");
    }
};

KeyValueStore& Store() {
    // Built at the first call, so it does not depend on the initialisation order of other files'
    // statics. The store takes ownership of the format object.
    static KeyValueStore store(std::make_unique<EncryptedStatisticsFile>());
    return store;
}

}  // namespace

bool StatisticSystem::IsUsableKey(std::string_view key) {
    // AES takes keys of 128, 192 or 256 bits, which is 16, 24 or 32 bytes.
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) return false;
    // The accepted characters are all ASCII, one byte each, so the size checked above is both the
    // character count and the key length in bytes.
    for (char c : key) {
        bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '/' || c == '=';
        if (!base64) return false;
    }
    return true;
}

Result<std::string> StatisticSystem::Encrypt(std::string_view plainText) {
    const std::string* key = CheckedKey();
    // This is an Ok result, so a caller that must know whether the text was really encrypted has
    // to ask IsUsableKey.
    if (!key) return Result<std::string>::Ok(std::string(plainText));
    // Padding fills the last block: 20 bytes of text become 32 bytes of ciphertext and then 44
    // Base64 characters.
    Result<std::string> cipher = eng::io::AesCbcEncrypt(plainText, *key, ZeroIv());
    if (!cipher) return cipher;
    return Result<std::string>::Ok(eng::io::Base64Encode(cipher.value()));
}

Result<std::string> StatisticSystem::Decrypt(std::string_view cipherText) {
    const std::string* key = CheckedKey();
    if (!key) return Result<std::string>::Ok(std::string(cipherText));
    Result<std::string> bytes = eng::io::Base64Decode(cipherText);
    if (!bytes) return bytes;
    Result<std::string> plain = eng::io::AesCbcDecrypt(bytes.value(), *key, ZeroIv());
    if (!plain) return plain;
    // Another key can by chance leave valid padding, so the bytes must also pass as UTF-8 before
    // they count as a document.
    return eng::io::DecodeText(plain.value(), eng::io::TextEncoding::Utf8);
}

// In this call and the ones below, "key" is the name of an entry, not the encryption key.
bool StatisticSystem::HasKey(std::string_view key) {
    return Store().HasKey(key);
}
std::string StatisticSystem::GetString(std::string_view key, std::string_view defaultValue) {
    return Store().GetString(key, defaultValue);
}
std::int32_t StatisticSystem::GetInt(std::string_view key, std::int32_t defaultValue) {
    return Store().GetInt(key, defaultValue);
}
float StatisticSystem::GetFloat(std::string_view key, float defaultValue) {
    return Store().GetFloat(key, defaultValue);
}
void StatisticSystem::SetString(std::string_view key, std::string_view value) {
    Store().SetString(key, value);
}
void StatisticSystem::SetInt(std::string_view key, std::int32_t value) {
    Store().SetInt(key, value);
}
void StatisticSystem::SetFloat(std::string_view key, float value) {
    Store().SetFloat(key, value);
}
void StatisticSystem::DeleteKey(std::string_view key) {
    Store().DeleteKey(key);
}
void StatisticSystem::DeleteAll() {
    Store().DeleteAll();
}
void StatisticSystem::DeleteKeysBySubstring(std::string_view substring) {
    Store().DeleteKeysBySubstring(substring);
}
std::filesystem::path StatisticSystem::FilePath() {
    return Store().FilePath();
}
void StatisticSystem::ClearInterruptedWrites() {
    Store().ClearInterruptedWrites();
}
void StatisticSystem::ReloadForTests() {
    Store().ResetForTests();
}

}  // namespace game
