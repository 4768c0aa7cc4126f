/*
 * Converts field values between JSON and engine types, for the templates in the header. On the
 * read side each function checks the JSON's type and range, then stores the value or throws a
 * FieldError through ReadContext::Fail, whose path comes from the Field guards alive at that
 * moment. References are resolved through the context's resolver and, for components, a
 * "Type[index]" spec that ComponentSpecOf writes and FindComponentBySpec parses. On the write side
 * a WriteContext turns references into object names or into ids registered beforehand with AddId.
 */
#include "engine/scene/field_io.h"

#include <cxxabi.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/world.h"
#include "engine/scene/registry.h"

namespace eng {
namespace {

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// A registered type goes by its registry name. Others are demangled and cut after the last "::",
// so eng::Door is shown as Door.
std::string TypeLabel(const std::type_info& t) {
    if (const auto* e = ComponentRegistry::Find(std::type_index(t))) return e->name;
    int status = 0;
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    // Copied into a string before the buffer is freed; if demangling fails, the raw type name is
    // used instead.
    std::string out = (status == 0 && d) ? d : t.name();
    std::free(d);
    auto pos = out.rfind("::");
    return pos == std::string::npos ? out : out.substr(pos + 2);
}

// Reads `n` floats given as an array of exactly `n` (or `minCount`..n) numbers, or as an object
// whose keys are some of `names` (the missing ones keep their value).
void ReadFloats(const Json& j, float* const* dst, const char* const* names, size_t n, size_t minCount,
                ReadContext& ctx) {
    if (j.is_array()) {
        // The size is checked before the loop because i also indexes dst, which holds just n
        // pointers.
        if (j.size() < minCount || j.size() > n) {
            std::string want =
                minCount == n ? std::to_string(n) : std::to_string(minCount) + " or " + std::to_string(n);
            ctx.Fail("expected an array of " + want + " numbers, got " + std::to_string(j.size()));
        }
        for (size_t i = 0; i < j.size(); ++i) {
            ReadContext::Field f(ctx, "[" + std::to_string(i) + "]");
            // Each number is stored as soon as it is read, so a bad third element leaves the first
            // two already changed.
            ReadFloat(j[i], *dst[i], ctx);
        }
        return;
    }
    if (j.is_object()) {
        std::vector<std::string_view> known(names, names + n);
        // Runs before anything is stored, so a misspelt key fails with the target untouched.
        CheckKnownKeys(j, known, ctx);
        for (size_t i = 0; i < n; ++i) {
            auto it = j.find(names[i]);
            if (it == j.end()) continue;
            ReadContext::Field f(ctx, names[i]);
            ReadFloat(*it, *dst[i], ctx);
        }
        return;
    }
    std::string keys;
    for (size_t i = 0; i < n; ++i) keys += (i ? "," : "") + std::string(names[i]);
    ctx.Fail("expected an array of " + std::to_string(n) + " numbers or an object {" + keys + "}, got " +
             JsonTypeName(j));
}

}  // namespace

// ---------------------------------------------------------------- ReadContext

void ReadContext::Fail(const std::string& message) const {
    throw FieldError(fieldPath(), message);
}

// Joins the parts with dots, except before an index: "doors", "[2]", "speed" gives
// "doors[2].speed".
std::string ReadContext::fieldPath() const {
    std::string out;
    for (const std::string& p : path_) {
        if (!out.empty() && !p.empty() && p[0] != '[') out += '.';
        out += p;
    }
    return out;
}

// Shared by the three reference readers. Gives nullptr for JSON null and otherwise fails unless
// the resolver finds the object. componentSpec is written only when the "component" key is
// present, so the caller should pass it in empty.
SceneObject* ReadContext::ResolveRefObject(const Json& j, bool allowComponentKey,
                                           std::string* componentSpec) {
    // Comes before the resolver check, so a null reference can be read even by a context that has
    // no resolver.
    if (j.is_null()) return nullptr;
    const char* form = allowComponentKey ? "a reference {\"ref\": id, \"component\": type} or null"
                                         : "a reference {\"ref\": id} or null";
    if (!j.is_object()) Fail(std::string("expected ") + form + ", got " + JsonTypeName(j));
    if (allowComponentKey)
        CheckKnownKeys(j, {"ref", "component"}, *this);
    else
        CheckKnownKeys(j, {"ref"}, *this);
    auto it = j.find("ref");
    if (it == j.end() || !it->is_string()) Fail(std::string("expected ") + form);
    if (componentSpec) {
        auto c = j.find("component");
        if (c != j.end()) {
            if (!c->is_string()) {
                Field f(*this, "component");
                Fail("expected a component type name, got " + JsonTypeName(*c));
            }
            *componentSpec = c->get<std::string>();
        }
    }
    if (!refs_) Fail("references cannot be resolved here");
    Result<SceneObject*> o = refs_->FindObject(it->get<std::string>());
    if (!o) {
        // Extends the path to "<field>.ref" so the resolver's error points at the id and not at
        // the whole reference.
        Field f(*this, "ref");
        Fail(o.error());
    }
    return o.value();
}

SceneObject* ReadContext::ReadObjectRef(const Json& j) {
    return ResolveRefObject(j, false, nullptr);
}

Transform* ReadContext::ReadTransformRef(const Json& j) {
    SceneObject* o = ResolveRefObject(j, false, nullptr);
    return o ? &o->transform() : nullptr;
}

// Without a spec, takes the first component that passes isA, which may be of a derived type. With
// a spec, the component is picked by its exact registered type and must then pass isA as well.
Component* ReadContext::ReadComponentRef(const Json& j, bool (*isA)(const Component*),
                                         const std::type_info& wanted) {
    std::string spec;
    SceneObject* o = ResolveRefObject(j, true, &spec);
    if (!o) return nullptr;
    if (spec.empty()) {
        for (auto& c : o->components())
            if (isA(c.get())) return c.get();
        Fail("object " + Quote(o->name()) + " has no " + TypeLabel(wanted) + " component");
    }
    Result<Component*> found = FindComponentBySpec(*o, spec);
    if (!found) {
        Field f(*this, "component");
        Fail(found.error());
    }
    Component* c = found.value();
    if (!isA(c)) Fail("component " + spec + " is not a " + TypeLabel(wanted));
    return c;
}

// Splits "Door[1]" into type "Door" and index 1, then returns the second component whose exact
// type is Door. A plain "Door" means index 0.
Result<Component*> FindComponentBySpec(const SceneObject& o, std::string_view spec) {
    using R = Result<Component*>;
    std::string_view type = spec;
    size_t index = 0;
    if (auto lb = spec.find('['); lb != std::string_view::npos) {
        type = spec.substr(0, lb);
        std::string_view num = spec.substr(lb + 1);
        // What follows "[" must be at least one character and a closing "]", so "Door[" and
        // "Door[]" are both refused.
        bool ok = !num.empty() && num.back() == ']' && num.size() > 1;
        size_t n = 0;
        if (ok) {
            for (char ch : num.substr(0, num.size() - 1)) {
                // The limit is tested before each multiplication, so n never exceeds 1000009 and a
                // long row of digits cannot overflow it. Signs and spaces fail as non-digits.
                if (ch < '0' || ch > '9' || n > 100000) {
                    ok = false;
                    break;
                }
                n = n * 10 + static_cast<size_t>(ch - '0');
            }
        }
        if (!ok) return R::Fail("bad component name " + Quote(spec) + " (expected Type or Type[index])");
        index = n;
    }
    const ComponentRegistry::Entry* e = ComponentRegistry::Find(type);
    if (!e) return R::Fail("unknown component type " + Quote(type));
    size_t seen = 0;
    for (auto& c : o.components()) {
        const Component& each = *c;
        // Compares the dynamic type exactly, so components of derived classes are not counted.
        // ComponentSpecOf must count in the same way, or saved indices would select other
        // components.
        if (std::type_index(typeid(each)) != e->type) continue;
        if (seen++ == index) return c.get();
    }
    return R::Fail("object " + Quote(o.name()) + " has no component " + std::string(spec));
}

// Inverse of FindComponentBySpec: counts the components of the same exact type that stand before
// this one. The first is "Door", the third "Door[2]". The index depends on component order, so
// reordering them changes what a stored spec means.
std::string ComponentSpecOf(const Component& c) {
    const ComponentRegistry::Entry* e = ComponentRegistry::FindFor(c);
    if (!e) return {};
    size_t index = 0;
    for (auto& other : c.gameObject().components()) {
        if (other.get() == &c) break;
        const Component& each = *other;
        if (std::type_index(typeid(each)) == e->type) ++index;
    }
    return index == 0 ? e->name : e->name + "[" + std::to_string(index) + "]";
}

// ---------------------------------------------------------------- scalar readers

std::string JsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "an unsupported value";
    }
}

void ReadBool(const Json& j, bool& v, ReadContext& ctx) {
    if (!j.is_boolean()) ctx.Fail("expected true or false, got " + JsonTypeName(j));
    v = j.get<bool>();
}

// Accepts the JSON library's unsigned, signed and float number kinds, brings each to long long,
// then applies the range lo..hi. With 0..255, both 300 and -1 are refused.
long long ReadInteger(const Json& j, long long lo, long long hi, ReadContext& ctx) {
    long long v = 0;
    if (j.is_number_unsigned()) {
        auto u = j.get<unsigned long long>();
        // Compared as unsigned before the cast, since a value past the long long range would turn
        // negative when converted.
        if (u > static_cast<unsigned long long>(hi))
            ctx.Fail(std::to_string(u) + " is out of range " + std::to_string(lo) + ".." +
                     std::to_string(hi));
        v = static_cast<long long>(u);
    } else if (j.is_number_integer()) {
        v = j.get<long long>();
    } else if (j.is_number_float()) {
        // Tools that write every number as a float (3.0) are still read.
        double d = j.get<double>();
        // The bounds lie just inside the long long range (about 9.22e18), because converting a
        // double outside it is undefined. 3.5 fails the floor test.
        if (!std::isfinite(d) || std::floor(d) != d || d < -9.2e18 || d > 9.2e18)
            ctx.Fail("expected an integer, got " + j.dump());
        v = static_cast<long long>(d);
    } else {
        ctx.Fail("expected an integer, got " + JsonTypeName(j));
    }
    if (v < lo || v > hi)
        ctx.Fail(std::to_string(v) + " is out of range " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

double ReadNumber(const Json& j, ReadContext& ctx) {
    if (!j.is_number()) ctx.Fail("expected a number, got " + JsonTypeName(j));
    return j.get<double>();
}

void ReadFloat(const Json& j, float& v, ReadContext& ctx) {
    double d = ReadNumber(j, ctx);
    // Written as a negated <= so that NaN fails too. The test comes before the cast because
    // narrowing a double beyond the float range, such as 1e39, is undefined.
    if (!(std::fabs(d) <= FLT_MAX)) ctx.Fail(j.dump() + " is too large for a float");
    v = static_cast<float>(d);
}

void ReadString(const Json& j, std::string& v, ReadContext& ctx) {
    if (!j.is_string()) ctx.Fail("expected a string, got " + JsonTypeName(j));
    v = j.get<std::string>();
}

// Returns the position of the name in the list, which the caller casts to the enum, so names must
// be listed in value order starting at 0: with {"Off", "On"}, "On" gives 1. The caller must have
// checked that j is a string, as get_ref throws the library's own exception otherwise.
long long ReadEnumByName(const Json& j, std::span<const char* const> names, ReadContext& ctx) {
    const std::string& s = j.get_ref<const std::string&>();
    for (size_t i = 0; i < names.size(); ++i)
        if (s == names[i]) return static_cast<long long>(i);
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + std::string(names[i]);
    ctx.Fail("unknown value " + Quote(s) + " (one of: " + list + ")");
}

// Stops at the first key that is not accepted. ReadRecord calls this after the fields are read,
// because only then is the list of known names complete; the record may therefore be partly
// updated when it fails.
void CheckKnownKeys(const Json& j, const std::vector<std::string_view>& known, ReadContext& ctx,
                    std::initializer_list<std::string_view> reserved) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        if (!key.empty() && key[0] == '_') continue;
        bool ok = false;
        for (std::string_view k : known)
            if (k == key) ok = true;
        for (std::string_view k : reserved)
            if (k == key) ok = true;
        if (ok) continue;
        std::string list;
        for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
        ctx.Fail("unknown field " + Quote(key) +
                 (list.empty() ? " (this type has no fields)" : " (fields: " + list + ")"));
    }
}

// ---------------------------------------------------------------- maths readers

void ReadMath(const Json& j, Vector2& v, ReadContext& ctx) {
    static const char* const names[] = {"x", "y"};
    // Names and pointers are matched by position, here and in the overloads below, so both lists
    // must keep the same order.
    float* dst[] = {&v.x, &v.y};
    ReadFloats(j, dst, names, 2, 2, ctx);
}

void ReadMath(const Json& j, Vector3& v, ReadContext& ctx) {
    static const char* const names[] = {"x", "y", "z"};
    float* dst[] = {&v.x, &v.y, &v.z};
    ReadFloats(j, dst, names, 3, 3, ctx);
}

void ReadMath(const Json& j, Vector4& v, ReadContext& ctx) {
    static const char* const names[] = {"x", "y", "z", "w"};
    float* dst[] = {&v.x, &v.y, &v.z, &v.w};
    ReadFloats(j, dst, names, 4, 4, ctx);
}

// Takes either the four raw components or {"euler": [x,y,z]}. The two forms cannot be mixed, since
// "euler" must be the only key apart from "_" comments.
void ReadMath(const Json& j, Quaternion& v, ReadContext& ctx) {
    if (j.is_object() && j.contains("euler")) {
        CheckKnownKeys(j, {"euler"}, ctx);
        ReadContext::Field f(ctx, "euler");
        Vector3 e;
        ReadMath(j["euler"], e, ctx);
        // Assigned only once all angles have been read. Angles left out of an object come from the
        // fresh e, not from the rotation v held before.
        v = Quaternion::Euler(e);
        return;
    }
    // Tested here, ahead of ReadFloats, so that the message can mention the euler form as well.
    if (!j.is_array() && !j.is_object())
        ctx.Fail("expected a rotation [x,y,z,w] or {\"euler\": [x,y,z]}, got " + JsonTypeName(j));
    static const char* const names[] = {"x", "y", "z", "w"};
    float* dst[] = {&v.x, &v.y, &v.z, &v.w};
    ReadFloats(j, dst, names, 4, 4, ctx);
}

void ReadMath(const Json& j, Color& v, ReadContext& ctx) {
    static const char* const names[] = {"r", "g", "b", "a"};
    float* dst[] = {&v.r, &v.g, &v.b, &v.a};
    // Three numbers mean an opaque colour; without this, [1,0,0] would keep the old alpha. An
    // object without "a" still keeps it.
    if (j.is_array() && j.size() == 3) v.a = 1.0f;
    ReadFloats(j, dst, names, 4, 3, ctx);
}

void ReadMath(const Json& j, Rect& v, ReadContext& ctx) {
    static const char* const names[] = {"x", "y", "width", "height"};
    float* dst[] = {&v.x, &v.y, &v.width, &v.height};
    ReadFloats(j, dst, names, 4, 4, ctx);
}

// ---------------------------------------------------------------- writers

Json FloatJson(float f) {
    if (!std::isfinite(f)) return nullptr;  // JSON has no infinities; null reads back as an error
    char buf[32];
    // Tries 6 to 9 significant digits and stops at the first text that parses back to f; 9 are
    // enough for every finite float. 16777216 needs 8, since 7 digits give 16777220.
    for (int precision = 6; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(f));
        if (std::strtof(buf, nullptr) == f) break;
    }
    // Parsed as a double so the JSON holds the short decimal; widening f directly would bring back
    // its extra digits.
    return std::strtod(buf, nullptr);
}

// In all the overloads a non-finite component becomes null in its own slot, so the array keeps its
// length and order.
Json MathJson(Vector2 v) {
    return Json::array({FloatJson(v.x), FloatJson(v.y)});
}
Json MathJson(Vector3 v) {
    return Json::array({FloatJson(v.x), FloatJson(v.y), FloatJson(v.z)});
}
Json MathJson(Vector4 v) {
    return Json::array({FloatJson(v.x), FloatJson(v.y), FloatJson(v.z), FloatJson(v.w)});
}
// Writes the raw x, y, z, w, which ReadMath accepts as a four-number array, so no euler conversion
// is involved in a round trip.
Json MathJson(Quaternion v) {
    return Json::array({FloatJson(v.x), FloatJson(v.y), FloatJson(v.z), FloatJson(v.w)});
}
Json MathJson(Color v) {
    return Json::array({FloatJson(v.r), FloatJson(v.g), FloatJson(v.b), FloatJson(v.a)});
}
Json MathJson(Rect v) {
    return Json::array({FloatJson(v.x), FloatJson(v.y), FloatJson(v.width), FloatJson(v.height)});
}

// ---------------------------------------------------------------- WriteContext

WriteContext::WriteContext(const World* world) : world_(world) {}

// Leaves world_ null, as the id mode looks pointers up in idOf_ and never scans a world.
WriteContext WriteContext::WithIds() {
    WriteContext c;
    c.ids_ = true;
    return c;
}

// Registers the object and its transform under one id, so Transform* fields find it too. Keys are
// addresses, so the objects must stay alive while the context is in use, and all ids must be added
// before the references to them are written.
void WriteContext::AddId(const SceneObject& o, std::string id) {
    idOf_[&o] = id;
    idOf_[&o.transform()] = std::move(id);
}

Json WriteContext::ObjectRef(const SceneObject* o) {
    if (!o) return nullptr;
    if (!ids_) return o->name();
    auto it = idOf_.find(o);
    // In id mode, a target that was given no id is written as null, the same as an unset
    // reference.
    if (it == idOf_.end()) return nullptr;
    return Json{{"ref", it->second}};
}

Json WriteContext::ComponentRef(const Component* c) {
    if (!c) return nullptr;
    if (!ids_) return c->gameObject().name();
    auto it = idOf_.find(&c->gameObject());
    if (it == idOf_.end()) return nullptr;
    Json out{{"ref", it->second}};
    std::string spec = ComponentSpecOf(*c);
    // A component of an unregistered type has no spec, so just the object is named; reading that
    // back picks the first component there that fits the field.
    if (!spec.empty()) out["component"] = spec;
    return out;
}

// In name mode, the pointer is followed only after its address is found among the transforms
// reachable from the world's roots.
Json WriteContext::TransformRef(const Transform* t) {
    if (!t) return nullptr;
    if (ids_) {
        // Looked up by address only: a raw pointer may outlive its object.
        auto it = idOf_.find(t);
        if (it == idOf_.end()) return nullptr;
        return Json{{"ref", it->second}};
    }
    // The set is gathered once per context and never refreshed, so use a new context after objects
    // have been created or destroyed.
    if (!liveScanned_) {
        liveScanned_ = true;
        // With neither a given nor a current world the set stays empty, and every Transform* is
        // written as null.
        const World* w = world_ ? world_ : World::CurrentOrNull();
        if (w) {
            // Walks the hierarchy with an explicit stack, so deep nesting does not use up the call
            // stack.
            std::vector<const Transform*> stack;
            for (SceneObject* r : w->RootObjects()) stack.push_back(&r->transform());
            while (!stack.empty()) {
                const Transform* x = stack.back();
                stack.pop_back();
                live_.insert(x);
                for (Transform* c : x->children()) stack.push_back(c);
            }
        }
    }
    // Compares the address without reading through t, which must come before the gameObject() call
    // below.
    if (!live_.count(t)) return nullptr;
    return t->gameObject().name();
}

}  // namespace eng
