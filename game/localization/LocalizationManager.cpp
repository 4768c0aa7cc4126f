#include "game/localization/LocalizationManager.h"

#include <exception>
#include <string>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/io/text_encoding.h"

namespace game {

eng::Ref<LocalizationManager> LocalizationManager::instance_;

LocalizationManager& LocalizationManager::Instance() {
    if (LocalizationManager* live = instance_.get()) return *live;
    eng::World& world = eng::World::Current();
    LocalizationManager* found = nullptr;
    for (LocalizationManager* m : world.FindObjectsOfType<LocalizationManager>()) {
        // A duplicate that already asked to be destroyed must not become the instance.
        if (!m->gameObject().isDestroyed()) {
            found = m;
            break;
        }
    }
    if (!found) found = world.CreateObject("LocalizationManager")->AddComponent<LocalizationManager>();
    instance_ = found;
    world.MarkSurviveLoad(&found->gameObject());
    return *found;
}

void LocalizationManager::Awake() {
    LocalizationManager* current = instance_.get();
    if (!current) {
        instance_ = this;
        world().MarkSurviveLoad(&gameObject());
    } else if (current != this) {
        // A scene placed another manager while one already lives: the first one keeps the table.
        world().Destroy(&gameObject());
    }
}

void LocalizationManager::LoadLocalizedText(std::string_view fileName) {
    if (isInitialized) return;
    LoadLocalizedTextSync(fileName);
}

void LocalizationManager::LoadLocalizedTextSync(std::string_view fileName) {
    localizedText_ = Table{};
    try {
        const std::string relative = "Localization/" + std::string(fileName);
        const std::string filePath = eng::Content::PathOf(relative).string();
        // Shipped files are read through the content layer (a plain, bounded read here; an archive
        // in a packaged build), never through a blocking request loop.
        const std::string bytes = eng::Content::ReadFile(relative);
        auto text = eng::io::DecodeText(bytes, eng::io::TextEncoding::Utf8);
        if (!text) throw eng::ContentError(filePath + ": " + text.error());
        if (text.value().empty()) {
            eng::Log::Error("Failed to load localization file: " + filePath);
            return;
        }
        ParseXmlContent(text.value(), filePath);
        isInitialized = true;
    } catch (const std::exception& e) {
        localizedText_ = Table{};
        eng::Log::Error(std::string("Error loading localization: ") + e.what());
    }
}

void LocalizationManager::ParseXmlContent(std::string_view xmlContent, const std::string& filePath) {
    const eng::XmlRows doc = eng::ParseXmlRows(xmlContent);
    if (doc.rootName != "localization") {
        eng::Log::Error("Localization file has no root element localization: " + filePath);
        return;
    }
    for (const eng::XmlRow& row : doc.rows) {
        if (row.name != "entry") continue;
        const std::string* key = row.Attribute("key");
        // One bad row must not blank the whole language: keep what is sound and say what is not.
        if (!key) {
            eng::Log::Error("Localization entry without key ignored: " + filePath + ", line " +
                            std::to_string(row.line));
            continue;
        }
        if (!localizedText_.try_emplace(*key, row.text).second) {
            eng::Log::Error("Duplicate localization key ignored: " + *key + " (" + filePath + ", line " +
                            std::to_string(row.line) + ")");
        }
    }
}

const std::string& LocalizationManager::GetLocalizedValue(std::string_view key) {
    if (!isInitialized) return missingTextString;
    if (auto it = localizedText_.find(key); it != localizedText_.end()) return it->second;
    // Callers ask every frame; one record per key is enough to find the gap.
    if (reportedMissing_.emplace(key).second) {
        eng::Log::Warning("Localization key not found: " + std::string(key));
    }
    return missingTextString;
}

}  // namespace game
