#pragma once
// Field reflection: one declaration per class serves scene loading, saving, state dumps and tools.
//
// Every component or plain record that scene files can set declares its fields once, in order:
//
//   class Shtanga : public eng::Component {
//   public:
//       float radius = 0.2f;                   // metres
//       eng::Transform* pivot = nullptr;       // a transform is referenced through its object
//       std::vector<eng::Ref<Collider>> wires;
//       template <class V> void Reflect(V& v) {
//           v("radius", radius);
//           v("pivot", pivot);
//           v("wires", wires);
//       }
//   };
//
// and is registered once by name (see registry.h):  eng::ComponentRegistry::Register<Shtanga>("Shtanga");
//
// Supported field types: bool, integers, float, double, std::string, enums (as their number, or by
// name when EnumNames is given), Vector2/3/4, Quaternion, Color, Rect, Ref<SceneObject>, Ref<T> for
// any component T, Transform* (a reference to an object's transform), TemplateRef (template_ref.h),
// plain records with their own Reflect, std::vector of any of these, and any type with a
// FieldCodec (below).
// The visitor V is supplied by the engine (reading, writing, dumping); a class never depends on it,
// and this header stays light because every component header includes it.
//
// Reflect may be called on a const-less object only; keep it free of side effects (it runs for
// loading, saving and every state dump).
#include <type_traits>

namespace eng {

// Optional names for an enum's enumerators, so that files may say "Winter" instead of 2. Values
// written by the engine stay numbers. Specialise next to the enum:
//   template <> struct eng::EnumNames<MapSeason> {
//       static constexpr const char* names[] = {"Summer", "Autumn", "Winter"};  // values 0, 1, 2
//   };
template <class E>
struct EnumNames;

// A field type that the engine does not know (an asset handle of the renderer or audio, say) is
// taught to scene files by specialising FieldCodec in the module that owns the type:
//   template <> struct eng::FieldCodec<MeshHandle> {
//       static eng::Result<MeshHandle> Read(const eng::Json& j);  // the value, or why not
//       static eng::Json Write(const MeshHandle& v);
//   };
template <class T>
struct FieldCodec;

namespace detail {
struct NullVisitor {
    template <class T>
    void operator()(const char*, T&) {}
};
}  // namespace detail

// A class with its own field list.
template <class T>
concept HasReflect = requires(T& t, detail::NullVisitor& v) {
    t.Reflect(v);
};

}  // namespace eng
