/*
 * Turns the JSON description of a city into a checked City, in which node names have become
 * indices into one list. ParseCity reads nodes first, because streets, forks, routes, stops and
 * depots look them up, and expands the depot yards last, when the streets they hang on are known.
 * Objects are read through a Reader, which notes the keys asked for so that Done can refuse the
 * others. Faults found on the way are thrown as BuildError with the file and the place. LoadCity
 * reads the file for ParseCity and adds the tram lines when a trams.json lies beside it.
 */
#include "tools/mapbuilder/city.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/json_parse.h"

namespace mapbuilder {

namespace {

using Json = nlohmann::json;

// Reads one JSON object of the description: typed getters that fail with the place, and a check that
// no key was misspelt (keys starting with '_' are notes).
// Every loop of the builder runs over what the description spans (metres of street, cells of ground,
// trees of a park), so each number it gives is bounded here: a city fits in a square of
// 2 * kMaxCoordinate metres, and no length, time or count in it comes near kMaxNumber.
constexpr double kMaxCoordinate = 10000;
constexpr double kMaxNumber = 100000;
constexpr double kMaxGroundMargin = 1000;
constexpr int kMaxParkTrees = 10000;

// Keeps references to the city and to the JSON value, so it must not outlive either. Two Readers
// over the same object do not share seen_: the second has to ask again for keys the first has
// read, which is why the callers make bare calls such as Has("name").
class Reader {
public:
    Reader(const City& city, const Json& j, std::string where)
        : city_(city), j_(j), where_(std::move(where)) {
        // Checked once here, because the getters rely on looking up keys in an object.
        if (!j_.is_object()) Fail("expected an object");
    }

    [[noreturn]] void Fail(const std::string& what) const { throw BuildError(Place(where_) + what); }
    // Builds the start of a message, such as "city.json: streets[2]: ". The top level has an empty
    // place and shows only the file.
    std::string Place(const std::string& where) const {
        return city_.file + ": " + (where.empty() ? std::string() : where + ": ");
    }
    const std::string& where() const { return where_; }
    // Gives the place of a nested value: "at" inside "terrain.hills[0]" becomes
    // "terrain.hills[0].at".
    std::string At(const std::string& key) const { return where_.empty() ? key : where_ + "." + key; }

    // Marks the key as known even when it is absent, so asking for an optional key is enough for
    // Done to accept it.
    bool Has(const char* key) {
        seen_.insert(key);
        return j_.contains(key);
    }
    // For a missing key at() throws the JSON library's own exception, without the place in the
    // description. Callers make sure the key is there first, through Has or a non-empty Array.
    const Json& Get(const char* key) {
        seen_.insert(key);
        return j_.at(key);
    }
    double Number(const char* key, double def) {
        // The default is returned as it is; the range test applies only to values from the
        // description.
        if (!Has(key)) return def;
        const Json& v = j_.at(key);
        if (!v.is_number()) Fail(std::string("\"") + key + "\" must be a number");
        const double d = v.get<double>();
        // Written as a negated <= so that a NaN, for which every comparison is false, would be
        // refused as well.
        if (!(std::fabs(d) <= kMaxNumber))
            Fail(std::string("\"") + key + "\" must be between -100000 and 100000");
        return d;
    }
    // A whole number from lo to hi (checked before any conversion: a cast of a double out of range
    // is undefined).
    double WholeNumber(const char* key, double def, double lo, double hi) {
        if (!Has(key)) return def;
        const Json& v = j_.at(key);
        // The 0.5 only fills d when the value is not a number, where get<double> would throw; the
        // is_number test below refuses that case. The test is on the value and not on the JSON
        // type, so 4.0 passes as whole and 4.5 does not.
        const double d = v.is_number() ? v.get<double>() : 0.5;
        if (!v.is_number() || !(d >= lo && d <= hi) || d != std::floor(d))
            Fail(std::string("\"") + key + "\" is a whole number from " + Whole(lo) + " to " + Whole(hi));
        return d;
    }
    int Int(const char* key, int def) {
        // The bounds lie well inside the range of int, so the cast is always defined.
        return static_cast<int>(WholeNumber(key, def, -kMaxNumber, kMaxNumber));
    }
    bool Bool(const char* key, bool def) {
        if (!Has(key)) return def;
        const Json& v = j_.at(key);
        if (!v.is_boolean()) Fail(std::string("\"") + key + "\" must be true or false");
        return v.get<bool>();
    }
    std::string String(const char* key, const std::string& def) {
        if (!Has(key)) return def;
        const Json& v = j_.at(key);
        if (!v.is_string()) Fail(std::string("\"") + key + "\" must be a string");
        return v.get<std::string>();
    }
    // Asks only that the key is there: an empty string passes, and a caller that cannot use one
    // has to test for it, as the stops do.
    std::string RequiredString(const char* key) {
        if (!Has(key)) Fail(std::string("\"") + key + "\" is missing");
        return String(key, "");
    }
    const Json& Array(const char* key) {
        // Static, so that the returned reference stays valid after the call. A missing list thus
        // reads as an empty one and the callers' loops simply do not run.
        static const Json empty = Json::array();
        if (!Has(key)) return empty;
        const Json& v = j_.at(key);
        if (!v.is_array()) Fail(std::string("\"") + key + "\" must be an array");
        return v;
    }
    // To be called after the last key has been asked for: a key read only later would be reported
    // as unknown.
    void Done() const {
        for (auto it = j_.begin(); it != j_.end(); ++it) {
            const std::string& k = it.key();
            if (!k.empty() && k[0] == '_') continue;
            if (!seen_.count(k)) Fail("unknown key \"" + k + "\"");
        }
    }

private:
    // Goes through an integer because to_string of a double would print 4294967295.000000.
    static std::string Whole(double d) { return std::to_string(static_cast<long long>(d)); }

    const City& city_;
    const Json& j_;
    std::string where_;
    std::set<std::string> seen_;
};

// Also used for sizes, since they have the same [a, b] form. Negative values pass here, so a
// caller reading a size must check its range itself.
Vec2 Point(const City& city, const Json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
        throw BuildError(city.file + ": " + where + ": a point is [x, z] in metres");
    const double x = j[0].get<double>(), z = j[1].get<double>();
    if (!(std::fabs(x) <= kMaxCoordinate && std::fabs(z) <= kMaxCoordinate))
        throw BuildError(city.file + ": " + where + ": a point lies within 10000 m of the origin");
    return {x, z};
}

// Turns a name into an index into city.nodes. It works only once ReadNodes has filled nodeIndex.
int NodeRef(const City& city, const Json& j, const std::string& where) {
    if (!j.is_string()) throw BuildError(city.file + ": " + where + ": expected a node name");
    auto it = city.nodeIndex.find(j.get<std::string>());
    if (it == city.nodeIndex.end())
        throw BuildError(city.file + ": " + where + ": unknown node \"" + j.get<std::string>() + "\"");
    return it->second;
}

int NodeRefKey(const City& city, Reader& r, const char* key) {
    if (!r.Has(key)) r.Fail(std::string("\"") + key + "\" is missing");
    return NodeRef(city, r.Get(key), r.At(key));
}

// A vehicle object is named after its model, and its mileage is stored under "Probeg_" + that name,
// an element name of the store file: letters, digits, '_', '-' and '.' only.
bool NamesAVehicle(const std::string& model) {
    if (model.empty()) return false;
    // The cast matters: isalnum is undefined for a negative char, which is what a byte of a
    // non-ASCII letter is where char is signed.
    for (char ch : model)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != '-' && ch != '.')
            return false;
    return true;
}
std::string NotAVehicleName(const std::string& model) {
    return "model \"" + model +
           "\" cannot name a vehicle: its statistics key needs letters, digits, '_', '-' and '.' only";
}

std::string Index(const std::string& list, size_t i) {
    return list + "[" + std::to_string(i) + "]";
}

void ReadNodes(City& city, const Json& nodes) {
    if (!nodes.is_object()) throw BuildError(city.file + ": nodes: expected an object of name: [x, z]");
    // The JSON library keeps object keys sorted, so node indices follow the order of the names and
    // not the order in the file.
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        NodeDesc n;
        n.name = it.key();
        n.where = "nodes." + n.name;
        if (n.name.empty() || n.name.find('/') != std::string::npos)
            throw BuildError(city.file + ": " + n.where + ": a node name is not empty and has no '/'");
        // The short form [x, z] sets only the position; radius, setback and priority keep the
        // defaults of NodeDesc.
        if (it->is_array()) {
            n.at = Point(city, *it, n.where);
        } else {
            Reader r(city, *it, n.where);
            if (!r.Has("at")) r.Fail("\"at\" is missing");
            n.at = Point(city, r.Get("at"), r.At("at"));
            n.radius = r.Number("radius", n.radius);
            n.setback = r.Number("setback", n.setback);
            n.priority = r.String("priority", "");
            r.Done();
            if (n.radius < 10) r.Fail("a bend radius below 10 m is too tight for a trolleybus");
        }
        // The index is the size before the push, so these two lines must stay in this order.
        city.nodeIndex[n.name] = static_cast<int>(city.nodes.size());
        city.nodes.push_back(n);
    }
}

// Cuts each street's chain into one edge for each pair of neighbouring nodes. A chain of A, a bend
// object, B and C gives the edge A-B with the bend's points and a plain edge B-C, both with the
// street's lanes and wires.
void ReadStreets(City& city, const Json& streets) {
    for (size_t si = 0; si < streets.size(); ++si) {
        std::string where = Index("streets", si);
        Reader r(city, streets[si], where);
        std::string name = r.RequiredString("name");
        where += " \"" + name + "\"";
        Reader s(city, streets[si], where);
        // The first Reader served only to get the name into the place text. This one reads the
        // whole object, and has to mark the name as known for its own Done.
        s.Has("name");
        int lf = 1, lb = 1;
        if (s.Has("lanes")) {
            const Json& l = s.Get("lanes");
            // The order of the tests counts: the shape and the types are settled before get<int>
            // is called on the elements.
            if (!l.is_array() || l.size() != 2 || !l[0].is_number_integer() || !l[1].is_number_integer() ||
                l[0].get<int>() < 0 || l[1].get<int>() < 0 || l[0].get<int>() + l[1].get<int>() == 0 ||
                l[0].get<int>() > 4 || l[1].get<int>() > 4)
                s.Fail("\"lanes\" is [forward, backward], each 0 to 4, not both 0");
            lf = l[0].get<int>();
            lb = l[1].get<int>();
        }
        std::string wires = s.String("wires", "none");
        // An unknown word leaves both flags false and is refused by the next test.
        bool wf = wires == "both" || wires == "forward", wb = wires == "both" || wires == "backward";
        if (wires != "both" && wires != "forward" && wires != "backward" && wires != "none")
            s.Fail("\"wires\" is \"both\", \"forward\", \"backward\" or \"none\"");
        if ((wf && lf == 0) || (wb && lb == 0)) s.Fail("wires over a direction without lanes");
        int wiredLane = s.Int("wiredLane", 0);
        // One number serves both directions, so it must fit each wired one. With lanes [2, 1] and
        // wires "both", lane 1 exists forward but not backward and is refused.
        if (wiredLane < 0 || (wf && wiredLane >= lf) || (wb && wiredLane >= lb))
            s.Fail("\"wiredLane\" counts lanes from the kerb and must be one of the street's lanes");
        double radius = s.Number("radius", 40);
        const Json& chain = s.Array("nodes");
        s.Done();
        // Stands for "no node yet": the first node of the chain only sets prev and makes no edge.
        int prev = -1;
        std::vector<Vec2> via;
        double viaRadius = radius;
        for (size_t k = 0; k < chain.size(); ++k) {
            std::string at = where + ".nodes[" + std::to_string(k) + "]";
            if (chain[k].is_object()) {
                if (prev < 0) throw BuildError(city.file + ": " + at + ": a bend comes between two nodes");
                Reader b(city, chain[k], at);
                // Points are added to via and not replaced, so two bend objects in a row form one
                // longer bend. The radius of the last one then holds for the whole edge.
                for (size_t v = 0; v < b.Array("via").size(); ++v)
                    via.push_back(Point(city, b.Get("via")[v], at + ".via[" + std::to_string(v) + "]"));
                viaRadius = b.Number("radius", radius);
                b.Done();
                if (viaRadius < 10) b.Fail("a bend radius below 10 m is too tight for a trolleybus");
                continue;
            }
            int node = NodeRef(city, chain[k], at);
            if (prev >= 0) {
                if (node == prev)
                    throw BuildError(city.file + ": " + at + ": a street does not join a node to itself");
                EdgeDesc e;
                e.street = name;
                // The direction follows the chain as written, so lanesForward runs towards the
                // later node.
                e.from = prev;
                e.to = node;
                e.lanesForward = lf;
                e.lanesBackward = lb;
                e.wiredForward = wf;
                e.wiredBackward = wb;
                e.wiredLane = wiredLane;
                e.via = via;
                e.radius = viaRadius;
                e.where = at;
                // Looks through the edges of all streets so far, in both directions, so a pair of
                // nodes has at most one edge. That lets an edge be named by its two end nodes
                // alone.
                for (const EdgeDesc& o : city.edges)
                    if ((o.from == prev && o.to == node) || (o.from == node && o.to == prev))
                        throw BuildError(city.file + ": " + at + ": nodes \"" + city.NodeName(prev) +
                                         "\" and \"" + city.NodeName(node) + "\" are already joined by " +
                                         o.street);
                city.edges.push_back(e);
            }
            prev = node;
            // A bend belongs only to the edge just made, so the next pair starts straight and with
            // the street's own radius.
            via.clear();
            viaRadius = radius;
        }
        if (chain.size() < 2) s.Fail("a street needs at least two nodes");
    }
}

// Keeps the order and any repeats of the list as written.
std::vector<int> NodeList(const City& city, const Json& list, const std::string& where) {
    std::vector<int> out;
    if (!list.is_array()) throw BuildError(city.file + ": " + where + ": expected an array of node names");
    for (size_t i = 0; i < list.size(); ++i) out.push_back(NodeRef(city, list[i], Index(where, i)));
    return out;
}

// Checks only that the entries are strings; the names are not looked up here.
std::vector<std::string> StringList(const City& city, const Json& list, const std::string& where) {
    std::vector<std::string> out;
    if (!list.is_array()) throw BuildError(city.file + ": " + where + ": expected an array of names");
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string()) throw BuildError(city.file + ": " + Index(where, i) + ": expected a name");
        out.push_back(list[i].get<std::string>());
    }
    return out;
}

// A depot yard becomes part of the street graph: parallel one-way tracks behind the gate that merge
// into the gate street's outbound lane, and an inbound siding on the left that its inbound lane
// leads into.
void ExpandDepot(City& city, DepotDesc& d) {
    // A copy and not a reference: addNode below appends to city.nodes, which may move the
    // elements. The street is copied for the same reason, as edges are appended in the loop.
    const NodeDesc gate = city.nodes[static_cast<size_t>(d.gate)];
    int edge = -1;
    for (size_t i = 0; i < city.edges.size(); ++i)
        if (city.edges[i].from == d.gate || city.edges[i].to == d.gate) {
            // Yard edges added for an earlier depot count here as well, so two depots cannot share
            // one gate.
            if (edge >= 0)
                throw BuildError(city.file + ": " + d.where + ": the gate node must end exactly one street");
            edge = static_cast<int>(i);
        }
    if (edge < 0)
        throw BuildError(city.file + ": " + d.where + ": the gate node must end exactly one street");
    const EdgeDesc street = city.edges[static_cast<size_t>(edge)];
    if (!street.wiredForward || !street.wiredBackward || street.lanesForward != 1 ||
        street.lanesBackward != 1)
        throw BuildError(city.file + ": " + d.where + ": the gate street needs one wired lane each way");
    int exitNode = street.from == d.gate ? street.to : street.from;
    // The point where the street first goes after leaving the gate: its nearest bend point, or the
    // far node if it is straight. The via points run from "from" to "to", so the nearest is the
    // first or the last depending on which end is the gate.
    Vec2 next = street.via.empty() ? city.nodes[static_cast<size_t>(exitNode)].at
                                   : (street.from == d.gate ? street.via.front() : street.via.back());
    // Points out of the yard into the street, so everything in the yard lies at minus heading from
    // the gate.
    d.heading = (next - gate.at).Normalized();
    Vec2 left = d.heading.Left();
    // Appends a node and returns its index. A name already taken, by the description or by another
    // depot of the same name, is an error, as it would redirect the entry in nodeIndex.
    auto addNode = [&](const std::string& name, Vec2 at) {
        if (city.nodeIndex.count(name))
            throw BuildError(city.file + ": " + d.where + ": node " + name + " exists already");
        NodeDesc n;
        n.name = name;
        n.at = at;
        n.where = d.where;
        city.nodeIndex[name] = static_cast<int>(city.nodes.size());
        city.nodes.push_back(n);
        return static_cast<int>(city.nodes.size() - 1);
    };
    // One entry more than there are tracks: entry 0 is the inbound siding and entries 1 to tracks
    // are the parking tracks.
    d.startNodes.assign(static_cast<size_t>(d.tracks) + 1, -1);
    d.fronts.assign(static_cast<size_t>(d.tracks) + 1, {});
    for (int k = 0; k <= d.tracks; ++k) {
        // Spreads the lines evenly about the gate's axis, from left to right. With 4 tracks 5 m
        // apart the siding is at +10, track 2 at 0 and track 4 at -10.
        double lateral = (d.tracks / 2.0 - k) * d.spacing;
        // Each line starts "throat" metres behind the gate and is "length" metres long. With a
        // throat of 20 and a length of 30, front lies 20 m and back 50 m behind the gate.
        Vec2 front = gate.at - d.heading * d.throat + left * lateral;
        Vec2 back = gate.at - d.heading * (d.throat + d.length) + left * lateral;
        std::string name = k == 0 ? d.name + " inbound" : d.name + " track " + std::to_string(k);
        int start = addNode(name + " end", back);
        EdgeDesc e;
        e.street = name;
        // The siding runs from the gate to its end and the tracks run from their ends to the gate.
        // With one lane forward and none backward, this order alone sets the direction of travel.
        e.from = k == 0 ? d.gate : start;
        e.to = k == 0 ? start : d.gate;
        e.lanesForward = 1;
        e.lanesBackward = 0;
        e.wiredForward = true;
        // The bend at front lets the lines fan out between it and the gate and lie parallel behind
        // it.
        e.via = {front};
        e.radius = 40;
        e.yard = true;
        e.where = d.where;
        city.edges.push_back(e);
        // For the siding this is the node where it finishes; for the tracks it is where they
        // begin.
        d.startNodes[static_cast<size_t>(k)] = start;
        d.fronts[static_cast<size_t>(k)] = front;
        // Joins the new edge to the gate street: arriving vehicles go from the street into the
        // siding, and those on a track go out to the street.
        LinkDesc l;
        l.node = d.gate;
        l.from = k == 0 ? exitNode : start;
        l.to = k == 0 ? start : exitNode;
        l.where = d.where;
        city.links.push_back(l);
    }
    city.yardCrossings.push_back(d.gate);
}

void ParseTerrain(City& city, const Json& j) {
    Reader t(city, j, "terrain");
    const Json& hills = t.Array("hills");
    for (size_t i = 0; i < hills.size(); ++i) {
        Reader h(city, hills[i], "terrain.hills[" + std::to_string(i) + "]");
        HillDesc d;
        d.where = h.where();
        d.name = h.String("name", "hill " + std::to_string(i + 1));
        if (!h.Has("at")) h.Fail("\"at\" is missing");
        d.at = Point(city, h.Get("at"), h.At("at"));
        // The field's own initial value is passed as the default, here and in the other sections,
        // so a missing key leaves the struct as it was.
        d.radius = h.Number("radius", d.radius);
        d.height = h.Number("height", d.height);
        h.Done();
        // The radius is checked before the slope test divides by it. At 100 m a height of 6 gives
        // 6 * pi / 200 = 0.094 and passes, while 7 gives 0.110 and fails. The full height of 100 m
        // needs a radius of about 1571 m. A negative height makes a hollow and obeys the same
        // limits.
        if (!(d.radius >= 100 && d.radius <= 5000)) h.Fail("\"radius\" is 100 to 5000 m");
        if (!(std::fabs(d.height) <= 100)) h.Fail("\"height\" is -100 to 100 m");
        // Buses climb a tenth at most; a steeper slope is a fault of the description.
        if (std::fabs(d.height) * kPi / (2 * d.radius) > 0.1)
            h.Fail("the hill is steeper than 10 % (height * pi / (2 * radius) > 0.1)");
        city.terrain.hills.push_back(d);
    }
    const Json& rivers = t.Array("rivers");
    for (size_t i = 0; i < rivers.size(); ++i) {
        Reader r(city, rivers[i], "terrain.rivers[" + std::to_string(i) + "]");
        RiverDesc d;
        d.where = r.where();
        d.name = r.String("name", "river " + std::to_string(i + 1));
        const Json& pts = r.Array("points");
        for (size_t k = 0; k < pts.size(); ++k)
            d.points.push_back(Point(city, pts[k], r.At("points[" + std::to_string(k) + "]")));
        d.width = r.Number("width", d.width);
        d.depth = r.Number("depth", d.depth);
        r.Done();
        // Also catches a river without "points", since Array then returned an empty list.
        if (d.points.size() < 2) r.Fail("a river needs two or more \"points\"");
        if (!(d.width >= 5 && d.width <= 300)) r.Fail("\"width\" is 5 to 300 m");
        if (!(d.depth >= 1 && d.depth <= 30)) r.Fail("\"depth\" is 1 to 30 m");
        city.terrain.rivers.push_back(d);
    }
    t.Done();
}

}  // namespace

// The file name only labels the messages and the result; nothing is opened here, so a description
// can be parsed from memory.
City ParseCity(const std::string& text, const std::string& file) {
    City city;
    city.file = file;
    eng::Result<Json> parsed = eng::ParseJsonText<Json>(text, /*comments=*/true);
    if (!parsed) throw BuildError(file + ": not valid JSON: " + parsed.error());
    // Must live until the function ends, because the Readers and the arrays taken from them are
    // references into it.
    Json doc = std::move(parsed).value();
    Reader top(city, doc, "");
    city.map = top.RequiredString("map");
    // The limit is the largest 32-bit unsigned value. It is read with WholeNumber because Int
    // stops at 100000.
    city.seed = static_cast<unsigned>(top.WholeNumber("seed", 1, 0, 4294967295.0));
    city.season = top.String("season", city.season);
    if (city.season != "summer" && city.season != "autumn" && city.season != "winter")
        top.Fail("\"season\" is \"summer\", \"autumn\" or \"winter\"");
    city.laneWidth = top.Number("laneWidth", city.laneWidth);
    city.junctionMargin = top.Number("junctionMargin", city.junctionMargin);
    city.fallbackModel = top.String("fallbackModel", city.fallbackModel);
    // Runs whether or not the key was given, so the built-in default has to pass too.
    if (!NamesAVehicle(city.fallbackModel))
        top.Fail("\"fallbackModel\": " + NotAVehicleName(city.fallbackModel));
    if (city.laneWidth < 2.5 || city.laneWidth > 5) top.Fail("\"laneWidth\" is between 2.5 and 5 m");
    if (top.Has("wire")) {
        Reader w(city, top.Get("wire"), "wire");
        city.wireHeight = w.Number("height", city.wireHeight);
        city.wireGap = w.Number("gap", city.wireGap);
        w.Done();
        if (city.wireGap < 0.4 || city.wireGap > 1.0) w.Fail("\"gap\" between the two wires is 0.4 to 1 m");
    }
    if (!top.Has("nodes")) top.Fail("\"nodes\" is missing");
    ReadNodes(city, top.Get("nodes"));
    ReadStreets(city, top.Array("streets"));

    const Json& forks = top.Array("forks");
    for (size_t i = 0; i < forks.size(); ++i) {
        Reader r(city, forks[i], Index("forks", i));
        ForkDesc f;
        f.node = NodeRefKey(city, r, "node");
        f.where = r.where() + " at node \"" + city.NodeName(f.node) + "\"";
        Reader named(city, forks[i], f.where);
        named.Has("node");
        if (!named.Has("left") || !named.Has("right"))
            named.Fail("a fork needs both a \"left\" and a \"right\" branch");
        // Here and in the links only the names are resolved; whether a street joins these nodes is
        // not tested at this point.
        f.from = NodeRefKey(city, named, "from");
        f.left = NodeRefKey(city, named, "left");
        f.right = NodeRefKey(city, named, "right");
        named.Done();
        if (f.left == f.right) named.Fail("the \"left\" and \"right\" branches lead to the same node");
        city.forks.push_back(f);
    }
    const Json& links = top.Array("links");
    for (size_t i = 0; i < links.size(); ++i) {
        Reader r(city, links[i], Index("links", i));
        LinkDesc l;
        l.node = NodeRefKey(city, r, "node");
        l.from = NodeRefKey(city, r, "from");
        l.to = NodeRefKey(city, r, "to");
        l.where = r.where() + " at node \"" + city.NodeName(l.node) + "\"";
        r.Done();
        city.links.push_back(l);
    }
    city.crossings = NodeList(city, top.Array("crossings"), "crossings");

    const Json& routes = top.Array("routes");
    for (size_t i = 0; i < routes.size(); ++i) {
        Reader r(city, routes[i], Index("routes", i));
        RouteDesc route;
        route.name = r.RequiredString("name");
        route.where = r.where() + " \"" + route.name + "\"";
        Reader named(city, routes[i], route.where);
        named.Has("name");
        route.nodes = NodeList(city, named.Array("nodes"), route.where + ".nodes");
        named.Done();
        // A loop may be written closed or open: A, B, C, A becomes A, B, C. The size test keeps a
        // single node from being taken for its own closing node. The count below comes after this,
        // so A, B, A is left with two nodes and is refused.
        if (route.nodes.size() > 1 && route.nodes.front() == route.nodes.back()) route.nodes.pop_back();
        if (route.nodes.size() < 3) named.Fail("a route is a loop of at least three nodes");
        // Compared with the routes already stored, so the new one must be added only after this
        // loop.
        for (const RouteDesc& o : city.routes)
            if (o.name == route.name) named.Fail("another route has this name");
        city.routes.push_back(route);
    }
    const Json& lights = top.Array("lights");
    for (size_t i = 0; i < lights.size(); ++i) {
        Reader r(city, lights[i], Index("lights", i));
        LightDesc l;
        l.node = NodeRefKey(city, r, "node");
        l.where = r.where() + " at node \"" + city.NodeName(l.node) + "\"";
        l.xTime = r.Number("XTime", l.xTime);
        l.zTime = r.Number("ZTime", l.zTime);
        l.bufferTime = r.Number("bufferTime", l.bufferTime);
        l.notWorking = r.Bool("notWorking", false);
        l.xStreet = r.String("x", "");
        r.Done();
        city.lights.push_back(l);
    }
    const Json& batteries = top.Array("battery");
    for (size_t i = 0; i < batteries.size(); ++i) {
        Reader r(city, batteries[i], Index("battery", i));
        BatteryDesc b;
        b.name = r.RequiredString("name");
        b.where = r.where() + " \"" + b.name + "\"";
        b.nodes = NodeList(city, r.Array("nodes"), b.where + ".nodes");
        b.routes = StringList(city, r.Array("routes"), b.where + ".routes");
        r.Done();
        if (b.nodes.size() < 2)
            throw BuildError(city.file + ": " + b.where + ": a battery stretch has two or more nodes");
        city.batteries.push_back(b);
    }
    const Json& depots = top.Array("depots");
    for (size_t i = 0; i < depots.size(); ++i) {
        Reader r(city, depots[i], Index("depots", i));
        DepotDesc d;
        d.name = r.RequiredString("name");
        d.where = r.where() + " \"" + d.name + "\"";
        d.gate = NodeRefKey(city, r, "gate");
        d.tracks = r.Int("tracks", d.tracks);
        d.spacing = r.Number("spacing", d.spacing);
        d.length = r.Number("length", d.length);
        d.throat = r.Number("throat", d.throat);
        d.spawnTrack = r.Int("spawnTrack", d.spawnTrack);
        r.Done();
        if (d.tracks < 1 || d.tracks > 12) r.Fail("\"tracks\" is 1 to 12");
        if (d.spacing < 4.5) r.Fail("tracks closer than 4.5 m leave no room between vehicles");
        if (d.length < 30 || d.throat < 20)
            r.Fail("a yard needs \"length\" of 30 m and \"throat\" of 20 m at least");
        // Tracks count from 1 here because ExpandDepot uses number 0 for the inbound siding, where
        // no vehicle should be spawned.
        if (d.spawnTrack < 1 || d.spawnTrack > d.tracks) r.Fail("\"spawnTrack\" is one of the tracks");
        // Only stored for now. The yard is built at the end of ParseCity, so its nodes and edges
        // are not yet there for the sections read below.
        city.depots.push_back(d);
    }
    const Json& vehicles = top.Array("vehicles");
    for (size_t i = 0; i < vehicles.size(); ++i) {
        Reader r(city, vehicles[i], Index("vehicles", i));
        VehicleDesc v;
        v.where = r.where();
        v.model = r.RequiredString("model");
        v.route = r.String("route", "");
        // Assigned only when the key is present, so leaving "at" out stays distinct from writing
        // 0. The stops do the same.
        if (r.Has("at")) v.at = r.Number("at", 0);
        v.depot = r.String("depot", "");
        v.track = r.Int("track", v.track);
        v.slot = r.Int("slot", v.slot);
        v.control = r.Bool("control", false);
        v.broken = r.Bool("broken", false);
        v.train = r.String("train", "");
        r.Done();
        // True when both are empty and when both are given, so exactly one of the two remains.
        if (v.route.empty() == v.depot.empty())
            r.Fail("a vehicle is either on a \"route\" or in a \"depot\"");
        if (!NamesAVehicle(v.model)) r.Fail(NotAVehicleName(v.model));
        if (v.broken && v.depot.empty()) r.Fail("only a vehicle in a depot can stand \"broken\"");
        if (!v.train.empty() && v.route.empty()) r.Fail("a \"train\" runs on a route");
        if (!v.train.empty() && !NamesAVehicle(v.train)) r.Fail(NotAVehicleName(v.train));
        city.vehicles.push_back(v);
    }
    const Json& stops = top.Array("stops");
    for (size_t i = 0; i < stops.size(); ++i) {
        Reader r(city, stops[i], Index("stops", i));
        StopDesc st;
        st.name = r.RequiredString("name");
        st.where = r.where() + " \"" + st.name + "\"";
        Reader named(city, stops[i], st.where);
        named.Has("name");
        st.from = NodeRefKey(city, named, "from");
        st.to = NodeRefKey(city, named, "to");
        if (named.Has("at")) st.at = named.Number("at", 0);
        st.passengers = named.Int("passengers", 0);
        st.shelter = named.Bool("shelter", true);
        named.Done();
        if (st.name.empty()) named.Fail("a stop needs a name");
        // Leaving the key out gives 0, which means a number drawn from the seed. That is why 0
        // passes while 1 and 2 are refused.
        if (st.passengers != 0 && (st.passengers < 3 || st.passengers > 6))
            named.Fail("\"passengers\" is 3 to 6 (or left out for a number drawn from the seed)");
        city.stops.push_back(st);
    }
    if (top.Has("scenery")) {
        Reader s(city, top.Get("scenery"), "scenery");
        city.scenery.buildings = s.Number("buildings", city.scenery.buildings);
        city.scenery.trees = s.Number("trees", city.scenery.trees);
        city.scenery.parkTrees = s.Int("parkTrees", city.scenery.parkTrees);
        city.scenery.groundMargin = s.Number("groundMargin", city.scenery.groundMargin);
        s.Done();
        if (city.scenery.parkTrees < 0 || city.scenery.parkTrees > kMaxParkTrees)
            s.Fail("\"parkTrees\" is 0 to 10000");
        if (city.scenery.groundMargin < 0 || city.scenery.groundMargin > kMaxGroundMargin)
            s.Fail("\"groundMargin\" is 0 to 1000 m");
    }
    if (top.Has("terrain")) ParseTerrain(city, top.Get("terrain"));
    const Json& squares = top.Array("squares");
    for (size_t i = 0; i < squares.size(); ++i) {
        Reader q(city, squares[i], "squares[" + std::to_string(i) + "]");
        SquareDesc d;
        d.where = q.where();
        d.name = q.RequiredString("name");
        if (!q.Has("at")) q.Fail("\"at\" is missing");
        d.at = Point(city, q.Get("at"), q.At("at"));
        // Has to be read before the landmark, whose size is compared with that of the square.
        if (q.Has("size")) {
            Vec2 size = Point(city, q.Get("size"), q.At("size"));
            d.width = size.x;
            d.depth = size.z;
        }
        if (q.Has("landmark")) {
            Reader l(city, q.Get("landmark"), q.At("landmark"));
            // A landmark without a size is 20 by 20 m. The comparison with the square is strict,
            // so on a square 20 m wide this default is refused.
            Vec2 size{20, 20};
            if (l.Has("size")) size = Point(city, l.Get("size"), l.At("size"));
            d.landmarkWidth = size.x;
            d.landmarkDepth = size.z;
            d.landmarkHeight = l.Number("height", 20);
            l.Done();
            if (!(d.landmarkWidth >= 2 && d.landmarkDepth >= 2 && d.landmarkWidth < d.width &&
                  d.landmarkDepth < d.depth))
                l.Fail("the landmark is 2 m or more across and smaller than its square");
            if (!(d.landmarkHeight >= 3 && d.landmarkHeight <= 150)) l.Fail("\"height\" is 3 to 150 m");
        }
        q.Done();
        // Needed after Point, which lets through negative values and anything up to 10000.
        if (!(d.width >= 10 && d.depth >= 10 && d.width <= 2000 && d.depth <= 2000))
            q.Fail("\"size\" is 10 to 2000 m each way");
        city.squares.push_back(d);
    }
    if (top.Has("surfaceFriction")) {
        city.surfaceFriction = top.Number("surfaceFriction", 1);
        if (!(city.surfaceFriction >= 0.1 && city.surfaceFriction <= 1.5))
            top.Fail("\"surfaceFriction\" is 0.1 (ice) to 1.5");
    }
    // Every top-level section must have been asked for before this line; a new one read further
    // down would be reported as an unknown key.
    top.Done();
    // The ground, the scenery and every vehicle place are laid out along the streets: nodes alone
    // make no city (and no extent to cover).
    if (city.edges.empty()) top.Fail("\"streets\" is missing or empty: a city needs at least one street");
    // Runs last, so the check for streets above counts only those of the description, and routes
    // or stops cannot refer to yard nodes. The reference is needed because ExpandDepot also writes
    // the heading, the start nodes and the fronts into the depot.
    for (DepotDesc& d : city.depots) ExpandDepot(city, d);
    return city;
}

City LoadCity(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BuildError(path + ": cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    City city = ParseCity(ss.str(), path);
    const std::filesystem::path trams = std::filesystem::path(path).parent_path() / "trams.json";
    std::error_code ec;
    // The error_code form returns false instead of throwing, so a city without a trams.json simply
    // has no tram lines added.
    if (std::filesystem::is_regular_file(trams, ec)) {
        std::ifstream t(trams, std::ios::binary);
        std::stringstream ts;
        ts << t.rdbuf();
        // The file is known to exist here, so one that cannot be opened is an error and is not
        // treated as a city without trams.
        if (!t) throw BuildError(trams.string() + ": cannot be read");
        city.trams = ParseTramLines(ts.str(), trams.string());
    }
    return city;
}

}  // namespace mapbuilder
