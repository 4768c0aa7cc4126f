/*
 * Keeps the entries in a vector, which fixes the order they are written in, and an index from key
 * to vector slot for lookup. Each accessor first goes through EnsureLoaded, which works out the
 * path and reads the file once; each accepted change then updates the memory and rewrites the
 * whole file through Save. A file that cannot be used is moved aside, and two flags stop Save when
 * writing would lose it. Failed writes are logged and not returned, so callers see the new value
 * even when the disk does not hold it.
 */
#include "game/persistence/KeyValueStore.h"

#include <algorithm>
#include <system_error>

#include "engine/core/file_io.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/io/number_text.h"
#include "engine/io/result.h"

namespace fs = std::filesystem;

namespace game {
namespace {

// Both stores are small; anything much larger is not a file we wrote.
constexpr std::size_t kMaxFileBytes = 8 * 1024 * 1024;

}  // namespace

KeyValueStore::KeyValueStore(std::unique_ptr<StoreFileFormat> format) : format_(std::move(format)) {}

// loaded_ is set before the work so that a failed load is not repeated on every call. LoadConfig
// has to come first, since Load reads from filePath_.
void KeyValueStore::EnsureLoaded() {
    if (loaded_) return;
    loaded_ = true;
    LoadConfig();
    Load();
}

void KeyValueStore::LoadConfig() {
    std::error_code ec;
    fs::path p = fs::absolute(eng::Paths::DataDir() / format_->FileName(), ec);
    filePath_ = ec ? eng::Paths::DataDir() / format_->FileName() : p;
    // ec is reused and now tells only about the folder; a failure is logged and loading goes on,
    // so the store still works in memory.
    fs::create_directories(filePath_.parent_path(), ec);
    if (ec) {
        eng::Log::Error("Cannot create the data folder " + filePath_.parent_path().string() + ": " +
                        ec.message());
    }
    eng::io::RemoveStaleTemporaryFiles(filePath_);
}

// Builds the path afresh instead of calling EnsureLoaded, so a store can be tidied without its
// file being read.
void KeyValueStore::ClearInterruptedWrites() {
    eng::io::RemoveStaleTemporaryFiles(eng::Paths::DataDir() / format_->FileName());
}

// Returns whether the file was moved. On failure the flag blocks Save for the rest of the run, so
// a caller may write a new file only after true.
bool KeyValueStore::SetAside(const std::string& why) {
    eng::io::Result<fs::path> moved = eng::io::SetAsideNumbered(filePath_, kSetAsideCopiesKept);
    if (!moved) {
        mustNotOverwrite_ = true;
        eng::Log::Error(format_->FileName() + " (" + why +
                        ") could not be set aside, so it will not be overwritten " +
                        "during this run: " + moved.error());
    }
    return moved.ok();
}

// Resets the map and both flags, then stops at the first of these: format unavailable, no file,
// file undecodable. Otherwise it takes in what the XML reader found, even from a document that
// breaks off.
void KeyValueStore::Load() {
    entries_.clear();
    index_.clear();
    mustNotOverwrite_ = false;
    memoryOnly_ = false;
    const std::string unavailable = format_->WhyUnavailable();
    if (!unavailable.empty()) {
        memoryOnly_ = true;
        eng::Log::Error(format_->FileName() + " is neither read nor written during this run (" + unavailable +
                        "); the file is left as it is and changes are kept in memory only");
        return;
    }
    std::error_code ec;
    if (!fs::exists(filePath_, ec)) return;

    eng::io::Result<std::string> bytes = eng::io::ReadFileBytes(filePath_, kMaxFileBytes);
    eng::io::Result<std::string> document =
        bytes ? format_->DecodeFile(bytes.value()) : eng::io::Result<std::string>::Fail(bytes.error());
    if (!document) {
        format_->ReportUnusableFile(document.error());
        SetAside("unusable");
        return;
    }

    eng::io::XmlValueRead read = eng::io::ReadValueElements(document.value());
    std::size_t skipped = 0;
    for (auto& e : read.elements) {
        // Only what can be written back is taken in, so that one odd entry cannot block every later write.
        if (!eng::io::IsValidElementName(e.name) || !eng::io::IsValidXmlText(e.value)) {
            ++skipped;
            continue;
        }
        // A name that occurs twice keeps its first place and its last value: a=1, b=2, a=3 gives
        // a=3, b=2.
        Put(e.name, e.value);
    }
    if (skipped > 0) {
        eng::Log::Warning(format_->FileName() + ": " + std::to_string(skipped) +
                          " entries with a name or value that cannot be stored were left out");
    }
    if (!read.ok()) {
        eng::Log::Warning(format_->FileName() + " is damaged (" + read.error + "); the " +
                          std::to_string(entries_.size()) +
                          " entries before the fault are kept and the file is set " + "aside as " +
                          format_->FileName() + ".bad");
        // What was recovered goes back into place at once: a run that changes nothing still leaves
        // the next start with these entries rather than with defaults.
        if (SetAside("damaged") && !entries_.empty()) Save();
    }
}

// The bytes are complete before the file is touched, so a failure while building or encoding
// leaves the old file in place.
void KeyValueStore::Save() {
    if (memoryOnly_) return;  // said once, when the store was loaded
    if (mustNotOverwrite_) {
        eng::Log::Error(format_->FileName() +
                        " was not written: the unreadable file in its place is kept for the player");
        return;
    }
    auto fail = [&](const std::string& why) {
        eng::Log::Error(format_->FileName() + " could not be written (" + why +
                        "); the change is kept in memory");
    };
    eng::io::Result<std::string> document =
        eng::io::WriteValueDocument(format_->RootName(), entries_, "utf-16");
    if (!document) return fail(document.error());
    eng::io::Result<std::string> bytes = format_->EncodeFile(document.value());
    if (!bytes) return fail(bytes.error());
    eng::io::Status written = eng::io::WriteFileAtomically(filePath_, bytes.value());
    if (!written) return fail(written.error());
}

// Does not check the key or value; Load and SetString do that before calling, because one
// unwritable entry would make every later Save fail.
void KeyValueStore::Put(const std::string& key, const std::string& value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
        entries_[it->second].value = value;
        return;
    }
    index_.emplace(key, entries_.size());
    entries_.push_back({key, value});
}

// Needed after a removal that shifts entries, since the index holds positions: erasing slot 1 of
// a, b, c moves c from 2 to 1.
void KeyValueStore::RebuildIndex() {
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].name, i);
}

bool KeyValueStore::HasKey(std::string_view key) {
    EnsureLoaded();
    return index_.find(key) != index_.end();
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view defaultValue) {
    EnsureLoaded();
    auto it = index_.find(key);
    return it == index_.end() ? std::string(defaultValue) : entries_[it->second].value;
}

std::int32_t KeyValueStore::GetInt(std::string_view key, std::int32_t defaultValue) {
    EnsureLoaded();
    auto it = index_.find(key);
    if (it == index_.end()) return defaultValue;
    return eng::io::ParseInt(entries_[it->second].value).value_or(defaultValue);
}

float KeyValueStore::GetFloat(std::string_view key, float defaultValue) {
    EnsureLoaded();
    auto it = index_.find(key);
    if (it == index_.end()) return defaultValue;
    return eng::io::ParseFloat(entries_[it->second].value).value_or(defaultValue);
}

// SetInt and SetFloat come through here as text. A refused value is logged and the old one stays;
// an accepted one is written at once, even if it equals the old.
void KeyValueStore::SetString(std::string_view key, std::string_view value) {
    EnsureLoaded();
    // Every key becomes an element name in the file; a key that cannot be one would make the file
    // unwritable, so it is refused here and nothing changes.
    if (!eng::io::IsValidElementName(key)) {
        eng::Log::Error(
            format_->FileName() + ": \"" + std::string(key) +
            "\" is not a valid key (a key starts with a letter or '_' and holds only letters, digits, "
            "'_', '-' and '.'); the value was not stored");
        return;
    }
    if (!eng::io::IsValidXmlText(value)) {
        eng::Log::Error(format_->FileName() + ": the value for \"" + std::string(key) +
                        "\" holds characters the file cannot store; it was not stored");
        return;
    }
    Put(std::string(key), std::string(value));
    Save();
}

void KeyValueStore::SetInt(std::string_view key, std::int32_t value) {
    SetString(key, eng::io::FormatInt(value));
}

void KeyValueStore::SetFloat(std::string_view key, float value) {
    SetString(key, eng::io::FormatFloat(value));
}

// A missing key returns before Save, so nothing is written.
void KeyValueStore::DeleteKey(std::string_view key) {
    EnsureLoaded();
    auto it = index_.find(key);
    if (it == index_.end()) return;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
    RebuildIndex();
    Save();
}

void KeyValueStore::DeleteAll() {
    EnsureLoaded();
    entries_.clear();
    index_.clear();
    Save();
}

// Matches anywhere in the name and with regard to case: "level" removes level1 and toplevel, not
// Level2. An empty substring is found in every name and so clears the store. The file is rewritten
// even when nothing matched.
void KeyValueStore::DeleteKeysBySubstring(std::string_view substring) {
    EnsureLoaded();
    std::erase_if(entries_, [&](const eng::io::XmlValueElement& e) {
        return e.name.find(substring) != std::string::npos;
    });
    RebuildIndex();
    Save();
}

fs::path KeyValueStore::FilePath() {
    EnsureLoaded();
    return filePath_;
}

std::vector<eng::io::XmlValueElement> KeyValueStore::Entries() {
    EnsureLoaded();
    return entries_;
}

void KeyValueStore::ResetForTests() {
    loaded_ = false;
    mustNotOverwrite_ = false;
    memoryOnly_ = false;
    filePath_.clear();
    entries_.clear();
    index_.clear();
}

}  // namespace game
