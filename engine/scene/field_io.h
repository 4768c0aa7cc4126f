#pragma once
// Reading reflected fields from JSON and writing them back (see reflect.h for the convention).
//
// ReadRecord/WriteRecord work on anything with a Reflect member; ReadValue/WriteValue on a single
// field value. A reader sets only the fields the JSON names (the rest keep their values), refuses
// names the class does not declare, and reports a wrong type as a FieldError naming the field
// ("shtangi[1].mass"). The scene loader adds the file and the object to that message.
#include <algorithm>
#include <concepts>
#include <functional>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/result.h"
#include "engine/scene/reflect.h"
#include "engine/scene/template_ref.h"

namespace eng {

class World;

// A field value that does not fit its field. what() is "<field path>: <message>".
class FieldError : public std::runtime_error {
public:
    FieldError(std::string field, std::string message)
        : std::runtime_error(field.empty() ? message : field + ": " + message),
          field_(std::move(field)),
          message_(std::move(message)) {}
    const std::string& field() const { return field_; }
    const std::string& message() const { return message_; }

private:
    std::string field_;
    std::string message_;
};

// How a reader finds the object a reference names ({"ref": "bus1/body"}).
class RefResolver {
public:
    virtual ~RefResolver() = default;
    // The object (never nullptr), or why there is none.
    virtual Result<SceneObject*> FindObject(std::string_view id) const = 0;
};

// State of one read: where references are looked up and which field is being read.
class ReadContext {
public:
    // Without a resolver every reference must be null.
    explicit ReadContext(const RefResolver* refs = nullptr) : refs_(refs) {}

    [[noreturn]] void Fail(const std::string& message) const;
    std::string fieldPath() const;

    // Names the field (or element) being read for messages while alive.
    class Field {
    public:
        Field(ReadContext& ctx, std::string part) : ctx_(ctx) { ctx_.path_.push_back(std::move(part)); }
        ~Field() { ctx_.path_.pop_back(); }
        Field(const Field&) = delete;
        Field& operator=(const Field&) = delete;

    private:
        ReadContext& ctx_;
    };

    SceneObject* ReadObjectRef(const Json& j);
    Transform* ReadTransformRef(const Json& j);
    // `isA` tells whether a component fits the field; `wanted` names the field's type in messages.
    Component* ReadComponentRef(const Json& j, bool (*isA)(const Component*), const std::type_info& wanted);

private:
    SceneObject* ResolveRefObject(const Json& j, bool allowComponentKey, std::string* componentSpec);
    const RefResolver* refs_;
    std::vector<std::string> path_;
};

// How references are written: as the target's object name (state dumps, logs) or as
// {"ref": id} with ids of the objects being saved (scene files).
class WriteContext {
public:
    // Names: a reference becomes its object's name, or null when none. `world` (default: the
    // current one) lets raw Transform* fields be checked before they are followed.
    explicit WriteContext(const World* world = nullptr);
    // Ids: the caller gives every object that may be referenced an id with AddId.
    static WriteContext WithIds();
    void AddId(const SceneObject& o, std::string id);

    Json ObjectRef(const SceneObject* o);
    Json ComponentRef(const Component* c);
    Json TransformRef(const Transform* t);

private:
    bool ids_ = false;
    const World* world_ = nullptr;
    std::unordered_map<const void*, std::string> idOf_;  // SceneObject* and Transform* -> id
    std::unordered_set<const Transform*> live_;          // filled on first Transform* in Names mode
    bool liveScanned_ = false;
};

// ---- helpers behind the templates (field_io.cpp) ----
std::string JsonTypeName(const Json& j);
void ReadBool(const Json& j, bool& v, ReadContext& ctx);
long long ReadInteger(const Json& j, long long lo, long long hi, ReadContext& ctx);
double ReadNumber(const Json& j, ReadContext& ctx);
void ReadFloat(const Json& j, float& v, ReadContext& ctx);
void ReadString(const Json& j, std::string& v, ReadContext& ctx);
void ReadMath(const Json& j, Vector2& v, ReadContext& ctx);
void ReadMath(const Json& j, Vector3& v, ReadContext& ctx);
void ReadMath(const Json& j, Vector4& v, ReadContext& ctx);
void ReadMath(const Json& j, Quaternion& v, ReadContext& ctx);
void ReadMath(const Json& j, Color& v, ReadContext& ctx);
void ReadMath(const Json& j, Rect& v, ReadContext& ctx);
void ReadTemplateRef(const Json& j, TemplateRef& v, ReadContext& ctx);  // scene_file.cpp
long long ReadEnumByName(const Json& j, std::span<const char* const> names, ReadContext& ctx);
// The component a scene file names on an object: "Type" (the first of that type) or "Type[i]".
Result<Component*> FindComponentBySpec(const SceneObject& o, std::string_view spec);
// How a scene file names this component on its object ("" when its type is not registered).
std::string ComponentSpecOf(const Component& c);
// Checks that `j` has no keys besides `known` (and those starting with "_", which are comments).
// `reserved` keys are allowed too but belong to the caller, so messages do not list them as fields.
void CheckKnownKeys(const Json& j, const std::vector<std::string_view>& known, ReadContext& ctx,
                    std::initializer_list<std::string_view> reserved = {});
// A float as the shortest decimal that reads back as the same float (0.1f is 0.1, not 0.100000001).
Json FloatJson(float f);
Json MathJson(Vector2 v);
Json MathJson(Vector3 v);
Json MathJson(Vector4 v);
Json MathJson(Quaternion v);
Json MathJson(Color v);
Json MathJson(Rect v);

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};
template <class T>
inline constexpr bool IsMath =
    std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> || std::is_same_v<T, Vector4> ||
    std::is_same_v<T, Quaternion> || std::is_same_v<T, Color> || std::is_same_v<T, Rect>;
template <class>
inline constexpr bool AlwaysFalse = false;
}  // namespace detail

template <class T>
concept HasFieldCodec = requires(const Json& j, const T& cv) {
    { FieldCodec<T>::Read(j) } -> std::same_as<Result<T>>;
    { FieldCodec<T>::Write(cv) } -> std::convertible_to<Json>;
};

template <class E>
concept HasEnumNames = std::is_enum_v<E> && requires {
    EnumNames<E>::names;
};

template <class T>
void ReadValue(const Json& j, T& v, ReadContext& ctx);
template <class T>
Json WriteValue(const T& v, WriteContext& ctx);

// Visitor that reads the fields of one record from a JSON object.
class FieldReader {
public:
    FieldReader(const Json& obj, ReadContext& ctx) : obj_(obj), ctx_(ctx) {}
    template <class T>
    void operator()(const char* name, T& field) {
        known_.push_back(name);
        auto it = obj_.find(name);
        if (it == obj_.end()) return;
        ReadContext::Field f(ctx_, name);
        ReadValue(*it, field, ctx_);
    }
    std::vector<std::string_view>& known() { return known_; }

private:
    const Json& obj_;
    ReadContext& ctx_;
    std::vector<std::string_view> known_;
};

// Visitor that writes every field of one record into a JSON object, in declaration order.
class FieldWriter {
public:
    FieldWriter(Json& out, WriteContext& ctx) : out_(out), ctx_(ctx) {}
    template <class T>
    void operator()(const char* name, T& field) {
        out_[name] = WriteValue(static_cast<const T&>(field), ctx_);
    }

private:
    Json& out_;
    WriteContext& ctx_;
};

// Reads the fields `j` names into `rec`. Keys in `reserved` belong to the caller (a component's
// "type") and are not fields.
template <class T>
void ReadRecord(const Json& j, T& rec, ReadContext& ctx,
                std::initializer_list<std::string_view> reserved = {}) {
    if (!j.is_object()) ctx.Fail("expected an object of fields, got " + JsonTypeName(j));
    FieldReader r(j, ctx);
    if constexpr (HasReflect<T>) rec.Reflect(r);
    CheckKnownKeys(j, r.known(), ctx, reserved);
}

template <class T>
Json WriteRecord(const T& rec, WriteContext& ctx) {
    Json out = Json::object();
    if constexpr (HasReflect<T>) {
        FieldWriter w(out, ctx);
        // Reflect is one function for reading and writing, so it is not const; writing only reads.
        const_cast<T&>(rec).Reflect(w);
    }
    return out;
}

template <class T>
void ReadValue(const Json& j, T& v, ReadContext& ctx) {
    if constexpr (HasFieldCodec<T>) {
        Result<T> read = FieldCodec<T>::Read(j);
        if (!read) ctx.Fail(read.error().empty() ? "invalid value" : read.error());
        v = std::move(read).value();
    } else if constexpr (std::is_same_v<T, bool>) {
        ReadBool(j, v, ctx);
    } else if constexpr (std::is_enum_v<T>) {
        using U = std::underlying_type_t<T>;
        if constexpr (HasEnumNames<T>) {
            std::span<const char* const> names(EnumNames<T>::names);
            if (j.is_string())
                v = static_cast<T>(ReadEnumByName(j, names, ctx));
            else
                v = static_cast<T>(ReadInteger(j, 0, static_cast<long long>(names.size()) - 1, ctx));
        } else {
            long long hi = static_cast<long long>(std::min<unsigned long long>(
                static_cast<unsigned long long>(std::numeric_limits<U>::max()),
                static_cast<unsigned long long>(std::numeric_limits<long long>::max())));
            v = static_cast<T>(
                ReadInteger(j, static_cast<long long>(std::numeric_limits<U>::min()), hi, ctx));
        }
    } else if constexpr (std::is_integral_v<T>) {
        long long hi = static_cast<long long>(std::min<unsigned long long>(
            static_cast<unsigned long long>(std::numeric_limits<T>::max()),
            static_cast<unsigned long long>(std::numeric_limits<long long>::max())));
        v = static_cast<T>(ReadInteger(j, static_cast<long long>(std::numeric_limits<T>::min()), hi, ctx));
    } else if constexpr (std::is_same_v<T, float>) {
        ReadFloat(j, v, ctx);
    } else if constexpr (std::is_floating_point_v<T>) {
        v = static_cast<T>(ReadNumber(j, ctx));
    } else if constexpr (std::is_same_v<T, std::string>) {
        ReadString(j, v, ctx);
    } else if constexpr (detail::IsMath<T>) {
        ReadMath(j, v, ctx);
    } else if constexpr (std::is_same_v<T, TemplateRef>) {
        ReadTemplateRef(j, v, ctx);
    } else if constexpr (std::is_same_v<T, Transform*>) {
        v = ctx.ReadTransformRef(j);
    } else if constexpr (detail::IsRef<T>::value) {
        using Target = typename detail::IsRef<T>::Target;
        if constexpr (std::is_same_v<Target, SceneObject>) {
            v = ctx.ReadObjectRef(j);
        } else {
            static_assert(std::is_base_of_v<Component, Target>,
                          "Ref fields name a scene object or a component");
            Component* c = ctx.ReadComponentRef(
                j, [](const Component* p) { return dynamic_cast<const Target*>(p) != nullptr; },
                typeid(Target));
            v = Ref<Target>(c ? dynamic_cast<Target*>(c) : nullptr);
        }
    } else if constexpr (detail::IsVector<T>::value) {
        if (!j.is_array()) ctx.Fail("expected an array, got " + JsonTypeName(j));
        using E = typename T::value_type;
        // Elements already present are updated in place, so an override may give part of a record.
        v.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            ReadContext::Field f(ctx, "[" + std::to_string(i) + "]");
            if constexpr (std::is_same_v<E, bool>) {
                bool b = v[i];
                ReadBool(j[i], b, ctx);
                v[i] = b;
            } else {
                ReadValue(j[i], v[i], ctx);
            }
        }
    } else if constexpr (HasReflect<T>) {
        ReadRecord(j, v, ctx);
    } else {
        static_assert(detail::AlwaysFalse<T>,
                      "this field type cannot be read from scene files (see reflect.h)");
    }
}

template <class T>
Json WriteValue(const T& v, WriteContext& ctx) {
    if constexpr (HasFieldCodec<T>) {
        return FieldCodec<T>::Write(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        return v;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<long long>(v);
    } else if constexpr (std::is_integral_v<T>) {
        return v;
    } else if constexpr (std::is_same_v<T, float>) {
        return FloatJson(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<double>(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return v;
    } else if constexpr (detail::IsMath<T>) {
        return MathJson(v);
    } else if constexpr (std::is_same_v<T, TemplateRef>) {
        return v ? Json(v.name()) : Json(nullptr);
    } else if constexpr (std::is_same_v<T, Transform*>) {
        return ctx.TransformRef(v);
    } else if constexpr (detail::IsRef<T>::value) {
        using Target = typename detail::IsRef<T>::Target;
        if constexpr (std::is_same_v<Target, SceneObject>)
            return ctx.ObjectRef(v.get());
        else
            return ctx.ComponentRef(v.get());
    } else if constexpr (detail::IsVector<T>::value) {
        Json out = Json::array();
        for (const auto& e : v) {
            if constexpr (std::is_same_v<typename T::value_type, bool>)
                out.push_back(static_cast<bool>(e));
            else
                out.push_back(WriteValue(e, ctx));
        }
        return out;
    } else if constexpr (HasReflect<T>) {
        return WriteRecord(v, ctx);
    } else {
        static_assert(detail::AlwaysFalse<T>,
                      "this field type cannot be written to scene files (see reflect.h)");
    }
}

}  // namespace eng
