/*
 * Converts integers and floats to and from text without consulting a locale. Writing floats goes
 * through FormatGeneral, which takes rounded digits and an exponent from to_chars and lays them
 * out in plain or exponent notation; FormatFloatExact also reads its own output back with
 * ParseFloat to choose between 7 and 9 digits. Reading trims white space, checks the characters by
 * hand and returns nullopt for text that is not a number, while from_chars does the rounding of
 * floats.
 */
#include "engine/io/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace eng::io {
namespace {

bool IsWhite(char c) {
    // Tab, LF, VT, FF and CR have the consecutive codes 9 to 13, so one range covers them.
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
    return s;
}

// Folds only A to Z, by hand, because std::tolower would depend on the C locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string FormatInt(std::int32_t value) {
    return std::to_string(value);
}

namespace {

// A finite, non-zero value in general format with `significant` correctly rounded digits.
std::string FormatGeneral(float value, int significant) {
    // "d.ddd...e+XX", independent of any locale.
    char sci[48];
    // The precision counts digits after the point, hence one less: 12345678 at 7 digits gives
    // "1.234568e+07", from which digits becomes "1234568" and exponent 7.
    auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, significant - 1);
    std::string_view s(sci, static_cast<std::size_t>(res.ptr - sci));

    bool negative = s.front() == '-';
    if (negative) s.remove_prefix(1);
    std::size_t ePos = s.find('e');
    std::string digits;
    for (char c : s.substr(0, ePos)) {
        if (IsDigit(c)) digits += c;
    }
    int exponent = 0;
    std::string_view expText = s.substr(ePos + 1);
    // from_chars reads a leading '-' but not a '+'.
    if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < significant) {
        if (exponent < 0) {
            out += "0.";
            // For 0.00012 the digits are "12" and the exponent is -4, so three zeros follow the
            // point.
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= intDigits) {
                out += digits;
                // Puts back zeros that were stripped above: 1500 has digits "15" and exponent 3,
                // so intDigits is 4 and two zeros are added.
                out.append(intDigits - digits.size(), '0');
            } else {
                // 12.5 has digits "125" and exponent 1, so the point goes after two digits.
                out += digits.substr(0, intDigits);
                out += '.';
                out += digits.substr(intDigits);
            }
        }
    } else {
        out += digits.front();
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += exponent < 0 ? "E-" : "E+";
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    }
    return out;
}

}  // namespace

std::string FormatFloat(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Negative zero compares equal to zero, so only signbit can tell them apart.
    if (value == 0.0f) return std::signbit(value) ? "-0" : "0";
    return FormatGeneral(value, 7);
}

std::string FormatFloatExact(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0.0f) return std::signbit(value) ? "-0" : "0";
    // 16777216 shows why the check is needed: 7 digits give "1.677722E+07", which reads back as
    // 16777220, so the 9-digit form "16777216" is returned instead.
    std::string shortText = FormatGeneral(value, 7);
    std::optional<float> back = ParseFloat(shortText);
    if (back && *back == value) return shortText;
    return FormatGeneral(value, 9);
}

std::optional<float> ParseFloatExact(std::string_view text) {
    std::string_view t = Trim(text);
    // The short forms are matched here, in capitals only, because ParseFloat knows just the long
    // word.
    if (t == "INF") return std::numeric_limits<float>::infinity();
    if (t == "-INF") return -std::numeric_limits<float>::infinity();
    return ParseFloat(t);
}

std::optional<std::int32_t> ParseInt(std::string_view text) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Refuses empty text and a lone sign.
    if (s.empty()) return std::nullopt;
    std::int64_t magnitude = 0;
    for (char c : s) {
        if (!IsDigit(c)) return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // 2147483648 itself must pass here because it is valid after a minus sign; without one,
        // the comparison with the maximum below refuses it.
        if (magnitude > std::int64_t{1} << 31) return std::nullopt;
    }
    std::int64_t v = negative ? -magnitude : magnitude;
    if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::optional<float> ParseFloat(std::string_view text) {
    std::string_view s = Trim(text);
    bool negative = false;
    std::string_view unsignedText = s;
    if (!unsignedText.empty() && (unsignedText.front() == '+' || unsignedText.front() == '-')) {
        negative = unsignedText.front() == '-';
        unsignedText.remove_prefix(1);
    }
    // Compared with any sign still attached, so "-NaN" does not parse.
    if (EqualsIgnoreCase(s, "NaN")) return std::numeric_limits<float>::quiet_NaN();
    if (EqualsIgnoreCase(unsignedText, "Infinity")) {
        float inf = std::numeric_limits<float>::infinity();
        return negative ? -inf : inf;
    }

    // Validate by hand and hand a clean "digits.digitsE±digits" to from_chars, which knows no
    // locale and rounds correctly.
    std::string clean;
    std::size_t i = 0;
    const std::string_view t = unsignedText;
    // Where the first non-zero digit sits, to tell overflow from underflow when from_chars gives up.
    std::size_t intDigits = 0, fracDigits = 0;
    std::size_t intSignificant = 0;    // integer digits from the first non-zero one on
    std::size_t fracLeadingZeros = 0;  // zeros after the point before the first non-zero digit
    bool seenNonZero = false;
    // Copies the digits and drops the commas, so "1,234.5" reaches from_chars as "1234.5". Group
    // lengths are not checked: "1,2" reads as 12.
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (IsDigit(c)) {
            clean += c;
            ++intDigits;
            if (c != '0') seenNonZero = true;
            if (seenNonZero) ++intSignificant;
        } else if (c != ',' || intDigits == 0) {
            break;  // ',' groups digits only after the first digit and before the point
        }
    }
    if (i < t.size() && t[i] == '.') {
        clean += '.';
        for (++i; i < t.size() && IsDigit(t[i]); ++i) {
            clean += t[i];
            ++fracDigits;
            if (!seenNonZero) {
                if (t[i] == '0') {
                    ++fracLeadingZeros;
                } else {
                    seenNonZero = true;
                }
            }
        }
    }
    // A lone "." ends here, while "5." and ".5" each have a digit and pass.
    if (intDigits + fracDigits == 0) return std::nullopt;
    long long exponentValue = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) {
            expNegative = t[j] == '-';
            ++j;
        }
        std::size_t firstDigit = j;
        for (; j < t.size() && IsDigit(t[j]); ++j) {
            // Further digits are consumed but no longer added once the value reaches 100000, so it
            // stays below 1000000 and a very long exponent cannot overflow.
            if (exponentValue < 100000) exponentValue = exponentValue * 10 + (t[j] - '0');
        }
        if (j == firstDigit) return std::nullopt;  // "1e" or "1e+" is not a number
        if (expNegative) exponentValue = -exponentValue;
        clean += 'e';
        clean += std::to_string(exponentValue);
        i = j;
    }
    // Leftover characters, as in "12px", refuse the whole text.
    if (i != t.size()) return std::nullopt;

    float value = 0.0f;
    auto res = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow with the same code and leaves value unset, so
        // the size is estimated from the power of ten of the first non-zero digit: 2 for "123", -3
        // for "0.005". "123e40" gives 2 + 40 and becomes infinity; "0.005e-50" gives -53 and
        // becomes zero.
        long long magnitude = intSignificant > 0 ? static_cast<long long>(intSignificant) - 1
                                                 : -static_cast<long long>(fracLeadingZeros) - 1;
        bool tooLarge = seenNonZero && magnitude + exponentValue > 0;
        value = tooLarge ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (res.ec != std::errc() || res.ptr != clean.data() + clean.size()) {
        return std::nullopt;
    }
    // The sign never entered clean; applying it last also turns "-0" into negative zero.
    return negative ? -value : value;
}

}  // namespace eng::io
