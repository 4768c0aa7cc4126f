#pragma once
// The texts of the current language, looked up by key. One instance lives for the whole process
// and survives scene loads; switching language destroys it and lets a fresh one load the new table.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace game {

// Hash for string keys that can be probed with a string_view without building a std::string.
struct StringKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

class LocalizationManager : public eng::Component {
public:
    using Table = std::unordered_map<std::string, std::string, StringKeyHash, std::equal_to<>>;

    // The process-wide instance: the live one, else one found in the loaded scenes, else a new one on
    // a new object "LocalizationManager". Its object survives scene loads. Needs a running World.
    static LocalizationManager& Instance();
    // The live instance without creating one (nullptr when there is none).
    static LocalizationManager* InstanceOrNull() { return instance_.get(); }

    // Loads "Localization/<fileName>" from the content folder unless a table is already loaded:
    // a loaded table is never replaced on the same instance. Failures are logged; the table then
    // stays empty and isInitialized false.
    void LoadLocalizedText(std::string_view fileName);

    // The text for key, or missingTextString ("noloc"). A key the loaded table lacks is reported
    // once per instance, not on every lookup. The reference stays valid while this instance lives.
    const std::string& GetLocalizedValue(std::string_view key);

    const Table& localizedText() const { return localizedText_; }

    // The answer for every lookup that has no text.
    std::string missingTextString = "noloc";
    // True once a language file has been read and parsed; never set back on this instance.
    bool isInitialized = false;

    void Awake() override;

    template <class V>
    void Reflect(V&) {}  // nothing set from scene files

private:
    void LoadLocalizedTextSync(std::string_view fileName);
    void ParseXmlContent(std::string_view xmlContent, const std::string& filePath);

    Table localizedText_;
    std::unordered_set<std::string, StringKeyHash, std::equal_to<>> reportedMissing_;

    static eng::Ref<LocalizationManager> instance_;
};

}  // namespace game
