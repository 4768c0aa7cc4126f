#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <random>

#include "engine/io/number_text.h"

using namespace eng::io;

namespace {

struct FloatText {
    float value;
    const char* text;
};

TEST(NumberText, FloatsAreWrittenInGeneralFormatWithSevenDigits) {
    const FloatText cases[] = {
        {1.0f, "1"},
        {0.5f, "0.5"},
        {-2.5f, "-2.5"},
        {0.1f, "0.1"},
        {100.0f, "100"},
        {123.456f, "123.456"},
        {1.0f / 3.0f, "0.3333333"},
        {2.0f / 3.0f, "0.6666667"},     // rounded, not cut
        {1234567.0f, "1234567"},        // exponent 6: still plain
        {12345678.0f, "1.234568E+07"},  // exponent 7: scientific
        {1e7f, "1E+07"},
        {1e8f, "1E+08"},
        {0.0001f, "0.0001"},  // exponent -4: still plain
        {0.00015f, "0.00015"},
        {1e-5f, "1E-05"},  // exponent -5: scientific
        {-1.5e-7f, "-1.5E-07"},
        {3.4028235e38f, "3.402823E+38"},  // largest float
        {1.4e-45f, "1.401298E-45"},       // smallest subnormal
        {9999999.0f, "9999999"},
        {9.9999997e-5f, "0.0001"},         // rounding carries into the exponent, and so to plain
        {0.00048828125f, "0.0004882812"},  // 2^-11 is an exact tie: to even
        {16777205.0f, "1.67772E+07"},      // exact tie again, trailing zero dropped
        {0.0f, "0"},
        {-0.0f, "-0"},
        {std::numeric_limits<float>::infinity(), "Infinity"},
        {-std::numeric_limits<float>::infinity(), "-Infinity"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.value), c.text) << c.text;
}

TEST(NumberText, IntsAreWrittenWithoutGroupingOrPlusSign) {
    EXPECT_EQ(FormatInt(0), "0");
    EXPECT_EQ(FormatInt(60), "60");
    EXPECT_EQ(FormatInt(-12), "-12");
    EXPECT_EQ(FormatInt(std::numeric_limits<std::int32_t>::max()), "2147483647");
    EXPECT_EQ(FormatInt(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

TEST(NumberText, IntParsingAcceptsWhiteSpaceAndSignOnly) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"10", 10},
        {" -5 ", -5},
        {"+7", 7},
        {"\t42\r\n", 42},
        {"007", 7},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"12.5", std::nullopt},
        {"10.0", std::nullopt},
        {"1,000", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"- 5", std::nullopt},
        {"5-", std::nullopt},
        {"++5", std::nullopt},
        {"1 2", std::nullopt},
        {"\xD9\xA1", std::nullopt},  // an Arabic-Indic digit is not a digit here
    };
    for (const auto& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberText, FloatParsingAcceptsTheInvariantForms) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"10", 10.0f},
        {"0.5", 0.5f},
        {" -1.25 ", -1.25f},
        {"1E-05", 1e-5f},
        {"1e+08", 1e8f},
        {"1.234568E+07", 12345680.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"+3", 3.0f},
        {"1,234.5", 1234.5f},  // group separator
        {"1,5", 15.0f},        // ',' is never a decimal separator here
        {"1e40", inf},
        {"-1e40", -inf},
        {"1e-50", 0.0f},
        {"0.000e999999999", 0.0f},
        {"Infinity", inf},
        {"-Infinity", -inf},
        {"infinity", inf},
        {"", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.5,3", std::nullopt},  // no grouping after the point
        {",5", std::nullopt},     // no grouping before the first digit
        {"1 2", std::nullopt},
        {"abc", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1.5f", std::nullopt},
        {"- 1", std::nullopt},
        {"Inf", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseFloat(c.text), c.value) << '"' << c.text << '"';
    std::optional<float> nan = ParseFloat("NaN");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    std::optional<float> negZero = ParseFloat("-0");
    ASSERT_TRUE(negZero.has_value());
    EXPECT_TRUE(std::signbit(*negZero));
}

TEST(NumberText, WrittenFloatsReadBackWithinSevenDigits) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> mantissa(1.0f, 10.0f);
    std::uniform_int_distribution<int> exponent(-40, 38);
    for (int i = 0; i < 20000; ++i) {
        float v = mantissa(rng) * std::pow(10.0f, static_cast<float>(exponent(rng)));
        if (!std::isfinite(v) || v == 0.0f) continue;
        if (i % 2) v = -v;
        std::string text = FormatFloat(v);
        std::optional<float> back = ParseFloat(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_LE(std::fabs(*back - v), std::fabs(v) * 6e-7f + std::numeric_limits<float>::denorm_min() * 2)
            << v << " -> " << text;
        // Seven digits: writing what was read gives the same text again.
        EXPECT_EQ(FormatFloat(*back), text);
    }
}

TEST(NumberText, ResultsDoNotDependOnTheCLocale) {
    // A decimal-comma locale is not always installed; where one is, it must change nothing.
    const char* locales[] = {"de_DE.UTF-8", "ru_RU.UTF-8", "fr_FR.UTF-8"};
    std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* l : locales) {
        if (std::setlocale(LC_ALL, l)) break;
    }
    EXPECT_EQ(FormatFloat(0.5f), "0.5");
    EXPECT_EQ(ParseFloat("0.5"), 0.5f);
    EXPECT_EQ(ParseFloat("1,5"), 15.0f);
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
