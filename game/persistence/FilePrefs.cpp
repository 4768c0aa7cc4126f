/*
 * Backs the static settings calls with one KeyValueStore that lives for the whole process. Every
 * accessor forwards to it, and SettingsFile tells it the file's name, root element and encoding.
 * Loading, checking of keys and writing all happen in the store, so a change of behaviour belongs
 * there unless it concerns only the settings format.
 */
#include "game/persistence/FilePrefs.h"

#include "engine/core/log.h"
#include "engine/io/text_encoding.h"
#include "engine/io/xml.h"
#include "game/persistence/KeyValueStore.h"

namespace game {
namespace {

class SettingsFile final : public StoreFileFormat {
public:
    std::string FileName() const override { return "Settings.xml"; }
    // Used when the document is written; the store's loading code does not compare the root
    // element with it.
    std::string RootName() const override { return "Settings"; }
    eng::io::Result<std::string> DecodeFile(std::string_view bytes) const override {
        return eng::io::DecodeXmlBytes(bytes);
    }
    eng::io::Result<std::string> EncodeFile(std::string_view document) const override {
        return eng::io::EncodeUtf16Le(document, true);
    }
    // The texts name the file and its .bad copy literally, so they have to follow a change of
    // FileName.
    void ReportUnusableFile(const std::string& reason) const override {
        eng::Log::Warning("Settings.xml cannot be read (" + reason +
                          "); it is set aside as Settings.xml.bad and the settings start empty");
    }
};

// The store is built on the first call, and its constructor only keeps the format; the file is
// first touched by a later call that needs it.
KeyValueStore& Store() {
    static KeyValueStore store(std::make_unique<SettingsFile>());
    return store;
}

}  // namespace

bool FilePrefs::HasKey(std::string_view key) {
    return Store().HasKey(key);
}
std::string FilePrefs::GetString(std::string_view key, std::string_view defaultValue) {
    return Store().GetString(key, defaultValue);
}
std::int32_t FilePrefs::GetInt(std::string_view key, std::int32_t defaultValue) {
    return Store().GetInt(key, defaultValue);
}
float FilePrefs::GetFloat(std::string_view key, float defaultValue) {
    return Store().GetFloat(key, defaultValue);
}
void FilePrefs::SetString(std::string_view key, std::string_view value) {
    Store().SetString(key, value);
}
void FilePrefs::SetInt(std::string_view key, std::int32_t value) {
    Store().SetInt(key, value);
}
void FilePrefs::SetFloat(std::string_view key, float value) {
    Store().SetFloat(key, value);
}
void FilePrefs::DeleteKey(std::string_view key) {
    Store().DeleteKey(key);
}
void FilePrefs::DeleteAll() {
    Store().DeleteAll();
}
void FilePrefs::DeleteKeysBySubstring(std::string_view substring) {
    Store().DeleteKeysBySubstring(substring);
}
std::filesystem::path FilePrefs::FilePath() {
    return Store().FilePath();
}
void FilePrefs::ClearInterruptedWrites() {
    Store().ClearInterruptedWrites();
}
void FilePrefs::ReloadForTests() {
    Store().ResetForTests();
}

}  // namespace game
