/*
 * Turns a JSON value into text that stays on one line where it fits the width and is broken over
 * indented lines where it doesn't. Write first renders a value with Compact and measures it, then
 * recurses into its children only if it is too long. Both paths take scalars from the same
 * helpers, so a number looks the same in either layout.
 */
#include "tools/vehiclegen/json_out.h"

#include <cmath>
#include <cstdio>

namespace vehiclegen {

// A small negative such as -0.00001 rounds to -0.0, which would print as "-0"; the comparison with
// 0 replaces it by plain zero.
double R4(double v) {
    double r = std::round(v * 10000.0) / 10000.0;
    return r == 0 ? 0.0 : r;
}

namespace {

std::string Number(const eng::Json& j) {
    char buf[64];
    if (j.is_number_integer()) {
        std::snprintf(buf, sizeof buf, "%lld", j.get<long long>());
        return buf;
    }
    double v = R4(j.get<double>());
    // Whole values print without a decimal point, so 2.0 becomes 2.
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    // Trailing zeros are trimmed: 1.25 prints as 1.2500 and ends as 1.25.
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
}

// The library's dump adds the quotes and escapes; the false leaves non-ASCII characters as UTF-8.
std::string String(const std::string& s) {
    return eng::Json(s).dump(-1, ' ', false);
}

std::string Compact(const eng::Json& j) {
    if (j.is_number()) return Number(j);
    if (j.is_string()) return String(j.get<std::string>());
    if (j.is_array()) {
        std::string s = "[";
        bool first = true;
        for (const eng::Json& e : j) {
            s += (first ? "" : ", ") + Compact(e);
            first = false;
        }
        return s + "]";
    }
    if (j.is_object()) {
        std::string s = "{";
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            s += (first ? "" : ", ") + String(it.key()) + ": " + Compact(it.value());
            first = false;
        }
        return s + "}";
    }
    return j.dump();
}

bool AllScalars(const eng::Json& a) {
    for (const eng::Json& e : a)
        if (e.is_structured()) return false;
    return true;
}

// The caller has already written `used` columns of the current line, while `indent` is where the
// closing bracket goes. Scalars are written even when they exceed the width, as they can't be
// split.
void Write(const eng::Json& j, int indent, int used, int width, std::string& out) {
    std::string c = Compact(j);
    if (!j.is_structured() || used + static_cast<int>(c.size()) <= width) {
        out += c;
        return;
    }
    const std::string pad(indent + 2, ' ');
    if (j.is_array() && AllScalars(j)) {
        // Long lists of numbers: as many as fit on each line.
        out += "[";
        int col = used + 1;
        bool first = true;
        for (const eng::Json& e : j) {
            std::string s = Compact(e);
            if (!first) {
                out += ",";
                ++col;
                // Counts the space, the element and the comma or bracket after it. At width 20 and
                // column 14, four characters fit exactly and five move to a new line.
                if (col + 1 + static_cast<int>(s.size()) + 1 > width) {
                    out += "\n" + pad;
                    col = static_cast<int>(pad.size());
                } else {
                    out += " ";
                    ++col;
                }
            }
            out += s;
            col += static_cast<int>(s.size());
            first = false;
        }
        out += "]";
        return;
    }
    if (j.is_array()) {
        out += "[\n";
        size_t i = 0;
        for (const eng::Json& e : j) {
            out += pad;
            Write(e, indent + 2, indent + 2, width, out);
            // JSON allows no comma after the last element, hence the count.
            out += ++i < j.size() ? ",\n" : "\n";
        }
        out += std::string(indent, ' ') + "]";
        return;
    }
    out += "{\n";
    size_t i = 0;
    for (auto it = j.begin(); it != j.end(); ++it) {
        std::string key = String(it.key()) + ": ";
        out += pad + key;
        // The key's length counts towards the used columns but not the indent, so a broken value
        // closes in line with its key.
        Write(it.value(), indent + 2, indent + 2 + static_cast<int>(key.size()), width, out);
        out += ++i < j.size() ? ",\n" : "\n";
    }
    out += std::string(indent, ' ') + "}";
}

}  // namespace

std::string FormatJson(const eng::Json& j, int width) {
    std::string out;
    Write(j, 0, 0, width, out);
    out += "\n";
    return out;
}

}  // namespace vehiclegen
