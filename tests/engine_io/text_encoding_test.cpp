/*
 * Exercises conversion between UTF-8 strings and UTF-16 bytes, and the checks on malformed input
 * in both forms. One sample text, holding characters of one, two and four UTF-8 bytes, is encoded
 * and decoded against byte strings written out by hand. A last test sends every encodable code
 * point through both directions, building its input with a small encoder of its own so that the
 * code under test does not supply its own expectation.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/io/text_encoding.h"
#include "tests/engine_io/test_support.h"

using namespace eng::io;
using testsupport::FromHex;

namespace {

// "A", Cyrillic "я" (U+044F), and U+1F600 (a surrogate pair in UTF-16).
const std::string kText = "A\xD1\x8F\xF0\x9F\x98\x80";

// U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
// give DE00, stored low byte first as 3dd8 00de.
TEST(TextEncoding, EncodesUtf16LittleEndianWithByteOrderMark) {
    Result<std::string> r = EncodeUtf16Le(kText);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), FromHex("fffe41004f043dd800de"));
    EXPECT_EQ(EncodeUtf16Le(kText, false).value(), FromHex("41004f043dd800de"));
    EXPECT_EQ(EncodeUtf16Le("").value(), FromHex("fffe"));
}

// The first three cases assume an encoding that contradicts the mark, so they pass only if the
// mark wins. The last three have no mark and depend on the assumption.
TEST(TextEncoding, ByteOrderMarkSelectsTheEncodingWhateverIsAssumed) {
    struct Case {
        const char* what;
        std::string bytes;
        TextEncoding assumed;
    } cases[] = {
        {"UTF-16LE with BOM", FromHex("fffe41004f043dd800de"), TextEncoding::Utf8},
        {"UTF-16BE with BOM", FromHex("feff0041044fd83dde00"), TextEncoding::Utf16Le},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + kText, TextEncoding::Utf16Le},
        {"UTF-16LE assumed", FromHex("41004f043dd800de"), TextEncoding::Utf16Le},
        {"UTF-16BE assumed", FromHex("0041044fd83dde00"), TextEncoding::Utf16Be},
        {"UTF-8 assumed", kText, TextEncoding::Utf8},
    };
    for (const auto& c : cases) {
        Result<std::string> r = DecodeText(c.bytes, c.assumed);
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
        EXPECT_EQ(r.value(), kText) << c.what;
    }
}

// Some cases also prove which decoder ran. After the big-endian mark, de00 is a lone low
// surrogate, while read little-endian it would be the harmless unit 00DE.
TEST(TextEncoding, DamagedInputIsReportedNotGuessed) {
    struct Case {
        const char* what;
        std::string bytes;
        TextEncoding assumed;
    } cases[] = {
        {"odd number of UTF-16 bytes", FromHex("fffe410042"), TextEncoding::Utf16Le},
        {"high surrogate at the end", FromHex("fffe41003dd8"), TextEncoding::Utf16Le},
        {"high surrogate before a plain unit", FromHex("fffe3dd84100"), TextEncoding::Utf16Le},
        {"lone low surrogate", FromHex("fffe00de4100"), TextEncoding::Utf16Le},
        {"lone surrogate, big-endian", FromHex("feffde000041"), TextEncoding::Utf16Le},
        {"overlong UTF-8", "\xC0\x80", TextEncoding::Utf8},
        {"overlong three-byte UTF-8", "\xE0\x80\xAF", TextEncoding::Utf8},
        {"encoded surrogate", "\xED\xA0\x80", TextEncoding::Utf8},
        {"past U+10FFFF", "\xF4\x90\x80\x80", TextEncoding::Utf8},
        {"truncated sequence", "ab\xE2\x82", TextEncoding::Utf8},
        {"stray continuation byte", "a\x80", TextEncoding::Utf8},
        {"byte 0xFF", "a\xFF", TextEncoding::Utf8},
        {"bad UTF-8 after a UTF-8 BOM", "\xEF\xBB\xBF\xC3", TextEncoding::Utf16Le},
    };
    for (const auto& c : cases) {
        Result<std::string> r = DecodeText(c.bytes, c.assumed);
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_FALSE(r.error().empty()) << c.what;
    }
    EXPECT_FALSE(EncodeUtf16Le("abc\xFF").ok());
    EXPECT_FALSE(ValidateUtf8("\xED\xBF\xBF").ok());
    EXPECT_TRUE(ValidateUtf8(kText).ok());
}

// Expects a code point up to 0x10FFFF that is no surrogate, and does not check. U+044F takes the
// second branch: 0x44F >> 6 is 0x11, giving D1, and the low six bits, 0x0F, give 8F.
std::string Utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

TEST(TextEncoding, EveryCodePointRoundTripsThroughUtf16) {
    std::string all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates have no valid UTF-8 form, so including one would make the encoder refuse the
        // whole string.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        all += Utf8Of(c);
    }
    Result<std::string> utf16 = EncodeUtf16Le(all);
    ASSERT_TRUE(utf16.ok()) << utf16.error();
    // Utf8 is deliberately the wrong assumption: the mark written by EncodeUtf16Le has to override
    // it.
    Result<std::string> back = DecodeText(utf16.value(), TextEncoding::Utf8);
    ASSERT_TRUE(back.ok()) << back.error();
    // EXPECT_EQ would print both strings on a mismatch, and each is over four million bytes long.
    EXPECT_TRUE(back.value() == all);
}

}  // namespace
