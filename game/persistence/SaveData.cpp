/*
 * Turns a SaveData into XML bytes and back, and judges the names a player may give a save.
 * WriteSaveFile and ReadSaveFile mirror each other element by element, so a new field needs a line
 * in both. Reading treats an absent element as a default, but a malformed number or boolean in an
 * element that is read fails the whole file. Nothing here opens a file; callers pass and receive
 * bytes. CheckSaveName works separately and gives a fault that SaveNameFaultKey turns into a text
 * key.
 */
#include "game/persistence/SaveData.h"

#include <array>
#include <cctype>

#include "engine/io/number_text.h"
#include "engine/io/text_encoding.h"
#include "engine/io/xml.h"
#include "game/localization/Keys.h"

namespace game {
namespace {

using eng::io::Result;
using eng::io::XmlElement;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kXsi = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema";

// An element holding only text; without text it is an empty element ("<repaint />").
void Leaf(eng::io::XmlWriter& w, std::string_view name, const std::string& text) {
    w.StartElement(name);
    if (!text.empty()) w.Text(text);
    w.EndElement();
}

// Reads the element's number into `out` when the element is there; false when it is there but holds
// no number of that kind.
bool ReadFloat(const XmlElement& parent, std::string_view name, float& out) {
    const XmlElement* e = parent.Child(name);
    if (!e) return true;
    std::optional<float> v = eng::io::ParseFloatExact(e->text);
    if (!v) return false;
    out = *v;
    return true;
}

bool ReadInt(const XmlElement& parent, std::string_view name, std::int32_t& out) {
    const XmlElement* e = parent.Child(name);
    if (!e) return true;
    std::optional<std::int32_t> v = eng::io::ParseInt(e->text);
    if (!v) return false;
    out = *v;
    return true;
}

// These texts are part of the file format: ReadCoupling compares them exactly, so changing one
// uncouples vehicles in saves already written.
constexpr std::string_view kTowKind = "Tow";
constexpr std::string_view kTrainKind = "Train";

void WriteVector(eng::io::XmlWriter& w, std::string_view name, eng::Vector3 v) {
    w.StartElement(name);
    Leaf(w, "x", eng::io::FormatFloatExact(v.x));
    Leaf(w, "y", eng::io::FormatFloatExact(v.y));
    Leaf(w, "z", eng::io::FormatFloatExact(v.z));
    w.EndElement();
}

// A vector element with all three parts; `found` tells whether it was there.
bool ReadVector(const XmlElement& parent, std::string_view name, eng::Vector3& out, bool& found) {
    const XmlElement* e = parent.Child(name);
    // An element with only x and y sets found to false but still succeeds, with z left as the
    // caller had it.
    found = e && e->Child("x") && e->Child("y") && e->Child("z");
    if (!e) return true;
    return ReadFloat(*e, "x", out.x) && ReadFloat(*e, "y", out.y) && ReadFloat(*e, "z", out.z);
}

// The points are written only for a train, and ReadCoupling drops an incomplete train, so all
// three have to go out together.
void WriteCoupling(eng::io::XmlWriter& w, const Coupling& c) {
    w.StartElement("coupledTo");
    Leaf(w, "kind", std::string(c.kind == Coupling::Kind::Train ? kTrainKind : kTowKind));
    Leaf(w, "leader", eng::io::FormatInt(c.leader));
    if (c.kind == Coupling::Kind::Train) {
        WriteVector(w, "anchor", c.anchor);
        WriteVector(w, "connectedAnchor", c.connectedAnchor);
        WriteVector(w, "steerPoint", c.steerPoint);
    }
    w.EndElement();
}

// The coupling of a record; false when a number in it is no number. A kind this game does not
// know, a missing leader or a train without its points leave `out` empty.
bool ReadCoupling(const XmlElement& e, std::optional<Coupling>& out) {
    const XmlElement* c = e.Child("coupledTo");
    if (!c) return true;
    Coupling k;
    const XmlElement* kind = c->Child("kind");
    if (!c->Child("leader")) return true;  // nothing to couple to
    if (!ReadInt(*c, "leader", k.leader)) return false;
    bool a = false, b = false, s = false;
    // The points are read whatever the kind, so a malformed number in one fails the save even for
    // a tow.
    if (!ReadVector(*c, "anchor", k.anchor, a) || !ReadVector(*c, "connectedAnchor", k.connectedAnchor, b) ||
        !ReadVector(*c, "steerPoint", k.steerPoint, s))
        return false;
    if (kind && kind->text == kTowKind) {
        k.kind = Coupling::Kind::Tow;
        k.anchor = k.connectedAnchor = k.steerPoint = {};
    } else if (kind && kind->text == kTrainKind && a && b && s) {
        k.kind = Coupling::Kind::Train;
    } else {
        // An unknown kind, or a train with anchor and connectedAnchor but no steerPoint, loads as
        // an uncoupled vehicle rather than failing the save.
        return true;
    }
    out = k;
    return true;
}

// A boolean element ("true" or "false", as XML Schema writes them, or "1" and "0"); false when it is
// there but holds neither.
bool ReadBool(const XmlElement& parent, std::string_view name, std::optional<bool>& out) {
    const XmlElement* e = parent.Child(name);
    if (!e) return true;
    // Surrounding white space is dropped, but case counts: " true " is accepted and "True" fails.
    std::string_view t = e->text;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    if (t == "true" || t == "1") {
        out = true;
    } else if (t == "false" || t == "0") {
        out = false;
    } else {
        return false;
    }
    return true;
}

// Fills one vehicle and stops at the first bad value. index counts from 0 while messages count
// from 1, so index 2 is reported as vehicle 3.
Result<ObjectData> ReadObject(const XmlElement& e, std::size_t index) {
    ObjectData o;
    auto bad = [&](std::string_view what) {
        return Result<ObjectData>::Fail("vehicle " + std::to_string(index + 1) + ": " + std::string(what) +
                                        " is not a number");
    };
    if (const XmlElement* n = e.Child("name")) o.name = n->text;
    if (const XmlElement* p = e.Child("position")) {
        if (!ReadFloat(*p, "x", o.position.x)) return bad("position x");
        if (!ReadFloat(*p, "y", o.position.y)) return bad("position y");
        if (!ReadFloat(*p, "z", o.position.z)) return bad("position z");
    }
    // Both branches replace the rotation ObjectData starts with by zeros, so an element holding
    // only w = 1 reads as 0, 0, 0, 1.
    if (const XmlElement* r = e.Child("rotation")) {
        // A missing part reads as 0, as every missing element does.
        o.rotation = {0, 0, 0, 0};
        if (!ReadFloat(*r, "x", o.rotation.x)) return bad("rotation x");
        if (!ReadFloat(*r, "y", o.rotation.y)) return bad("rotation y");
        if (!ReadFloat(*r, "z", o.rotation.z)) return bad("rotation z");
        if (!ReadFloat(*r, "w", o.rotation.w)) return bad("rotation w");
    } else {
        o.rotation = {0, 0, 0, 0};
    }
    if (const XmlElement* p = e.Child("pathToPathObject")) o.pathToPathObject = p->text;
    if (!ReadInt(e, "currentWaypoint", o.currentWaypoint)) return bad("currentWaypoint");
    if (const XmlElement* r = e.Child("repaint")) o.repaint = r->text;
    if (!ReadCoupling(e, o.coupledTo)) return bad("its coupling's leader or a point of it");
    if (!ReadBool(e, "AI", o.AI))
        return Result<ObjectData>::Fail("vehicle " + std::to_string(index + 1) +
                                        ": AI is neither true nor false");
    // The optional takes the absent case, which means false here because the writer leaves the
    // element out unless it is true. AI stays optional and keeps all three states.
    std::optional<bool> controlled;
    if (!ReadBool(e, "underControl", controlled))
        return Result<ObjectData>::Fail("vehicle " + std::to_string(index + 1) +
                                        ": underControl is neither true nor false");
    o.underControl = controlled.value_or(false);
    return Result<ObjectData>::Ok(std::move(o));
}

// The cast to unsigned char is required: tolower is undefined for negative values, which bytes
// above 0x7F have where char is signed.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Compares only the part before the first dot, without its trailing spaces: "con .old.xml" gives
// "con" and is reserved.
bool IsReservedDeviceName(std::string_view name) {
    // A device name stays reserved with any ending ("CON.xml" is the console on those systems).
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    for (std::string_view r : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (EqualsIgnoreAsciiCase(stem, r)) return true;
    if (stem.size() == 4 && (EqualsIgnoreAsciiCase(stem.substr(0, 3), "COM") ||
                             EqualsIgnoreAsciiCase(stem.substr(0, 3), "LPT"))) {
        // Exactly one digit has to follow, so LPT1 is reserved while COM10, with five characters,
        // is not.
        return stem[3] >= '0' && stem[3] <= '9';
    }
    return false;
}

bool IsAllowedCharacter(char32_t c) {
    if (c < 0x80) {
        if (std::isalnum(static_cast<int>(c))) return true;
        return std::string_view(" -_.()+,!#&'@=[]{}~^$%;").find(static_cast<char>(c)) !=
               std::string_view::npos;
    }
    if (c < 0xA0) return false;                    // C1 control characters
    if (c == 0xAD) return false;                   // soft hyphen: invisible
    if (c >= 0x200B && c <= 0x200F) return false;  // zero-width characters and direction marks
    if (c >= 0x2028 && c <= 0x202E) return false;  // line separators and direction overrides
    if (c >= 0x2060 && c <= 0x206F) return false;  // invisible operators and direction isolates
    if (c == 0xFEFF || c == 0xFFFE || c == 0xFFFF) return false;
    if (c >= 0xE000 && c <= 0xF8FF) return false;  // private use
    if (c >= 0xFFF0 && c <= 0xFFFD) return false;  // specials
    return true;
}

}  // namespace

// Element order is fixed by the order of the calls, and each StartElement needs its EndElement.
// Nothing is checked along the way; the result of Finish decides for the whole document.
Result<std::string> WriteSaveFile(const SaveData& save) {
    eng::io::XmlWriter w({"utf-8", "\n", "  "});
    w.StartElement("SaveData");
    w.Attribute("xmlns:xsi", kXsi);
    w.Attribute("xmlns:xsd", kXsd);
    Leaf(w, "FileVersion", eng::io::FormatInt(save.FileVersion));
    w.StartElement("objects");
    for (const ObjectData& o : save.objects) {
        w.StartElement("ObjectData");
        Leaf(w, "name", o.name);
        w.StartElement("position");
        Leaf(w, "x", eng::io::FormatFloatExact(o.position.x));
        Leaf(w, "y", eng::io::FormatFloatExact(o.position.y));
        Leaf(w, "z", eng::io::FormatFloatExact(o.position.z));
        w.EndElement();
        w.StartElement("rotation");
        Leaf(w, "x", eng::io::FormatFloatExact(o.rotation.x));
        Leaf(w, "y", eng::io::FormatFloatExact(o.rotation.y));
        Leaf(w, "z", eng::io::FormatFloatExact(o.rotation.z));
        Leaf(w, "w", eng::io::FormatFloatExact(o.rotation.w));
        w.EndElement();
        // Optional fields are left out when unset, so that reading finds them unset again.
        if (o.pathToPathObject) Leaf(w, "pathToPathObject", *o.pathToPathObject);
        Leaf(w, "currentWaypoint", eng::io::FormatInt(o.currentWaypoint));
        Leaf(w, "repaint", o.repaint);
        if (o.coupledTo) WriteCoupling(w, *o.coupledTo);
        if (o.AI) Leaf(w, "AI", *o.AI ? "true" : "false");
        if (o.underControl) Leaf(w, "underControl", "true");
        w.EndElement();
    }
    w.EndElement();
    w.EndElement();
    Result<std::string> text = w.Finish();
    if (!text) return text;
    return Result<std::string>::Ok(std::string(kBom) + text.value());
}

Result<SaveData> ReadSaveFile(std::string_view bytes) {
    using R = Result<SaveData>;
    // Checked before decoding, so an oversized file costs no parsing; exactly kMaxSaveBytes is
    // still accepted.
    if (bytes.size() > kMaxSaveBytes)
        return R::Fail("the file is larger than " + std::to_string(kMaxSaveBytes) + " bytes");
    Result<std::string> text = eng::io::DecodeXmlBytes(bytes);
    if (!text) return R::Fail(text.error());
    Result<XmlElement> tree = eng::io::ReadXmlTree(text.value(), kMaxSaveBytes);
    if (!tree) return R::Fail(tree.error());
    const XmlElement& root = tree.value();
    if (root.name != "SaveData")
        return R::Fail("the root element is \"" + root.name + "\", not \"SaveData\"");
    SaveData save;
    if (!ReadInt(root, "FileVersion", save.FileVersion)) return R::Fail("FileVersion is not a number");
    if (const XmlElement* objects = root.Child("objects")) {
        for (const XmlElement& e : objects->children) {
            // Foreign elements are skipped and do not count: the number in a message is the place
            // among ObjectData elements.
            if (e.name != "ObjectData") continue;
            Result<ObjectData> o = ReadObject(e, save.objects.size());
            if (!o) return R::Fail(o.error());
            save.objects.push_back(std::move(o).value());
        }
    }
    return R::Ok(std::move(save));
}

// Returns the first fault met, scanning from the left and then looking at the whole name. "CON."
// therefore gives BadEdge, not Reserved, and a bad character within the limit wins over excess
// length.
SaveNameFault CheckSaveName(std::string_view name) {
    if (name.empty()) return SaveNameFault::Empty;
    std::size_t pos = 0, count = 0;
    char32_t c = 0;
    while (pos < name.size()) {
        if (!eng::io::NextCodePoint(name, pos, c)) return SaveNameFault::BadCharacter;
        // Counts code points, not bytes, so an accented letter written as one code point counts
        // once though UTF-8 takes two bytes or more.
        if (++count > kMaxSaveNameChars) return SaveNameFault::TooLong;
        if (!IsAllowedCharacter(c)) return SaveNameFault::BadCharacter;
    }
    // Testing single bytes is enough, since in UTF-8 a byte equal to a space or a dot is never
    // part of a longer character. The name is known not to be empty here.
    const char first = name.front(), last = name.back();
    if (first == ' ' || first == '.' || last == ' ' || last == '.') return SaveNameFault::BadEdge;
    if (IsReservedDeviceName(name)) return SaveNameFault::Reserved;
    return SaveNameFault::None;
}

// The switch has no default, so compilers can warn when a new fault lacks a case; the last return
// serves values outside the enum.
std::string_view SaveNameFaultKey(SaveNameFault fault) {
    switch (fault) {
        case SaveNameFault::None:
            return {};
        case SaveNameFault::Empty:
            return keys::kSaveNameEmpty;
        case SaveNameFault::TooLong:
            return keys::kSaveNameTooLong;
        case SaveNameFault::BadCharacter:
            return keys::kSaveNameCharacters;
        case SaveNameFault::BadEdge:
            return keys::kSaveNameEdge;
        case SaveNameFault::Reserved:
            return keys::kSaveNameReserved;
    }
    return {};
}

}  // namespace game
