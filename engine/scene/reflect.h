#pragma once
// Field reflection: one declaration per class serves scene loading, saving, state dumps and tools.
//
// Every component or plain record that scene files can set declares its fields once, in order:
//
//   class Shtanga : public eng::Component {
//   public:
//       float radius = 0.2f;                   // metres
//       eng::Ref<eng::Transform> ...           // (transforms are referenced through their object)
//       std::vector<eng::Ref<Collider>> wires;
//       template <class V> void Reflect(V& v) {
//           v("radius", radius);
//           v("wires", wires);
//       }
//   };
//
// and is registered once by name (see registry.h):  eng::ComponentRegistry::Register<Shtanga>("Shtanga");
//
// Supported field types: bool, int, float, double, std::string, enums (as int), Vector2/3/4,
// Quaternion, Color, Rect, Ref<SceneObject>, Ref<T> for any component T, Transform* (a reference to
// an object's transform), plain records with their own Reflect, and std::vector of any of these.
// The visitor V is supplied by the engine (reading, writing, dumping); a class never depends on it.
