#include <gtest/gtest.h>

#include <string>

#include "engine/io/aes.h"
#include "engine/io/base64.h"
#include "tests/engine_io/test_support.h"

using namespace eng::io;
using testsupport::FromHex;

namespace {

struct Base64Case {
    const char* bytes;
    const char* text;
};

// RFC 4648 section 10.
const Base64Case kRfcVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    for (const auto& c : kRfcVectors) {
        EXPECT_EQ(Base64Encode(c.bytes), c.text);
        Result<std::string> back = Base64Decode(c.text);
        ASSERT_TRUE(back.ok()) << c.text << ": " << back.error();
        EXPECT_EQ(back.value(), c.bytes);
    }
}

TEST(Base64, EveryByteValueRoundTripsAndTheAlphabetIsTheStandardOne) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    std::string text = Base64Encode(all);
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('-'), std::string::npos);
    Result<std::string> back = Base64Decode(text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), all);
}

TEST(Base64, StrictDecodeRefusesAnythingNotWrittenByTheEncoder) {
    const char* bad[] = {
        "Zg=",                                          // length not a multiple of 4
        "Zg==Zg==",                                     // padding before the end
        "Z===",                                         // three padding characters
        "Zm9v====",                                     // a whole group of padding
        "Zh==",                                         // non-zero bits under the padding
        "Zm9=",                                         // likewise with one '='
        "Zm9v\n",                                       // line break
        " Zm9v",                                        // white space
        "Zm-v",                                         // URL-safe alphabet
        "Zm_v",                                         // likewise
        "Zm9v\xD0\x90",                                 // non-ASCII
        "=Zm9",                                         // padding first
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>",  // the plain document
    };
    for (const char* text : bad) {
        Result<std::string> r = Base64Decode(text);
        EXPECT_FALSE(r.ok()) << '"' << text << '"';
        if (!r.ok()) {
            EXPECT_FALSE(r.error().empty());
        }
    }
}

struct NistCase {
    const char* name;
    const char* key;
    const char* cipher;
};

// NIST SP 800-38A, F.2.1, F.2.3 and F.2.5 (CBC encryption), four blocks each.
const char* kNistIv = "000102030405060708090a0b0c0d0e0f";
const char* kNistPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const NistCase kNist[] = {
    {"AES-128", "2b7e151628aed2a6abf7158809cf4f3c",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"AES-192", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {"AES-256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

TEST(Aes, CbcMatchesTheNistVectorsAndAddsOnePaddingBlock) {
    const std::string iv = FromHex(kNistIv), plain = FromHex(kNistPlain);
    for (const auto& c : kNist) {
        SCOPED_TRACE(c.name);
        const std::string key = FromHex(c.key);
        Result<std::string> enc = AesCbcEncrypt(plain, key, iv);
        ASSERT_TRUE(enc.ok()) << enc.error();
        // 64 bytes of plain text are whole blocks, so PKCS#7 adds a full block of 0x10.
        ASSERT_EQ(enc.value().size(), 80u);
        EXPECT_EQ(enc.value().substr(0, 64), FromHex(c.cipher));
        Result<std::string> dec = AesCbcDecrypt(enc.value(), key, iv);
        ASSERT_TRUE(dec.ok()) << dec.error();
        EXPECT_EQ(dec.value(), plain);
    }
}

TEST(Aes, PaddingFillsTheLastBlockForEveryLength) {
    const std::string key(24, 'k'), iv(16, '\0');
    for (std::size_t n = 0; n <= 33; ++n) {
        std::string plain(n, 'x');
        Result<std::string> enc = AesCbcEncrypt(plain, key, iv);
        ASSERT_TRUE(enc.ok());
        EXPECT_EQ(enc.value().size(), (n / 16 + 1) * 16) << n;
        Result<std::string> dec = AesCbcDecrypt(enc.value(), key, iv);
        ASSERT_TRUE(dec.ok()) << n << ": " << dec.error();
        EXPECT_EQ(dec.value(), plain);
    }
}

TEST(Aes, ReportsBadParametersAndDataInsteadOfThrowing) {
    const std::string key(16, 'k'), iv(16, '\0');
    const std::string cipher = AesCbcEncrypt("some statistics", key, iv).value();
    std::string tamperedLast = cipher;
    tamperedLast.back() ^= 0x01;

    struct Case {
        const char* what;
        Result<std::string> result;
    } cases[] = {
        {"key of 15 bytes", AesCbcEncrypt("x", std::string(15, 'k'), iv)},
        {"key of 0 bytes", AesCbcDecrypt(cipher, "", iv)},
        {"IV of 8 bytes", AesCbcEncrypt("x", key, std::string(8, '\0'))},
        {"ciphertext not whole blocks", AesCbcDecrypt(cipher + "x", key, iv)},
        {"empty ciphertext", AesCbcDecrypt("", key, iv)},
        {"another key", AesCbcDecrypt(cipher, std::string(16, 'K'), iv)},
        {"damaged final block", AesCbcDecrypt(tamperedLast, key, iv)},
    };
    for (auto& c : cases) {
        EXPECT_FALSE(c.result.ok()) << c.what;
        EXPECT_FALSE(c.result.error().empty()) << c.what;
    }
    // A failure leaves nothing behind that spoils the next call.
    Result<std::string> again = AesCbcDecrypt(cipher, key, iv);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again.value(), "some statistics");
}

TEST(Aes, SameInputGivesTheSameCiphertext) {
    const std::string key(32, 'k'), iv(16, '\0');
    EXPECT_EQ(AesCbcEncrypt("document", key, iv).value(), AesCbcEncrypt("document", key, iv).value());
    EXPECT_NE(AesCbcEncrypt("document", key, iv).value(), AesCbcEncrypt("documenT", key, iv).value());
}

}  // namespace
