#pragma once
// Numbers as text in the game's files, in one fixed convention so that a file means the same on
// every machine whatever its language settings: '.' as decimal separator, '-' as minus sign, ','
// accepted as a group separator when reading, and no dependence on the C or C++ locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace eng::io {

// Decimal text of an integer: "-12", "0", "2147483647".
std::string FormatInt(std::int32_t value);

// General format with at most 7 significant digits, trailing zeros dropped: 1 -> "1", 0.5 -> "0.5",
// 1234567 -> "1234567", 12345678 -> "1.234568E+07", 0.0001 -> "0.0001", 0.00001 -> "1E-05".
// Plain notation is used for decimal exponents -4..6, otherwise "E", a sign and at least two exponent
// digits. Exact ties round to even. Specials: "NaN", "Infinity", "-Infinity"; negative zero is "-0".
std::string FormatFloat(float value);

// The form of floats in files that must give back the very same 32-bit value (saves): the 7-digit
// general format when it reads back to the same value, otherwise 9 digits (always enough); specials
// "NaN", "INF", "-INF", and "-0".
std::string FormatFloatExact(float value);
// Reads FormatFloatExact's text (and everything ParseFloat reads).
std::optional<float> ParseFloatExact(std::string_view text);

// Accepts leading and trailing white space (space, tab, LF, VT, FF, CR), one leading '+' or '-', and
// decimal digits; nothing else. Values outside the 32-bit range do not parse.
std::optional<std::int32_t> ParseInt(std::string_view text);

// Accepts leading and trailing white space, one leading sign, digits with ',' group separators in the
// integer part, one '.', and an exponent ('e' or 'E', optional sign, digits); at least one digit
// before the exponent. Also "NaN" and "Infinity" (any case, "Infinity" with a sign). Values too large
// for a float read as infinity, too small as zero, as IEEE rounding gives them.
std::optional<float> ParseFloat(std::string_view text);

}  // namespace eng::io
