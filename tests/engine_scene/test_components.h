#pragma once
// Small components for the scene tests: one with a field of every supported type, one to be
// referenced, one without fields, and one that records its lifecycle calls.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/scene/reflect.h"
#include "engine/scene/template_ref.h"

namespace scenetest {

enum class Season { Summer, Autumn, Winter };
enum class Mode : short { Off = 0, Slow = 3, Fast = 7 };  // no names: numbers only

struct Axis {
    std::string name;
    float min = 0;
    float max = 1;
    bool invert = false;
    template <class V>
    void Reflect(V& v) {
        v("name", name);
        v("min", min);
        v("max", max);
        v("invert", invert);
    }
};

// A companion record as the vehicle controller has them: nested records and references.
struct Companion {
    float power = 0;
    std::vector<Axis> axes;
    eng::Ref<eng::SceneObject> target;
    template <class V>
    void Reflect(V& v) {
        v("power", power);
        v("axes", axes);
        v("target", target);
    }
};

class Marker : public eng::Component {
public:
    int value = 0;
    template <class V>
    void Reflect(V& v) {
        v("value", value);
    }
};

// A Marker under another name: a component reference can name the type it wants.
class OtherMarker : public Marker {};

class Plain : public eng::Component {};

class Probe : public eng::Component {
public:
    bool b = false;
    int i = 0;
    long long big = 0;
    unsigned char byte = 0;
    float f = 0;
    double d = 0;
    std::string s;
    Season season = Season::Summer;
    Mode mode = Mode::Off;
    eng::Vector2 v2;
    eng::Vector3 v3;
    eng::Vector4 v4;
    eng::Quaternion q;
    eng::Color color;
    eng::Rect rect;
    eng::Ref<eng::SceneObject> obj;
    eng::Ref<Marker> marker;
    eng::Transform* xform = nullptr;
    Companion companion;
    std::vector<int> ints;
    std::vector<float> floats;
    std::vector<bool> flags;
    std::vector<std::string> strings;
    std::vector<Season> seasons;
    std::vector<eng::Vector3> points;
    std::vector<eng::Quaternion> rotations;
    std::vector<eng::Color> colors;
    std::vector<eng::Ref<eng::SceneObject>> objs;
    std::vector<eng::Ref<Marker>> markers;
    std::vector<eng::Transform*> xforms;
    std::vector<Companion> companions;
    std::vector<std::vector<int>> grid;
    eng::TemplateRef prefab;
    std::vector<eng::TemplateRef> prefabs;

    template <class V>
    void Reflect(V& v) {
        v("b", b);
        v("i", i);
        v("big", big);
        v("byte", byte);
        v("f", f);
        v("d", d);
        v("s", s);
        v("season", season);
        v("mode", mode);
        v("v2", v2);
        v("v3", v3);
        v("v4", v4);
        v("q", q);
        v("color", color);
        v("rect", rect);
        v("obj", obj);
        v("marker", marker);
        v("xform", xform);
        v("companion", companion);
        v("ints", ints);
        v("floats", floats);
        v("flags", flags);
        v("strings", strings);
        v("seasons", seasons);
        v("points", points);
        v("rotations", rotations);
        v("colors", colors);
        v("objs", objs);
        v("markers", markers);
        v("xforms", xforms);
        v("companions", companions);
        v("grid", grid);
        v("prefab", prefab);
        v("prefabs", prefabs);
    }
};

// Every lifecycle call, as "Call:objectName", in one list shared by all instances.
std::vector<std::string>& Events();

class Lifecycle : public eng::Component {
public:
    eng::Ref<eng::SceneObject> peer;
    int value = 0;
    template <class V>
    void Reflect(V& v) {
        v("peer", peer);
        v("value", value);
    }
    void Awake() override;
    void OnEnable() override { Record("OnEnable"); }
    void Start() override { Record("Start"); }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void Update() override { Record("Update"); }
    void OnDisable() override { Record("OnDisable"); }
    void OnDestroy() override { Record("OnDestroy"); }

private:
    void Record(const char* call) { Events().push_back(std::string(call) + ":" + name()); }
};

// Registers the components above (idempotent through ComponentRegistry::AddModule).
void RegisterTestComponents();

}  // namespace scenetest

template <>
struct eng::EnumNames<scenetest::Season> {
    static constexpr const char* names[] = {"Summer", "Autumn", "Winter"};
};
