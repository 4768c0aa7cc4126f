/*
 * Converts text between UTF-8 and UTF-16 and refuses malformed input with a message. DecodeText
 * lets a byte-order mark override the assumed encoding, strips it and returns UTF-8, either by
 * validating the body or through DecodeUtf16 and AppendUtf8. NextCodePoint is the one UTF-8
 * reader: ValidateUtf8 and EncodeUtf16Le step through the text with it and use the position it
 * stopped at in their messages.
 */
#include "engine/io/text_encoding.h"

#include <cstdint>

namespace eng::io {
namespace {

// The lead byte's high bits give the length and each following byte carries 6 bits: 0x20AC becomes
// E2 82 AC. Surrogates and values above 0x10FFFF are not checked here; DecodeUtf16 never passes
// them.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUnit16Le(std::string& out, std::uint16_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

std::string OffsetText(std::size_t offset) {
    return " at byte " + std::to_string(offset);
}

// baseOffset is the size of the byte-order mark already removed, so that offsets in messages count
// from the start of the whole input.
Result<std::string> DecodeUtf16(std::string_view bytes, bool bigEndian, std::size_t baseOffset) {
    if (bytes.size() % 2 != 0) {
        return Result<std::string>::Fail("UTF-16 text has an odd number of bytes");
    }
    auto unitAt = [&](std::size_t i) -> std::uint16_t {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? static_cast<std::uint16_t>((b0 << 8) | b1)
                         : static_cast<std::uint16_t>((b1 << 8) | b0);
    };
    std::string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint16_t u = unitAt(i);
        char32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The size is even, so this holds exactly when no further unit follows.
            if (i + 2 >= bytes.size()) {
                return Result<std::string>::Fail("UTF-16 text ends inside a surrogate pair" +
                                                 OffsetText(baseOffset + i));
            }
            std::uint16_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                return Result<std::string>::Fail("UTF-16 text has an unpaired surrogate" +
                                                 OffsetText(baseOffset + i));
            }
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00);
            // Steps over the low half; the loop's own step then moves past the pair.
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return Result<std::string>::Fail("UTF-16 text has an unpaired surrogate" +
                                             OffsetText(baseOffset + i));
        }
        AppendUtf8(out, cp);
    }
    return Result<std::string>::Ok(std::move(out));
}

}  // namespace

// On success pos moves past one whole sequence. On failure pos and codePoint stay as they were, so
// pos still marks the start of the bad sequence. The end of the text also gives false, which is
// why callers compare pos with the size first.
bool NextCodePoint(std::string_view s, std::size_t& pos, char32_t& codePoint) {
    if (pos >= s.size()) return false;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        codePoint = b0;
        ++pos;
        return true;
    }
    std::size_t length;
    char32_t cp;
    char32_t minimum;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        return false;  // a continuation byte or 0xF8..0xFF where a sequence must start
    }
    if (pos + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char b = byte(pos + k);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    // minimum refuses overlong forms: C0 80 would decode to 0, below 0x80. The other tests refuse
    // F4 90 80 80, which gives 0x110000, and surrogates, which have no place in UTF-8.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    codePoint = cp;
    pos += length;
    return true;
}

Status ValidateUtf8(std::string_view utf8) {
    std::size_t pos = 0;
    char32_t cp;
    while (pos < utf8.size()) {
        if (!NextCodePoint(utf8, pos, cp)) return Status::Fail("invalid UTF-8" + OffsetText(pos));
    }
    return Status::Ok();
}

Result<std::string> EncodeUtf16Le(std::string_view utf8, bool withBom) {
    std::string out;
    // Enough for any input: one ASCII byte becomes 2 bytes, and a sequence of 2, 3 or 4 bytes
    // becomes 2, 2 or 4. The extra 2 are for the mark.
    out.reserve(utf8.size() * 2 + 2);
    if (withBom) out += kUtf16LeBom;
    std::size_t pos = 0;
    char32_t cp;
    while (pos < utf8.size()) {
        if (!NextCodePoint(utf8, pos, cp))
            return Result<std::string>::Fail("invalid UTF-8" + OffsetText(pos));
        if (cp < 0x10000) {
            AppendUnit16Le(out, static_cast<std::uint16_t>(cp));
        } else {
            // The reverse of the sum in DecodeUtf16: 0x1F600 leaves 0xF600, whose upper bits give
            // D83D and lower ten DE00.
            char32_t v = cp - 0x10000;
            AppendUnit16Le(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)));
            AppendUnit16Le(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return Result<std::string>::Ok(std::move(out));
}

// Without a mark, encoding and bomSize are left alone; DecodeText relies on this, as it sets both
// beforehand and ignores the result. Input shorter than a mark simply does not match, because
// substr cuts to what is there.
bool DetectBom(std::string_view bytes, TextEncoding& encoding, std::size_t& bomSize) {
    if (bytes.substr(0, 3) == kUtf8Bom) {
        encoding = TextEncoding::Utf8, bomSize = 3;
        return true;
    }
    if (bytes.substr(0, 2) == kUtf16LeBom) {
        encoding = TextEncoding::Utf16Le, bomSize = 2;
        return true;
    }
    if (bytes.substr(0, 2) == kUtf16BeBom) {
        encoding = TextEncoding::Utf16Be, bomSize = 2;
        return true;
    }
    return false;
}

Result<std::string> DecodeText(std::string_view bytes, TextEncoding assumed) {
    TextEncoding encoding = assumed;
    std::size_t bomSize = 0;
    DetectBom(bytes, encoding, bomSize);
    std::string_view body = bytes.substr(bomSize);
    switch (encoding) {
        case TextEncoding::Utf8: {
            Status valid = ValidateUtf8(body);
            if (!valid) return Result<std::string>::Fail(valid.error());
            // body is only a view into the caller's bytes, so the result gets its own copy.
            return Result<std::string>::Ok(std::string(body));
        }
        case TextEncoding::Utf16Le:
            return DecodeUtf16(body, false, bomSize);
        case TextEncoding::Utf16Be:
            return DecodeUtf16(body, true, bomSize);
    }
    // Reached when assumed is none of the values handled above and no mark replaced it.
    return Result<std::string>::Fail("unknown text encoding");
}

}  // namespace eng::io
