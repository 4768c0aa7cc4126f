#pragma once
// Whole-file reads and crash-safe whole-file writes for the player's data.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace eng::io {

// Reads a whole file. Fails (with the reason) when it cannot be opened or read, is not a regular
// file, or is larger than maxBytes: outside files are never trusted to be small.
Result<std::string> ReadFileBytes(const std::filesystem::path& path, std::size_t maxBytes);

// Replaces the file at target with bytes so that, whatever happens, target holds either the old
// content or the new one, never a mix or nothing: the bytes go to a temporary file in the same
// folder, are flushed to the disk, and the temporary file is renamed over target; the folder is then
// flushed so that the rename itself survives a power cut. On failure the temporary file is removed
// and the old file is untouched. The folder must exist.
Result<void> WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Removes temporary files that an interrupted WriteFileAtomically of target left behind (a crash
// between creating and renaming one). Call it once before the first write of a run.
void RemoveStaleTemporaryFiles(const std::filesystem::path& target);

// Renames from to to, replacing what is at to.
Result<void> MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves a file that cannot be used out of the way without losing an earlier one: the newest copy is
// always "NAME.bad", older ones are "NAME.bad.1" (the one before), "NAME.bad.2", ... up to
// keep - 1; the oldest copy beyond that is dropped. On failure nothing is replaced and the file
// stays where it was. Returns the path the file now has ("NAME.bad").
Result<std::filesystem::path> SetAsideNumbered(const std::filesystem::path& file, int keep);
// The name of set-aside copy n of file (0 is the newest, "NAME.bad").
std::filesystem::path SetAsideName(const std::filesystem::path& file, int n);

// Test hook: makes every following WriteFileAtomically fail at the given step, as a full disk or a
// failing device would, until it is set back to None. Only tests call this.
enum class AtomicWriteFault { None, CreateTemp, WriteData, Sync, Rename };
void SetAtomicWriteFaultForTests(AtomicWriteFault fault);

}  // namespace eng::io
