/*
 * Turns the vehicle table's JSON into checked Model values and derives their physics figures.
 * ReadModels loads the document and hands it to ParseModels, which lays each entry over the shared
 * defaults, reads the result through an Entry, rejects unknown keys and then runs Check on the
 * geometry. Faults are thrown as std::runtime_error, so one bad model stops the whole table. Tune
 * is a separate later step: it takes a model and works out axle loads first, since springs and
 * dampers follow from them, then motor and brake torque and the steering angle. It tests nothing
 * itself and relies on the limits that Check enforces.
 */
#include "tools/vehiclegen/model.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "engine/scene/scene_file.h"

namespace vehiclegen {

namespace {

// Being [[noreturn]], it lets the readers use a value straight after a failed test's branch
// without an else or a return.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

// Reads the fields of one table entry; every key must be known so that a typo is never ignored.
class Entry {
public:
    // Keeps a reference to the JSON, not a copy, so the object passed in must outlive the Entry.
    Entry(const eng::Json& j, std::string where) : j_(j), where_(std::move(where)) {}

    const std::string& where() const { return where_; }

    // An absent key leaves `out` as it was, which is how the initial values in Model act as the
    // last fallback. Both limits are inclusive, and `out` changes only after the value has passed.
    void Number(const char* key, double& out, double min, double max) {
        used_.insert(key);
        if (!j_.contains(key)) return;
        const eng::Json& v = j_[key];
        if (!v.is_number()) Fail(where_, std::string("field \"") + key + "\": expected a number");
        double d = v.get<double>();
        if (!std::isfinite(d) || d < min || d > max) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "field \"%s\": %g is outside %g..%g", key, d, min, max);
            Fail(where_, buf);
        }
        out = d;
    }
    // Goes through Number to share its range check. The current value is the starting point, so an
    // absent key hands the default back; 12.5 passes the range but fails the floor test before
    // `out` is touched.
    void Int(const char* key, int& out, int min, int max) {
        double d = out;
        Number(key, d, min, max);
        if (d != std::floor(d)) Fail(where_, std::string("field \"") + key + "\": expected a whole number");
        out = static_cast<int>(d);
    }
    // Matching is exact, including case. The list of choices is gathered while searching, so a
    // failed search already has the text for its message.
    void String(const char* key, std::string& out, std::initializer_list<const char*> allowed) {
        used_.insert(key);
        if (!j_.contains(key)) return;
        const eng::Json& v = j_[key];
        if (!v.is_string()) Fail(where_, std::string("field \"") + key + "\": expected a string");
        std::string s = v.get<std::string>();
        std::string list;
        for (const char* a : allowed) {
            if (s == a) {
                out = s;
                return;
            }
            list += (list.empty() ? "" : ", ") + std::string(a);
        }
        Fail(where_, std::string("field \"") + key + "\": \"" + s + "\" is not one of " + list);
    }
    void Bool(const char* key, bool& out) {
        used_.insert(key);
        if (!j_.contains(key)) return;
        if (!j_[key].is_boolean()) Fail(where_, std::string("field \"") + key + "\": expected true or false");
        out = j_[key].get<bool>();
    }
    // For arrays and nested objects: marks the key as used but leaves the type check to the
    // caller. The pointer leads into the entry's own JSON, and null means the key is absent.
    const eng::Json* Raw(const char* key) {
        used_.insert(key);
        return j_.contains(key) ? &j_[key] : nullptr;
    }
    // Must run after the readers, because it compares the keys present with those they asked for.
    // A field read later than this would be reported as unknown.
    void CheckAllUsed() const {
        for (auto it = j_.begin(); it != j_.end(); ++it) {
            const std::string& k = it.key();
            // Keys that start with an underscore are let through unread, which leaves room for
            // notes in the table.
            if (!k.empty() && k[0] == '_') continue;
            if (!used_.count(k)) Fail(where_, "unknown field \"" + k + "\"");
        }
    }

private:
    const eng::Json& j_;
    std::string where_;
    std::set<std::string> used_;
};

// Gives channels in 0..1 from two hex digits apiece: in "#ff8000" the pair "80" is 8 * 16 + 0 =
// 128, and 128 / 255 is about 0.502. Either letter case is accepted; short forms such as "#fff"
// fail the length test.
Rgb ParseColor(const eng::Json& v, const std::string& where, const std::string& key) {
    auto bad = [&] { Fail(where, "colour \"" + key + "\": expected \"#rrggbb\""); };
    if (!v.is_string()) bad();
    std::string s = v.get<std::string>();
    if (s.size() != 7 || s[0] != '#') bad();
    int c[3];
    for (int i = 0; i < 3; ++i) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            char ch = s[1 + i * 2 + k];
            int d = ch >= '0' && ch <= '9'   ? ch - '0'
                    : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                    : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                             : -1;
            if (d < 0) bad();
            value = value * 16 + d;
        }
        c[i] = value;
    }
    return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
}

// Colours that are not named keep their current value. `keys` and `dst` are matched by position,
// so a new colour has to go into both at the same place and the loop bound must grow with them.
void ReadPalette(const eng::Json& v, Palette& p, const std::string& where) {
    if (!v.is_object()) Fail(where, "field \"colors\": expected an object");
    static const char* const keys[] = {"body", "stripe", "skirt", "roof", "window", "door"};
    Rgb* dst[] = {&p.body, &p.stripe, &p.skirt, &p.roof, &p.window, &p.door};
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!it.key().empty() && it.key()[0] == '_') continue;
        bool known = false;
        for (int i = 0; i < 6; ++i)
            if (it.key() == keys[i]) {
                *dst[i] = ParseColor(it.value(), where, it.key());
                known = true;
            }
        if (!known) Fail(where, "unknown colour \"" + it.key() + "\"");
    }
}

// Accepts 1 to 64 letters, digits, '-', '_' or '.'. Path separators and spaces fail the character
// test, while "." and ".." would pass it and so are ruled out first. The cast matters because
// std::isalnum is undefined for negative char values.
bool SafeFileName(const std::string& s) {
    if (s.empty() || s.size() > 64 || s == "." || s == "..") return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
    return true;
}

// Checks types and single-field ranges; rules that tie fields together wait for Check, when the
// whole model is known. A new table field must be read here, or CheckAllUsed rejects it.
void ReadEntry(Entry& e, Model& m) {
    e.Number("length", m.length, 4, 30);
    e.Number("width", m.width, 1.8, 3);
    e.Number("height", m.height, 2.4, 4.2);
    e.Number("mass", m.mass, 1000, 40000);
    e.Number("clearance", m.clearance, 0.15, 0.6);
    e.Number("wheelRadius", m.wheelRadius, 0.3, 0.7);
    e.Number("tyreWidth", m.tyreWidth, 0.15, 0.5);
    e.Number("rearTyreWidth", m.rearTyreWidth, 0.15, 0.7);
    e.String("roof", m.roof, {"boxy", "rounded"});
    e.String("front", m.front, {"flat", "rounded", "streamlined"});
    e.String("rear", m.rear, {"flat", "rounded", "streamlined"});
    e.Number("beltLine", m.beltLine, 0.6, 2.5);
    e.Number("windowTop", m.windowTop, 0, 4);
    e.Number("windscreenBottom", m.windscreenBottom, 0.5, 2);
    e.Number("pillarPitch", m.pillarPitch, 0.6, 3);
    e.Number("rake", m.rake, 0, 0.6);
    e.String("roofGear", m.roofGear, {"boxes", "fairing", "pod"});
    e.String("lamps", m.lamps, {"round", "rect", "band"});
    e.String("mirrors", m.mirrors, {"arm", "horn"});
    e.String("bumper", m.bumper, {"bar", "chrome", "moulded"});
    e.String("routeBox", m.routeBox, {"face", "roof"});
    e.Bool("visor", m.visor);
    e.Number("comHeight", m.comHeight, 0.5, 1.6);
    e.Number("poleLength", m.poleLength, 4, 7);
    e.Number("startAccel", m.startAccel, 0.3, 3);
    e.Number("motorTorque", m.motorTorque, 0, 20000);
    e.Number("maxSpeed", m.maxSpeed, 3, 30);
    e.Number("steer", m.steer, 0, 50);
    e.Number("turningCircle", m.turningCircle, 8, 40);
    e.Number("brakeDecel", m.brakeDecel, 1, 8);
    e.Number("serviceBrakeDecel", m.serviceBrakeDecel, 0.5, 8);
    e.Number("grip", m.grip, 0.3, 2);
    e.Int("battery", m.battery, 0, 100000);
    if (const eng::Json* a = e.Raw("axles")) {
        if (!a->is_array()) Fail(e.where(), "field \"axles\": expected an array of distances from the front");
        // A list in the table replaces the earlier one instead of adding to it. The distances get
        // no range test here; Check compares them with the body.
        m.axles.clear();
        for (const eng::Json& v : *a) {
            if (!v.is_number()) Fail(e.where(), "field \"axles\": expected numbers");
            m.axles.push_back(v.get<double>());
        }
    }
    if (const eng::Json* d = e.Raw("drive")) {
        if (!d->is_array()) Fail(e.where(), "field \"drive\": expected an array of axle indices");
        // Indices count from 0 at the front axle, so 1 is the second axle. Check later holds them
        // to the rear axles of the front body.
        m.drive.clear();
        for (const eng::Json& v : *d) {
            if (!v.is_number_integer()) Fail(e.where(), "field \"drive\": expected axle indices");
            m.drive.push_back(v.get<int>());
        }
    }
    if (const eng::Json* d = e.Raw("doors")) {
        if (!d->is_array()) Fail(e.where(), "field \"doors\": expected an array of [centre, width]");
        m.doors.clear();
        for (const eng::Json& v : *d) {
            if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
                Fail(e.where(), "field \"doors\": each door is [centre from the front, width]");
            m.doors.push_back({v[0].get<double>(), v[1].get<double>()});
        }
    }
    if (const eng::Json* c = e.Raw("colors")) ReadPalette(*c, m.colors, e.where());
    if (const eng::Json* a = e.Raw("articulated")) {
        if (!a->is_object()) Fail(e.where(), "field \"articulated\": expected an object");
        Entry sub(*a, e.where() + ", articulated");
        // The presence of the object is what makes the model articulated; there is no separate
        // switch in the table.
        m.articulated.present = true;
        sub.Number("joint", m.articulated.joint, 3, 25);
        sub.Number("trailerMass", m.articulated.trailerMass, 500, 30000);
        sub.CheckAllUsed();
        // Number skips its range test for an absent key, so without this check a missing joint or
        // mass would stay at 0 and go on into the geometry.
        if (!a->contains("joint") || !a->contains("trailerMass"))
            Fail(e.where(), "articulated needs \"joint\" and \"trailerMass\"");
    }
    if (const eng::Json* t = e.Raw("towTruck")) {
        if (!t->is_object()) Fail(e.where(), "field \"towTruck\": expected an object");
        Entry sub(*t, e.where() + ", towTruck");
        // Unlike the articulated object, this one may be empty: the cab length and bed height then
        // keep their defaults.
        m.towTruck.present = true;
        sub.Number("cabLength", m.towTruck.cabLength, 1.5, 5);
        sub.Number("bedHeight", m.towTruck.bedHeight, 0.8, 2);
        sub.CheckAllUsed();
    }
}

// Geometry that would not work: overlapping parts, poles that cannot reach the wire, and so on.
void Check(const Model& m, const std::string& where) {
    // Tune divides by the distance between the first and last axle of the front body, so a single
    // axle would leave it nothing to divide by.
    if (m.axles.size() < 2) Fail(where, "a model needs at least two axles");
    for (size_t i = 0; i < m.axles.size(); ++i) {
        if (m.axles[i] <= m.wheelRadius || m.axles[i] >= m.length - m.wheelRadius)
            Fail(where, "axle " + std::to_string(i + 1) + " is not under the body");
        // Besides keeping wheels apart, this forces the axles into front-to-back order, which Tune
        // relies on when it indexes them. With a wheel radius of 0.5 m the spacing must be at
        // least 1.3 m.
        if (i > 0 && m.axles[i] - m.axles[i - 1] < 2 * m.wheelRadius + 0.3)
            Fail(where, "axles " + std::to_string(i) + " and " + std::to_string(i + 1) + " are too close");
    }
    if (m.drive.empty()) Fail(where, "no driven axle (\"drive\")");
    for (int d : m.drive)
        if (d < 1 || d >= m.FrontAxleCount())
            Fail(where, "driven axle " + std::to_string(d) + " must be a rear axle of the front body");
    if (m.articulated.present) {
        const double j = m.articulated.joint;
        // Tune reads axles[2] as the trailer's axle, and the joint test below reads axles[1] as
        // the middle one; this count makes both valid.
        if (m.FrontAxleCount() != 2 || m.axles.size() != 3)
            Fail(where, "an articulated model has two axles before the joint and one behind it");
        if (j - kJointGap / 2 < m.axles[1] + m.wheelRadius + 0.2)
            Fail(where, "the joint is too close to the middle axle");
        // Also keeps the lever from joint to axle well above zero, since Tune divides by it.
        if (m.axles[2] < j + 1.5) Fail(where, "the trailer axle is too close to the joint");
        // Leaves the front section more than 30 % of the total mass, so the front mass in Tune
        // stays positive.
        if (m.articulated.trailerMass >= m.mass * 0.7) Fail(where, "the trailer is heavier than its share");
    }
    if (m.towTruck.present) {
        if (m.towTruck.bedHeight >= m.height - 0.8) Fail(where, "the bed is not below the cab roof");
        if (m.towTruck.cabLength >= m.length - 2) Fail(where, "the cab leaves no room for the bed");
    }
    if (m.doors.empty()) Fail(where, "a model needs at least one door");
    const double arch = m.wheelRadius + 0.08;
    for (size_t i = 0; i < m.doors.size(); ++i) {
        const DoorSpec& d = m.doors[i];
        const std::string name = "door " + std::to_string(i + 1);
        // The front and rear edges of the doorway: a door at 2 m that is 1.2 m wide runs from 1.4
        // to 2.6.
        double a = d.at - d.width / 2, b = d.at + d.width / 2;
        if (d.width < 0.6 || d.width > 2) Fail(where, name + ": width outside 0.6..2 m");
        if (a < 0.15 || b > m.length - 0.15) Fail(where, name + " is not within the body");
        // Two spans overlap when each starts before the other ends. With a wheel radius of 0.5 m
        // the arch reaches 0.58 m either way, so an axle at 5 m keeps doors out of 4.42..5.58.
        for (double ax : m.axles)
            if (b > ax - arch && a < ax + arch) Fail(where, name + " overlaps a wheel arch");
        // A door must lie wholly in one section. For a joint at 10 m the bodies end at 9.65 and
        // start at 10.35, so a door has to end by 9.60 or start no earlier than 10.40.
        if (m.articulated.present && b > m.FrontBodyEnd() - 0.05 && a < m.TrailerBodyStart() + 0.05)
            Fail(where, name + " crosses the joint");
        if (m.towTruck.present && b > m.towTruck.cabLength - 0.1) Fail(where, name + " is not in the cab");
        // Comparing with the previous door is enough, because the same test has already put the
        // earlier ones in order. Neighbouring doorways keep at least 0.3 m between them.
        if (i > 0 && a < m.doors[i - 1].at + m.doors[i - 1].width / 2 + 0.3)
            Fail(where, name + " overlaps the door before it (doors go front to back)");
    }
    if (m.beltLine >= m.WindowTop() - 0.3) Fail(where, "the side windows have no height");
    if (m.windscreenBottom >= m.height - 0.8) Fail(where, "the windscreen has no height");
    if (m.comHeight <= m.clearance) Fail(where, "the centre of mass is below the body");
    // The poles: lowered they must find the wire within their 3 m search radius; raised the spring
    // lifts them at most 35 degrees.
    const double pivot = m.height + 0.1;
    // With the pivot 0.1 m above the roof, this needs a vehicle height of at least about 2.8 m,
    // although the field's own range starts at 2.4.
    if (kWireHeight - pivot > 2.9) Fail(where, "a lowered pole is too far below the wire to be raised");
    // The rise of a pole is its length times sin 35°, about 0.574. At a height of 3.4 m the wire
    // is 2.3 m above the pivot: a 6 m pole rises 3.44 m and passes, a 4 m one reaches 2.29 m and
    // fails.
    if (kWireHeight - pivot > m.poleLength * std::sin(35 * M_PI / 180))
        Fail(where, "the poles are too short to reach the wire");
}

}  // namespace

double Model::SideTop() const {
    return height - RoofRadius();
}

double Model::FrontBodyEnd() const {
    return articulated.present ? articulated.joint - kJointGap / 2 : length;
}

// Has meaning only for an articulated model. Otherwise the joint is 0 and the result is just half
// the gap, so test `articulated.present` first.
double Model::TrailerBodyStart() const {
    return articulated.joint + kJointGap / 2;
}

// Counts by position, not by index: an axle ahead of the joint belongs to the front body. In a
// rigid model that is the full list.
int Model::FrontAxleCount() const {
    if (!articulated.present) return static_cast<int>(axles.size());
    int n = 0;
    for (double a : axles)
        if (a < articulated.joint) ++n;
    return n;
}

std::vector<Model> ParseModels(const eng::Json& doc, const std::string& file) {
    if (!doc.is_object()) Fail(file, "expected an object with \"defaults\" and \"models\"");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "defaults" && it.key() != "models" && it.key()[0] != '_')
            Fail(file, "unknown top-level key \"" + it.key() + "\"");
    // Nothing in the defaults is checked on its own. They are read as part of each merged entry,
    // so a mistake there is reported under the name of a model that inherits it.
    eng::Json defaults = doc.contains("defaults") ? doc["defaults"] : eng::Json::object();
    if (!defaults.is_object()) Fail(file, "\"defaults\" must be an object");
    if (!doc.contains("models") || !doc["models"].is_array() || doc["models"].empty())
        Fail(file, "\"models\" must be a non-empty array");

    std::vector<Model> out;
    std::set<std::string> names;
    int index = 0;
    for (const eng::Json& entry : doc["models"]) {
        // Counts from 1 for the message, as an entry without a usable name can be pointed out only
        // by its place.
        ++index;
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string())
            Fail(file, "model " + std::to_string(index) + ": needs a \"name\"");
        Model m;
        m.name = entry["name"].get<std::string>();
        const std::string where = file + ": model \"" + m.name + "\"";
        if (!SafeFileName(m.name)) Fail(where, "the name must be letters, digits, '-', '_' or '.'");
        if (!names.insert(m.name).second) Fail(where, "listed twice");
        // The entry's own keys win over the defaults.
        eng::Json merged = defaults;
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            // Colours merge one by one, so an entry can change just its stripe.
            if (it.key() == "colors" && it.value().is_object() && merged.contains("colors") &&
                merged["colors"].is_object()) {
                for (auto c = it.value().begin(); c != it.value().end(); ++c)
                    merged["colors"][c.key()] = c.value();
            } else {
                // Other nested objects are replaced whole: an entry that gives its own "towTruck"
                // does not inherit the bed height from the defaults' one.
                merged[it.key()] = it.value();
            }
        }
        // The name has been taken already and ReadEntry does not ask for it, so leaving it in
        // would make CheckAllUsed report an unknown field.
        merged.erase("name");
        Entry e(merged, where);
        ReadEntry(e, m);
        e.CheckAllUsed();
        Check(m, where);
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<Model> ReadModels(const std::filesystem::path& file) {
    eng::Result<eng::Json> doc = eng::ReadContentJson(file);
    if (!doc) throw std::runtime_error(doc.error());
    return ParseModels(doc.value(), file.filename().string());
}

// ---------------------------------------------------------------- tuning

namespace {

// Rounds to the nearest multiple of `step`, halves away from zero: 3845 with step 50 gives 3850.
double RoundTo(double v, double step) {
    return std::round(v / step) * step;
}

// Loads on two supports at sa < sb from point weights (s, N); a weight outside the supports
// lifts the far one.
void TwoSupports(double sa, double sb, const std::vector<std::pair<double, double>>& weights, double& fa,
                 double& fb) {
    // Each weight is shared by the lever rule, and its two shares add up to the weight. For
    // supports at 2 and 8, 60 N at 10 gives fa = 60 * (8 - 10) / 6 = -20 and fb = 80. The supports
    // must not coincide.
    fa = fb = 0;
    for (auto [s, w] : weights) {
        fa += w * (sb - s) / (sb - sa);
        fb += w * (s - sa) / (sb - sa);
    }
}

}  // namespace

// Expects a model that passed Check. Loads are in newtons, and the wheel figures assume two wheels
// per axle, hence the halves and the factors of 2.0.
Tuning Tune(const Model& m) {
    Tuning t;
    const size_t nAxles = m.axles.size();
    t.wheelLoad.assign(nAxles, 0);
    const double g = kGravity;
    t.frontMass = m.mass - (m.articulated.present ? m.articulated.trailerMass : 0);

    const double sa = m.axles[0];
    const double sb = m.axles[m.FrontAxleCount() - 1];
    // The traction gear hangs under the rear half: the centre of mass sits a little behind the middle
    // of the body, and always between the axles.
    const double bodyMid = m.FrontBodyEnd() / 2;
    // std::clamp needs its lower bound not above the upper, which means axles at least 0.9 m
    // apart. Check's spacing rule gives that even for the smallest wheel radius, 2 * 0.3 + 0.3. A
    // 12 m rigid body aims for 6.3.
    t.comS = std::clamp(bodyMid + 0.3, sa + 0.5, sb - 0.4);

    std::vector<std::pair<double, double>> weights = {{t.comS, t.frontMass * g}};
    if (m.articulated.present) {
        // The rear section's centre is the middle of its box (the default of a body without a set
        // centre of mass); the joint carries what its one axle does not.
        const double start = m.TrailerBodyStart();
        t.trailerComS = (start + m.length) / 2;
        t.trailerComY = (m.clearance + m.height) / 2;
        const double sj = m.articulated.joint, st = m.axles[2];
        const double wt = m.articulated.trailerMass * g;
        // Moments about the joint. With the joint at 10, the centre at 13.675 and the axle at 14,
        // the axle carries 3.675 / 4, about 92 %, of the trailer's weight. An axle ahead of the
        // centre would carry more than the full weight.
        const double onAxle = wt * (t.trailerComS - sj) / (st - sj);
        t.wheelLoad[2] = onAxle / 2;
        // The rest acts on the front body as a point weight at the joint. As that lies behind the
        // middle axle, a downward load there adds to the middle axle and relieves the front one.
        // Where the trailer axle sits ahead of the centre this term is negative and pulls the
        // joint up.
        weights.push_back({sj, wt - onAxle});
    }
    double fa, fb;
    TwoSupports(sa, sb, weights, fa, fb);
    t.wheelLoad[0] = fa / 2;
    t.wheelLoad[m.FrontAxleCount() - 1] = fb / 2;

    // Springs sag by kStaticSag under the static load; damping a tenth of the stiffness, as on the
    // reference bus.
    const double restExtension = (1 - kTargetPosition) * kSuspensionDistance;
    for (size_t i = 0; i < nAxles; ++i) {
        double k = RoundTo(t.wheelLoad[i] / kStaticSag, 1000);
        t.spring.push_back(k);
        t.damper.push_back(RoundTo(k * 0.1, 100));
        // Uses the rounded stiffness, so the extension matches the spring that is stored. A wheel
        // load of 20000 N gives k = 167000, damping 16700 and a sag of 0.1198, leaving 0.27 -
        // 0.1198, about 0.150 m.
        t.staticExtension.push_back(restExtension - t.wheelLoad[i] / k);
    }

    // Motor: the start acceleration on the level, rolling resistance of every wheel included.
    const double driven = 2.0 * static_cast<double>(m.drive.size());
    // A torque from the table is taken as it stands, unrounded. Otherwise the driven wheels must
    // move the whole mass, trailer included: 11000 kg, 1.3 m/s², 0.5 m wheels and one driven axle
    // give 1.3981 * 11000 * 0.5 / 2 = 3845, stored as 3850.
    t.motorTorque =
        m.motorTorque > 0
            ? m.motorTorque
            : RoundTo((m.startAccel + kRollingResistance * g) * m.mass * m.wheelRadius / driven, 50);
    // Brakes of the root body's wheels.
    const double rootWheels = 2.0 * m.FrontAxleCount();
    // A rear section brakes its own share, at the same stage (see the Pricep component).
    t.brakeTorque = RoundTo(m.brakeDecel * t.frontMass * m.wheelRadius / rootWheels, 100);
    // The min keeps the service brake from exceeding the full one when the table sets it higher.
    t.serviceBrakeTorque =
        RoundTo(std::min(m.serviceBrakeDecel, m.brakeDecel) * t.frontMass * m.wheelRadius / rootWheels, 100);
    // Full lock from the turning circle: the outer front corner runs on it when the rear axle of the
    // front body turns about a centre level with it (the steered wheels all take the same angle).
    if (m.steer > 0) {
        t.steer = m.steer;
    } else {
        const double wheelbase = sb - sa, reach = sb, half = m.width / 2, ro = m.turningCircle / 2;
        const double rear = std::sqrt(std::max(0.0, ro * ro - reach * reach)) - half;
        // `rear` is the turn radius at the middle of the rear axle. With axles at 2.6 and 8.6, a
        // 2.5 m width and a 22 m circle it is sqrt(121 - 73.96) - 1.25 = 5.61, and atan(6 / 5.61)
        // gives 46.9 degrees. A circle too tight for the body would make the root imaginary or the
        // radius negative; the two max calls hold them at 0 and 0.5 m.
        t.steer = std::round(std::atan2(wheelbase, std::max(rear, 0.5)) * 180 / M_PI * 10) / 10;
    }
    return t;
}

}  // namespace vehiclegen
