/*
 * Turns the JSON text of a map's tram lines into checked TramLineDesc values, and turns one of
 * those into a closed centre line. ParseTramLines reads each line through small helpers that
 * either hand back a usable value or end in Fail, so the first bad value stops the whole read with
 * a BuildError. TramCentreLine then relies on those limits, such as at least three corners and a
 * positive radius, and adds the geometric checks that need neighbouring corners.
 */
#include "tools/mapbuilder/tram_lines.h"

#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/json_parse.h"
#include "tools/mapbuilder/city.h"

namespace mapbuilder {

namespace {

using Json = nlohmann::json;

[[noreturn]] void Fail(const std::string& file, const std::string& where, const std::string& what) {
    throw BuildError(file + ": " + where + ": " + what);
}

// A missing key gives def as it stands, without the range check. A value of the wrong type becomes
// lo - 1, so it fails the same test and gets the same message: a radius written as "40" in quotes
// counts as 14 against a lower limit of 15.
double Number(const Json& o, const char* key, double def, double lo, double hi, const std::string& file,
              const std::string& where) {
    if (!o.contains(key)) return def;
    const Json& v = o[key];
    const double d = v.is_number() ? v.get<double>() : lo - 1;
    // Written as a negated "inside the range" so that a NaN, which fails every comparison, is
    // refused too.
    if (!(d >= lo && d <= hi))
        Fail(file, where,
             std::string("\"") + key + "\" is a number from " + std::to_string(lo) + " to " +
                 std::to_string(hi));
    return d;
}

std::string Text(const Json& o, const char* key, const std::string& file, const std::string& where) {
    if (!o.contains(key) || !o[key].is_string() || o[key].get<std::string>().empty())
        Fail(file, where, std::string("\"") + key + "\" must be a non-empty string");
    return o[key].get<std::string>();
}

// Refuses unknown keys so that a misspelt optional key is reported instead of quietly leaving the
// default. Keys that begin with an underscore are skipped and can hold notes.
void OnlyKeys(const Json& o, std::initializer_list<const char*> keys, const std::string& file,
              const std::string& where) {
    if (!o.is_object()) Fail(file, where, "expected an object");
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.key().empty() && it.key()[0] == '_') continue;
        bool known = false;
        for (const char* k : keys) known = known || it.key() == k;
        if (!known) Fail(file, where, "unknown key \"" + it.key() + "\"");
    }
}

}  // namespace

std::vector<TramLineDesc> ParseTramLines(const std::string& text, const std::string& file) {
    eng::Result<Json> parsed = eng::ParseJsonText<Json>(text, /*comments=*/true);
    if (!parsed) throw BuildError(file + ": not valid JSON: " + parsed.error());
    Json doc = std::move(parsed).value();
    OnlyKeys(doc, {"lines"}, file, "top level");
    std::vector<TramLineDesc> out;
    // A file without "lines" is valid and gives an empty list.
    if (!doc.contains("lines")) return out;
    if (!doc["lines"].is_array() || doc["lines"].size() > 16)
        Fail(file, "lines", "expected an array of up to 16 lines");
    for (size_t i = 0; i < doc["lines"].size(); ++i) {
        const Json& l = doc["lines"][i];
        TramLineDesc d;
        d.where = "lines[" + std::to_string(i) + "]";
        OnlyKeys(l, {"name", "points", "radius", "gap", "model", "trams", "signals"}, file, d.where);
        d.name = Text(l, "name", file, d.where);
        // From here on messages carry the index and the name, as in lines[0] "Ring". The name has
        // to be read first, so its own errors show only the index.
        d.where += " \"" + d.name + "\"";
        d.model = Text(l, "model", file, d.where);
        d.radius = Number(l, "radius", d.radius, 15, 500, file, d.where);
        d.gap = Number(l, "gap", d.gap, 3, 10, file, d.where);
        // The cast drops any fraction, so 2.7 becomes 2 trams.
        d.trams = static_cast<int>(Number(l, "trams", d.trams, 0, 20, file, d.where));
        if (!l.contains("points") || !l["points"].is_array() || l["points"].size() < 3 ||
            l["points"].size() > 200)
            Fail(file, d.where, "\"points\" must be an array of 3 to 200 corners [x, z]");
        for (const Json& p : l["points"]) {
            if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number() ||
                !(std::fabs(p[0].get<double>()) <= 10000) || !(std::fabs(p[1].get<double>()) <= 10000))
                Fail(file, d.where, "a corner is [x, z] within 10 km of the origin");
            d.points.push_back({p[0].get<double>(), p[1].get<double>()});
        }
        if (l.contains("signals")) {
            if (!l["signals"].is_array() || l["signals"].size() > 64)
                Fail(file, d.where, "\"signals\" must be an array");
            for (size_t k = 0; k < l["signals"].size(); ++k) {
                const Json& s = l["signals"][k];
                TramSignalDesc sd;
                sd.where = d.where + ".signals[" + std::to_string(k) + "]";
                OnlyKeys(s, {"street", "XTime", "ZTime", "bufferTime"}, file, sd.where);
                sd.street = Text(s, "street", file, sd.where);
                sd.xTime = Number(s, "XTime", sd.xTime, 1, 600, file, sd.where);
                sd.zTime = Number(s, "ZTime", sd.zTime, 1, 600, file, sd.where);
                sd.bufferTime = Number(s, "bufferTime", sd.bufferTime, 0, 60, file, sd.where);
                d.signals.push_back(sd);
            }
        }
        out.push_back(std::move(d));
    }
    return out;
}

Path TramCentreLine(const TramLineDesc& line, const std::string& file) {
    const std::vector<Vec2>& p = line.points;
    const size_t n = p.size();
    std::vector<Vec2> arcStart(n), arcEnd(n), dirIn(n);
    std::vector<double> turn(n);
    for (size_t i = 0; i < n; ++i) {
        // Adding n before taking 1 away keeps the unsigned index from wrapping below zero at the
        // first corner.
        const Vec2 prev = p[(i + n - 1) % n], next = p[(i + 1) % n];
        const Vec2 din = (p[i] - prev).Normalized(), dout = (next - p[i]).Normalized();
        if (din.Length() == 0 || dout.Length() == 0) Fail(file, line.where, "two corners in the same place");
        turn[i] = TurnAngle(din, dout);
        // The tangent below grows without limit as a turn nears 180 degrees. At 135 degrees it is
        // already about 2.41 times the radius.
        if (std::fabs(turn[i]) > 0.75 * kPi)
            Fail(file, line.where, "a corner turns back by more than 135 degrees");
        // Distance from the corner to where the curve starts and ends. A right angle with radius
        // 40 gives 40 * tan(45 degrees) = 40 on both sides.
        const double t = line.radius * std::tan(std::fabs(turn[i]) / 2);
        dirIn[i] = din;
        arcStart[i] = p[i] - din * t;
        arcEnd[i] = p[i] + dout * t;
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        // Measured along the direction of travel, so curves that overlap give a negative length
        // and not a misleading positive one. Right angles 100 m apart with radius 40 leave 100 -
        // 40 - 40 = 20 m; with radius 50 nothing is left and the line is refused.
        if (Dot(arcStart[j] - arcEnd[i], dirIn[j]) < 1.0)
            Fail(file, line.where,
                 "the stretch between corners " + std::to_string(i + 1) + " and " + std::to_string(j + 1) +
                     " is too short for the curves at its ends");
    }
    Path path;
    for (size_t i = 0; i < n; ++i) {
        // A corner that lies on a straight has t close to 0, so its arc can be left out without
        // opening a gap.
        if (std::fabs(turn[i]) > 1e-6) Append(path, Arc(arcStart[i], dirIn[i], line.radius, turn[i], 2.5));
        const size_t j = (i + 1) % n;
        Append(path, Line(arcEnd[i], arcStart[j]));
    }
    return path;  // closed: the last point is the first again
}

}  // namespace mapbuilder
