#pragma once
// The one way a livery archive gets into the game: the downloaded pack, a file opened with the game
// (`trolleysim MyLivery.kvrlrepaint`) and a re-imported export all go through UnpackLiveryArchive.
//
// A livery archive is a zip archive whose entry names are paths from the data folder, so the livery
// MyLivery of the ZiU is the entry "Repaints/ZiU/MyLivery.png". Archives come from strangers, so:
//
// - Only file entries named exactly "Repaints/<model folder>/<name>.png" are written, where the model
//   folder is one of LiveryModelFolders() and <name> is a plain file name. Every other entry is
//   skipped with a warning in the log naming it and why: folders, links, other files (a
//   "Settings.xml", a save), absolute names, names with "..", "." or a backslash, unknown models,
//   and pictures that are not PNG or whose header claims more than Texture2D::kMaxSize pixels a side.
// - Nothing is ever written outside dataDir/"Repaints": entries are unpacked into a private folder
//   inside it and renamed into place; no link is ever created.
// - Limits on the number of entries, the size of one unpacked entry and of all of them together
//   refuse zip bombs, checked against what the archive claims before anything is unpacked and
//   against what really comes out while unpacking (an entry that unpacks to another size than it
//   claims refuses the archive).
// - All or nothing: when the archive is refused (unreadable, truncated, damaged, over a limit), no
//   livery is added or replaced, and the reason is logged as the error
//   "Ошибка при распаковке архива: " + reason. An archive with no livery in it is refused too.
// - Accepted liveries replace files of the same name; a livery named twice takes the later entry.
//
// Callers show result.error to the player when result.ok is false. The archive file itself is left
// alone. Safe to call from a worker thread (it touches only files and the thread-safe log).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/result.h"

namespace game {

struct LiveryUnpackLimits {
    std::size_t maxEntries = 4096;
    std::uint64_t maxEntryBytes = 64ull << 20;    // one livery
    std::uint64_t maxTotalBytes = 1024ull << 20;  // the whole archive unpacked
};

struct LiveryUnpackOptions {
    LiveryUnpackLimits limits;
    // Called after each accepted entry is unpacked with (entries done, entries to unpack).
    std::function<void(std::size_t, std::size_t)> progress;
    // When set and it turns true, unpacking stops, nothing is installed and the result says so.
    const std::atomic<bool>* cancel = nullptr;
};

struct LiveryUnpackResult {
    bool ok = false;
    std::string error;                   // why the archive was refused; empty when ok
    std::vector<std::string> installed;  // entry names written, in archive order
    std::vector<std::string> skipped;    // entry names left out (each one logged with its reason)
};

LiveryUnpackResult UnpackLiveryArchive(const std::filesystem::path& archive,
                                       const std::filesystem::path& dataDir,
                                       const LiveryUnpackOptions& options = {});

// Where an accepted entry goes, below the livery root.
struct LiveryEntryTarget {
    std::string modelFolder;
    std::string fileName;  // with ".png"
};

// Checks one entry name against the rules above: where it goes, or why (in Russian, as logged) it is
// not a livery.
eng::Result<LiveryEntryTarget> ParseLiveryEntryName(std::string_view entryName);

}  // namespace game
