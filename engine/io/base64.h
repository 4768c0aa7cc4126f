#pragma once
// Standard Base64 ("+" and "/", "=" padding, no line breaks).
#include <string>
#include <string_view>

#include "engine/io/result.h"

namespace eng::io {

std::string Base64Encode(std::string_view bytes);

// Strict: the length is a multiple of 4, only alphabet characters, at most two '=' and only at the
// end, and the unused bits of the last group are zero. White space is not skipped: our own files
// never contain it, so its presence means the text is not ours.
Result<std::string> Base64Decode(std::string_view text);

}  // namespace eng::io
