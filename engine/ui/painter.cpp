/*
 * Measures UTF-8 text by code points; malformed input still advances one byte at a time, so
 * counting always ends.
 */
#include "engine/ui/painter.h"

namespace eng {

// Needs i < s.size(). The lead byte 0xC3 asks for 2 bytes; if the second is absent or no
// continuation byte, the result is 1.
int Utf8SequenceLength(std::string_view s, size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + static_cast<size_t>(n) > s.size()) return 1;
    for (int k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0xC0) != 0x80) return 1;
    return n;
}

int Utf8CodePointCount(std::string_view s) {
    int count = 0;
    for (size_t i = 0; i < s.size(); i += static_cast<size_t>(Utf8SequenceLength(s, i))) ++count;
    return count;
}

float FixedTextMetrics::LineWidth(std::string_view utf8, const UiFontSpec&, float size) const {
    return static_cast<float>(Utf8CodePointCount(utf8)) * advance_ * size;
}

}  // namespace eng
