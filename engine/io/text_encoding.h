#pragma once
// Unicode text encodings of our files. Text inside the game is UTF-8 in std::string; files may hold
// UTF-8 or UTF-16. Damaged input is reported, never guessed at: a file that does not decode is not
// silently turned into different text.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/io/result.h"

namespace eng::io {

enum class TextEncoding { Utf8, Utf16Le, Utf16Be };

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
inline constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// Reads one code point of UTF-8 at pos and moves pos past it. False (pos unchanged) on a truncated,
// overlong or otherwise invalid sequence, an encoded surrogate, or a value past U+10FFFF.
bool NextCodePoint(std::string_view utf8, std::size_t& pos, char32_t& codePoint);

Status ValidateUtf8(std::string_view utf8);

// UTF-8 text to UTF-16 little-endian bytes, with the byte-order mark in front when asked.
Result<std::string> EncodeUtf16Le(std::string_view utf8, bool withBom = true);

// Bytes to UTF-8 text. A byte-order mark (UTF-8, UTF-16LE or UTF-16BE) selects the encoding and is
// dropped; without one the bytes are taken as `assumed`.
Result<std::string> DecodeText(std::string_view bytes, TextEncoding assumed);

// The encoding a byte-order mark at the start of bytes names, if there is one.
bool DetectBom(std::string_view bytes, TextEncoding& encoding, std::size_t& bomSize);

}  // namespace eng::io
