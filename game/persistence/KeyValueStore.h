#pragma once
// The one implementation behind the settings store and the statistics store: an ordered map of
// texts with typed accessors, read from its file on first use and written back in full after every
// change. What differs between the two stores (file name, root element, how the document becomes
// the file's bytes and back, what is said when a file cannot be used) is a StoreFileFormat.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/io/result.h"
#include "engine/io/xml.h"

namespace game {

class StoreFileFormat {
public:
    virtual ~StoreFileFormat() = default;
    virtual std::string FileName() const = 0;  // in the data folder, e.g. "Settings.xml"
    virtual std::string RootName() const = 0;  // root element of the plain document
    // The file's bytes to the plain document (UTF-8). A failure means the file cannot be used.
    virtual eng::io::Result<std::string> DecodeFile(std::string_view bytes) const = 0;
    // The plain document (UTF-8) to the bytes the file holds.
    virtual eng::io::Result<std::string> EncodeFile(std::string_view document) const = 0;
    // Logs that the file could not be used at all and why; the store then sets it aside and starts empty.
    virtual void ReportUnusableFile(const std::string& reason) const = 0;
    // Why the file can be neither read nor written during this run (empty when it can): the store
    // then leaves the file alone and keeps its values in memory only, so that a run that cannot
    // understand the file never replaces it.
    virtual std::string WhyUnavailable() const { return {}; }
};

// How many set-aside copies of a store's file are kept ("NAME.bad" the newest, then "NAME.bad.1",
// ...); the oldest beyond that is dropped.
constexpr int kSetAsideCopiesKept = 5;

class KeyValueStore {
    // Lets the index be searched with a string_view without building a string.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

public:
    explicit KeyValueStore(std::unique_ptr<StoreFileFormat> format);

    bool HasKey(std::string_view key);
    std::string GetString(std::string_view key, std::string_view defaultValue);
    std::int32_t GetInt(std::string_view key, std::int32_t defaultValue);
    float GetFloat(std::string_view key, float defaultValue);
    void SetString(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, std::int32_t value);
    void SetFloat(std::string_view key, float value);
    void DeleteKey(std::string_view key);
    void DeleteAll();
    void DeleteKeysBySubstring(std::string_view substring);

    // Absolute path of the file (computed on first use).
    std::filesystem::path FilePath();
    // The entries in map order (first-insertion order).
    std::vector<eng::io::XmlValueElement> Entries();

    // Removes what a write that a crash interrupted left in the data folder. Called at start-up,
    // before any store is used, so that the leftovers of a store the run never touches go too.
    void ClearInterruptedWrites();

    // Back to "not yet loaded", as in a new process: the next call reads the file again from the
    // data folder of that moment. Only tests call this.
    void ResetForTests();

private:
    void EnsureLoaded();
    void LoadConfig();
    void Load();
    void Save();
    bool SetAside(const std::string& why);
    void Put(const std::string& key, const std::string& value);
    void RebuildIndex();

    std::unique_ptr<StoreFileFormat> format_;
    bool loaded_ = false;
    // Set when a file that could not be used could not be moved aside either: writing would then
    // destroy the only copy of the player's data, so changes stay in memory for this run.
    bool mustNotOverwrite_ = false;
    // Set while the format cannot be used this run (WhyUnavailable): nothing is read or written.
    bool memoryOnly_ = false;
    std::filesystem::path filePath_;
    std::vector<eng::io::XmlValueElement> entries_;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;  // key -> entries_ slot
};

}  // namespace game
