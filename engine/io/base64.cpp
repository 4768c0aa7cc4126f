/*
 * Converts between raw bytes and padded Base64 text, three bytes to four characters at a time, by
 * packing each group into the low 24 bits of an integer. The decoder is strict: whitespace,
 * missing padding and stray characters are errors, not skipped.
 */
#include "engine/io/base64.h"

#include <array>
#include <cstdint>

namespace eng::io {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet at compile time. Characters outside it, '=' among them, keep -1, which the
// decoder takes as an error.
constexpr std::array<std::int8_t, 256> MakeDecodeTable() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return t;
}
constexpr auto kDecode = MakeDecodeTable();

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Goes through unsigned char so that a byte such as 0xFF does not sign-extend and spill into
    // its neighbours' bits.
    auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" packs to 0x4D616E, which splits into 19, 22, 5 and 46, giving "TWFu".
        std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    // One byte fills two characters, the second padded with four zero bits: "M" gives "TQ==".
    if (rest == 1) {
        std::uint32_t v = at(i) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

Result<std::string> Base64Decode(std::string_view text) {
    using R = Result<std::string>;
    if (text.size() % 4 != 0) return R::Fail("the text is not Base64: its length is not a multiple of 4");
    // Counts at most two trailing '='. One anywhere else meets -1 in the table and fails. Empty
    // text passes and decodes to an empty string.
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (padding == 1 && text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        std::size_t pad = last ? padding : 0;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + k]);
            // Padding places count as zero bits, so the group still shifts to its full 24 bits.
            std::int8_t d = (k >= 4 - pad) ? 0 : kDecode[c];
            if (d < 0) {
                return R::Fail("the text is not Base64: unexpected character at " + std::to_string(i + k));
            }
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        out += static_cast<char>((v >> 16) & 0xFF);
        if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(v & 0xFF);
        // The bits dropped by padding must be zero, so each byte string has one accepted spelling.
        // "TQ==" packs to 0x4D0000 and passes; "TR==" packs to 0x4D1000 and is refused.
        if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0)) {
            return R::Fail("the text is not Base64: non-zero bits in the padding");
        }
    }
    return R::Ok(std::move(out));
}

}  // namespace eng::io
