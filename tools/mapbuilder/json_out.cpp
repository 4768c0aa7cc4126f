/*
 * Walks a JSON tree recursively and appends its text to a single string. Floats go out as whole
 * thousandths and strings are escaped by hand, so locale settings do not touch the output. Mm
 * applies the same thousandth rounding to a value that stays a double.
 */
#include "tools/mapbuilder/json_out.h"

#include <cmath>
#include <cstdio>

namespace mapbuilder {

double Mm(double v) {
    double r = std::round(v * 1000.0) / 1000.0;
    // Rounding -0.0004 gives -0.0, which compares equal to 0, so it leaves here as plain 0.0.
    return r == 0 ? 0.0 : r;
}

namespace {

void Number(std::string& out, double v) {
    // JSON has no spelling for NaN or infinity, so both become 0 and the text stays parseable.
    if (!std::isfinite(v)) {
        out += "0";
        return;
    }
    // Thousandths as an integer, printed by hand: no locale, no rounding surprises of %g.
    long long m = std::llround(v * 1000.0);
    // The sign goes out separately because -0.125 has m = -125 and whole = 0, which would lose it.
    // -0.0004 gives m = 0 and prints as 0, not -0.
    if (m < 0) {
        out += '-';
        m = -m;
    }
    long long whole = m / 1000, frac = m % 1000;
    out += std::to_string(whole);
    if (frac != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03lld", frac);
        std::string f(buf);
        while (f.back() == '0') f.pop_back();
        out += f;
    }
}

void String(std::string& out, const std::string& s) {
    out += '"';
    // Unsigned, so that UTF-8 bytes of 0x80 and up are not negative and do not pass for control
    // characters below 0x20.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void Write(std::string& out, const Json& j) {
    switch (j.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = j.begin(); it != j.end(); ++it) {
                if (!first) out += ',';
                first = false;
                String(out, it.key());
                out += ':';
                Write(out, it.value());
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            for (size_t i = 0; i < j.size(); ++i) {
                if (i) out += ',';
                Write(out, j[i]);
            }
            out += ']';
            break;
        }
        case Json::value_t::string:
            String(out, j.get_ref<const std::string&>());
            break;
        case Json::value_t::boolean:
            out += j.get<bool>() ? "true" : "false";
            break;
        // Integers bypass Number, so large ones keep all their digits instead of passing through a
        // double.
        case Json::value_t::number_integer:
            out += std::to_string(j.get<long long>());
            break;
        case Json::value_t::number_unsigned:
            out += std::to_string(j.get<unsigned long long>());
            break;
        case Json::value_t::number_float:
            Number(out, j.get<double>());
            break;
        case Json::value_t::null:
        default:
            out += "null";
            break;
    }
}

}  // namespace

std::string WriteCompact(const Json& j) {
    std::string out;
    out.reserve(1 << 20);
    Write(out, j);
    return out;
}

}  // namespace mapbuilder
