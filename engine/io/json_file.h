#pragma once
// Reading a JSON file from outside: size-capped, and every failure (missing, unreadable, not JSON)
// comes back as a message instead of an exception.
#include <cstddef>
#include <filesystem>

#include "engine/core/json.h"
#include "engine/io/result.h"

namespace eng::io {

inline constexpr std::size_t kDefaultMaxJsonBytes = 16 * 1024 * 1024;

// The document in the file (UTF-8, a byte-order mark is allowed).
Result<eng::Json> ReadJsonFile(const std::filesystem::path& path,
                               std::size_t maxBytes = kDefaultMaxJsonBytes);

}  // namespace eng::io
