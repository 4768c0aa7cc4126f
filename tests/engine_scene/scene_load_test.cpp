// Scene files: every field type through a file, references, template instances with overrides,
// and the all-or-nothing rule for faulty files.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "engine/core/world.h"
#include "engine/scene/field_dump.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_file.h"
#include "tests/engine_scene/scene_test_util.h"
#include "tests/support/succeeded.h"
#include "tests/support/temp_dir.h"

using eng::Json;
using namespace scenetest;

namespace {

// Loads scene and template JSON into a World and checks the resulting objects, their fields and
// what their references point to. Good files go through Load and are compared value by value, also
// after saving and building again in a second World. Faulty ones come from a table of small file
// sets, each of which must give one error and leave the World as it was. The last test covers the
// layer below, where a JSON document can be read ahead on another thread and is then taken by the
// next read.
eng::Result<eng::SceneBuild> Load(eng::World& w, const std::string& scene) {
    return eng::LoadSceneObjects(w, DataDir() / "scenes" / (scene + ".json"));
}

// Positions and Euler angles come out of float arithmetic, angles by way of a quaternion, so they
// are compared by distance. Values copied straight from the file are compared exactly instead.
bool Near(eng::Vector3 a, eng::Vector3 b) {
    return eng::Vector3::Distance(a, b) < 1e-4f;
}

}  // namespace

class SceneLoad : public SceneTest {};

// Walks through one Probe whose fields cover the supported types. The ASSERT lines guard each
// pointer or index used after them; the EXPECT lines let the remaining fields be checked after a
// mismatch.
TEST_F(SceneLoad, EveryFieldTypeFromAFile) {
    eng::World w;
    auto r = Load(w, "AllTypes");
    ASSERT_TRUE(trolleysim_test::Succeeded(r));
    EXPECT_EQ(r->sceneName, "AllTypes");
    ASSERT_EQ(r->roots.size(), 2u);

    eng::SceneObject* o = w.FindByName("ProbeObject");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->tag(), "Trolleybus");
    EXPECT_EQ(o->layer(), 6);
    EXPECT_TRUE(Near(o->transform().localPosition(), {1, 2, 3}));
    EXPECT_TRUE(Near(o->transform().localEulerAngles(), {0, 90, 0}));
    EXPECT_EQ(o->transform().localScale(), eng::Vector3(2, 2, 2));
    // The second argument makes the search include inactive objects; Child is inactive, as the
    // check below shows.
    eng::SceneObject* child = w.FindByName("Child", true);
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->activeSelf());
    eng::SceneObject* target = w.FindByName("Target");
    ASSERT_TRUE(target);
    // Asking for Marker also returns types derived from it, in component order. That fixes the
    // indices used below: 0 and 1 are plain Markers, 2 is the OtherMarker.
    auto markers = target->GetComponents<Marker>();  // Marker, Marker, OtherMarker
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_FALSE(markers[1]->enabled());

    Probe* p = o->GetComponent<Probe>();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->b);
    EXPECT_EQ(p->i, -42);
    // Larger than 2147483647, the top of a 32-bit int, so this fails if the value passes through
    // int on the way.
    EXPECT_EQ(p->big, 9000000000LL);
    // The highest value a byte holds; one more would not fit.
    EXPECT_EQ(p->byte, 255);
    EXPECT_EQ(p->f, 0.1f);
    EXPECT_EQ(p->d, 0.125);
    EXPECT_EQ(p->s, "Привет");
    EXPECT_EQ(p->season, Season::Winter);
    EXPECT_EQ(p->mode, Mode::Fast);
    EXPECT_EQ(p->v2, eng::Vector2(1.5f, -2));
    EXPECT_EQ(p->v3, eng::Vector3(1, 2, 3));
    EXPECT_EQ(p->v4, eng::Vector4(1, 2, 3, 4));
    EXPECT_EQ(p->q, eng::Quaternion(0, 0.7071068f, 0, 0.7071068f));
    EXPECT_EQ(p->color, eng::Color(1, 0.5f, 0.25f, 0.75f));
    EXPECT_EQ(p->rect, eng::Rect(10, 20, 300, 400));
    EXPECT_EQ(p->obj.get(), target);
    EXPECT_EQ(p->marker.get(), markers[1]);  // "Marker[1]": the second Marker
    // A Transform reference is a plain pointer to the transform inside the object, so it is
    // compared by address, without the get() of the other references.
    EXPECT_EQ(p->xform, &child->transform());
    EXPECT_EQ(p->companion.power, 150);
    EXPECT_EQ(p->companion.target.get(), child);
    ASSERT_EQ(p->companion.axes.size(), 2u);
    EXPECT_EQ(p->companion.axes[0].name, "Horizontal");
    EXPECT_EQ(p->companion.axes[0].min, -1);
    EXPECT_TRUE(p->companion.axes[1].invert);
    EXPECT_EQ(p->ints, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(p->floats, (std::vector<float>{0.5f, 1e-3f}));
    EXPECT_EQ(p->flags, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(p->strings, (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(p->seasons, (std::vector<Season>{Season::Winter, Season::Autumn}));
    ASSERT_EQ(p->points.size(), 2u);
    EXPECT_EQ(p->points[1], eng::Vector3(1, 1, 1));
    ASSERT_EQ(p->rotations.size(), 1u);
    EXPECT_EQ(p->colors.at(0), eng::Color::white());
    ASSERT_EQ(p->objs.size(), 3u);
    EXPECT_EQ(p->objs[0].get(), target);
    // A null entry stays as an empty reference, which keeps the later entries at their positions
    // in the file.
    EXPECT_FALSE(p->objs[1]);
    EXPECT_EQ(p->objs[2].get(), child);
    ASSERT_EQ(p->markers.size(), 3u);
    EXPECT_EQ(p->markers[0].get(), markers[0]);  // no type named: the first that fits
    EXPECT_EQ(p->markers[1].get(), markers[2]);  // "OtherMarker"
    EXPECT_FALSE(p->markers[2]);
    EXPECT_EQ(p->xforms, (std::vector<eng::Transform*>{&o->transform(), nullptr}));
    ASSERT_EQ(p->companions.size(), 2u);
    EXPECT_EQ(p->companions[1].axes.at(0).name, "x");
    // The empty middle row must survive as a row of its own, otherwise the third would move up to
    // index 1.
    EXPECT_EQ(p->grid, (std::vector<std::vector<int>>{{1, 2}, {}, {3}}));
    EXPECT_EQ(p->prefab.name(), "Lamp");
    EXPECT_EQ(p->prefab.get(), eng::Templates::Get("Lamp").value_or(nullptr));
    // Needed beside the line above: if the lookup failed, value_or would give nullptr and two null
    // pointers would compare equal.
    EXPECT_NE(p->prefab.get(), nullptr);
    EXPECT_EQ(p->prefabs, (std::vector<eng::TemplateRef>{eng::TemplateRef("Bus"), eng::TemplateRef()}));
}

// Goes from file to World to JSON to a second World to JSON. Comparing the two JSON documents
// covers every saved field at once, and the checks after it cover what equal text cannot show,
// namely which objects the pointers lead to.
TEST_F(SceneLoad, SavedSceneLoadsBackTheSame) {
    eng::World w1;
    auto r1 = Load(w1, "AllTypes");
    ASSERT_TRUE(trolleysim_test::Succeeded(r1));
    Json saved = eng::WriteSceneJson(r1->roots, "AllTypes");

    eng::World w2;
    // The JSON is handed over in memory; no file of this name is written by the test.
    auto r2 = eng::BuildSceneJson(w2, saved, "saved.json");
    ASSERT_TRUE(trolleysim_test::Succeeded(r2)) << saved.dump(2);
    EXPECT_EQ(eng::WriteSceneJson(r2->roots, "AllTypes"), saved);
    EXPECT_EQ(w2.objectCount(), w1.objectCount());

    // References lead to the copies of their targets, not to the first world.
    Probe* p = w2.FindByName("ProbeObject")->GetComponent<Probe>();
    eng::SceneObject* target = w2.FindByName("Target");
    // Both worlds hold an object called Target, so the address is compared, not the name.
    EXPECT_EQ(p->obj.get(), target);
    EXPECT_EQ(p->marker.get(), target->GetComponents<Marker>()[1]);
    EXPECT_EQ(p->markers[1].get(), target->GetComponent<OtherMarker>());
    EXPECT_EQ(p->xform, &w2.FindByName("Child", true)->transform());
    EXPECT_FALSE(target->GetComponents<Marker>()[1]->enabled());
    EXPECT_TRUE(Near(w2.FindByName("ProbeObject")->transform().localEulerAngles(), {0, 90, 0}));
}

// A saved tree can only refer to objects it contains. Writing ProbeObject alone therefore keeps
// the references to its child and turns those to Target into null, while the live component is
// left untouched by the const view of the result.
TEST_F(SceneLoad, SavingDropsReferencesLeavingTheSavedObjects) {
    eng::World w;
    ASSERT_TRUE(Load(w, "AllTypes").ok());
    Json j = eng::WriteObjectJson(*w.FindByName("ProbeObject"));
    const Json& probe = j["components"][0];
    EXPECT_TRUE(probe["obj"].is_null());                  // Target is not in the tree
    EXPECT_EQ(probe["xform"], (Json{{"ref", "Child"}}));  // Child is
    EXPECT_EQ(probe["companion"]["target"], (Json{{"ref", "Child"}}));
}

// The Street scene holds two instances of the Bus template and a depot. The first instance carries
// overrides and additions and the second keeps template values, so each pair of checks shows both
// that a change arrived and that it did not leak into the other copy.
TEST_F(SceneLoad, TemplateInstancesWithOverridesAndTheirOwnIds) {
    eng::World w;
    auto r = Load(w, "Street");
    ASSERT_TRUE(trolleysim_test::Succeeded(r));
    ASSERT_EQ(r->roots.size(), 3u);
    // Roots come back in the order of the file: two buses, then the depot at index 2.
    eng::SceneObject* bus1 = r->roots[0];
    eng::SceneObject* bus2 = r->roots[1];
    EXPECT_EQ(bus1->name(), "ZiU");  // renamed by the instance
    EXPECT_EQ(bus2->name(), "Bus");  // the template's own name
    EXPECT_EQ(bus1->tag(), "Trolleybus");
    EXPECT_TRUE(Near(bus1->transform().position(), {10, 0, 0}));
    EXPECT_TRUE(Near(bus2->transform().position(), {20, 0, 0}));

    // Each copy's references point inside that copy.
    Probe* p1 = bus1->GetComponent<Probe>();
    Probe* p2 = bus2->GetComponent<Probe>();
    eng::SceneObject* body1 =
        bus1->transform().Find("Body") ? &bus1->transform().Find("Body")->gameObject() : nullptr;
    eng::SceneObject* body2 = &bus2->transform().Find("Body")->gameObject();
    ASSERT_TRUE(body1);
    EXPECT_EQ(p1->obj.get(), body1);
    EXPECT_EQ(p2->obj.get(), body2);
    eng::Transform* pole1 = bus1->transform().Find("Pole");
    eng::Transform* pole2 = bus2->transform().Find("Pole");
    ASSERT_TRUE(pole1 && pole2);
    EXPECT_EQ(p1->marker.get(), pole1->gameObject().GetComponent<Marker>());
    // The first bus has its Tip renamed to Tip1, yet the reference still finds it: references
    // follow ids, not object names.
    EXPECT_EQ(p1->xform, pole1->Find("Tip1"));
    EXPECT_EQ(p2->xform, pole2->Find("Tip"));
    // The instance's position carries down to nested children: the bus stands at x = 20, and the
    // tip is 3 up and 8 back from it.
    EXPECT_TRUE(Near(pole2->Find("Tip")->position(), {20, 3, -8}));

    // Overrides change only the copy they are written on; fields not named keep template values.
    EXPECT_EQ(p1->f, 2.5f);
    EXPECT_EQ(p2->f, 1.0f);
    // The instance overrides f on this same component; i is not named there and keeps the
    // template's 1.
    EXPECT_EQ(p1->i, 1);
    ASSERT_EQ(p1->companion.axes.size(), 1u);
    EXPECT_EQ(p1->companion.axes[0].min, -3);
    EXPECT_EQ(p1->companion.axes[0].max, 2);
    EXPECT_EQ(p1->companion.axes[0].name, "Horizontal");
    EXPECT_EQ(body1->GetComponent<Marker>()->value, 42);
    EXPECT_EQ(body2->GetComponent<Marker>()->value, 10);
    EXPECT_EQ(body1->transform().localScale(), eng::Vector3(1, 2, 1));
    EXPECT_EQ(pole1->gameObject().GetComponent<Marker>()->value, 6);  // nested template, overridden
    EXPECT_EQ(pole2->gameObject().GetComponent<Marker>()->value, 5);
    // Switching off the tip in one copy must leave the tip of the other active, as the next line
    // checks.
    EXPECT_FALSE(pole1->Find("Tip1")->gameObject().activeSelf());
    EXPECT_TRUE(pole2->Find("Tip")->gameObject().activeSelf());

    // Added to the instance: a component and a child, in the scene's id space.
    eng::SceneObject* depot = r->roots[2];
    ASSERT_TRUE(bus1->GetComponent<Lifecycle>());
    // A component added on the instance names its targets by scene ids, which is how it reaches
    // the depot, an object outside the template.
    EXPECT_EQ(bus1->GetComponent<Lifecycle>()->peer.get(), depot);
    eng::Transform* extra = bus1->transform().Find("Extra");
    ASSERT_TRUE(extra);
    EXPECT_FALSE(bus2->transform().Find("Extra"));

    // The scene reaches into a copy with "instance/inner".
    Probe* pd = depot->GetComponent<Probe>();
    // Ids inside a template repeat in every copy, so the scene must say which instance it means.
    // Here the same depot component points into bus1 and, one line below, into bus2.
    EXPECT_EQ(pd->obj.get(), body1);
    EXPECT_EQ(pd->marker.get(), pole2->gameObject().GetComponent<Marker>());
    EXPECT_EQ(pd->xform, pole1->Find("Tip1"));
    ASSERT_EQ(pd->objs.size(), 3u);
    EXPECT_EQ(pd->objs[0].get(), bus1);
    EXPECT_EQ(pd->objs[1].get(), &pole2->Find("Tip")->gameObject());
    // The added child has a scene id, so it is an ordinary target although it hangs below a
    // template copy.
    EXPECT_EQ(pd->objs[2].get(), &extra->gameObject());
}

// Templates are shared: asking for a name again must give the same address, which TemplateRef
// comparisons in these tests rely on. The failing lookups show the two kinds of refusal, a name
// that is not allowed and a name without a file.
TEST_F(SceneLoad, TemplatesAreReadOnceAndKept) {
    eng::Result<const eng::Template*> bus = eng::Templates::Get("Bus");
    ASSERT_TRUE(trolleysim_test::Succeeded(bus));
    const eng::Template* a = bus.value();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name(), "Bus");
    // The path is relative to the content root, the same form that error messages use.
    EXPECT_EQ(a->file(), "templates/Bus.json");
    EXPECT_EQ(eng::Templates::Get("Bus").value_or(nullptr), a);
    eng::Result<const eng::Template*> outside = eng::Templates::Get("../scenes/Street");
    EXPECT_FALSE(outside);
    // The name is refused for its form, before it is treated as a path: the Street scene it points
    // at does exist, so a file lookup would give another error.
    EXPECT_NE(outside.error().find("bad template name"), std::string::npos);
    eng::Result<const eng::Template*> ghost = eng::Templates::Get("Ghost");
    EXPECT_FALSE(ghost);
    EXPECT_EQ(ghost.error(), "templates/Ghost.json: file not found");
}

// ---------------------------------------------------------------- faulty files

namespace {

// One faulty set of files and what its message must contain. Paths in files are relative to the
// content root, and an empty map means that even the scene is missing. Each string in expect has
// to occur somewhere in the single message, so a case can give the whole text or only the part
// that matters.
struct BadCase {
    const char* what;
    std::map<std::string, std::string> files;  // the scene is scenes/Bad.json
    std::vector<std::string> expect;           // parts of the one error message
};

// A witness object before the fault: it must be gone and never called.
std::string Scene(const std::string& objects) {
    // The witness comes first so that it is already built when the fault is met. Cases also use
    // its id "w" as a valid target, as an object lacking a Marker, and as an id already taken. The
    // text passed in follows a comma, so it must hold at least one object.
    return R"({"scene": "Bad", "objects": [
        {"id": "w", "name": "Witness", "components": [{"type": "Lifecycle"}],
         "children": [{"name": "WitnessChild", "components": [{"type": "Probe"}]}]},
        )" +
           objects + "]}";
}

// A faultless template for the override cases, where the fault lies in the scene. They depend on
// the inner id "in" and on Inner having a Marker but no Probe.
const std::string kOkTemplate = R"({"name": "Good", "components": [{"type": "Marker"}],
                                    "children": [{"id": "in", "name": "Inner",
                                        "components": [{"type": "Marker"}]}]})";

// Each entry holds one fault, and the message must say where it is: file, object path from the
// root, component, then field path. Indices count from 0, so a bad second component is
// components[1] and the second axis is axes[1]. A fault in a template's own text names the
// template file, while a wrong override names the scene that wrote it. The numbers 1e400 and
// -11e308 are well-formed JSON but exceed a double, which ends near 1.8e308, hence a JSON error
// and not a syntax error.
std::vector<BadCase> BadCases() {
    return {
        {"unknown component type",
         {{"scenes/Bad.json",
           Scene(R"({"name": "Bus", "components": [{"type": "Plain"}, {"type": "Rigidbdy"}]})")}},
         {"scenes/Bad.json: object \"Bus\", components[1]: unknown component type \"Rigidbdy\""}},
        {"component without a type",
         {{"scenes/Bad.json", Scene(R"({"name": "Bus", "components": [{"mass": 1}]})")}},
         {"scenes/Bad.json: object \"Bus\", components[0]: missing \"type\""}},
        {"wrong field type",
         {{"scenes/Bad.json", Scene(R"({"name": "Bus", "components": [{"type": "Probe", "f": "fast"}]})")}},
         {"scenes/Bad.json: object \"Bus\", component Probe, field \"f\": expected a number, got a string"}},
        {"wrong type deep in a record, on a child",
         {{"scenes/Bad.json", Scene(R"({"name": "Bus", "children": [{"name": "Body", "components": [
              {"type": "Marker"}, {"type": "Probe", "companion": {"axes": [{}, {"min": true}]}}]}]})")}},
         {"scenes/Bad.json: object \"Bus/Body\", component Probe, field \"companion.axes[1].min\": expected "
          "a number"}},
        {"unknown field name",
         {{"scenes/Bad.json", Scene(R"({"name": "M", "components": [{"type": "Marker", "valeu": 1}]})")}},
         {"object \"M\", component Marker: unknown field \"valeu\" (fields: value)"}},
        {"fields on a component that has none",
         {{"scenes/Bad.json", Scene(R"({"name": "M", "components": [{"type": "Plain", "x": 1}]})")}},
         {"object \"M\", component Plain: unknown field \"x\" (this type has no fields)"}},
        {"dangling object reference",
         {{"scenes/Bad.json",
           Scene(R"({"name": "Bus", "components": [{"type": "Probe", "obj": {"ref": "ghost"}}]})")}},
         {"scenes/Bad.json: object \"Bus\", component Probe, field \"obj.ref\": unknown id \"ghost\""}},
        {"dangling reference inside a vector",
         {{"scenes/Bad.json", Scene(
                                  R"({"name": "Bus", "components": [{"type": "Probe", "objs": [{"ref": "w"},
                   {"ref": "x"}]}]})")}},
         {"field \"objs[1].ref\": unknown id \"x\""}},
        {"component reference to an object without that component",
         {{"scenes/Bad.json",
           Scene(R"({"name": "Bus", "components": [{"type": "Probe", "marker": {"ref": "w"}}]})")}},
         {"object \"Bus\", component Probe, field \"marker\": object \"Witness\" has no Marker component"}},
        {"component reference naming a type that does not fit",
         {{"scenes/Bad.json", Scene(
                                  R"({"name": "Bus", "components": [{"type": "Probe", "marker": {"ref": "w",
                   "component": "Lifecycle"}}]})")}},
         {"field \"marker\": component Lifecycle is not a Marker"}},
        {"reference into something that is not a template instance",
         {{"scenes/Bad.json",
           Scene(R"({"name": "Bus", "components": [{"type": "Probe", "obj": {"ref": "w/x"}}]})")}},
         {"\"w\" is not a template instance"}},
        {"unknown template",
         {{"scenes/Bad.json", Scene(R"({"template": "Ghost", "name": "Bus"})")}},
         {"scenes/Bad.json: object \"Bus\": template \"Ghost\": templates/Ghost.json: file not found"}},
        {"JSON syntax error",
         {{"scenes/Bad.json", "{\"scene\": \"Bad\",\n \"objects\": [\n {\"name\": \"Bus\",}\n]}"}},
         {"scenes/Bad.json: JSON syntax error", "line 3"}},
        {"number beyond the range of double",
         {{"scenes/Bad.json", Scene(R"({"name": "Bus", "position": [0, 1e400, 0]})")}},
         {"scenes/Bad.json: JSON error", "1e400"}},
        {"number beyond the range of double in a template",
         {{"scenes/Bad.json", Scene(R"({"template": "T"})")}, {"templates/T.json", "{\"name\": -11e308}"}},
         {"scenes/Bad.json: object \"T\": template \"T\": templates/T.json: JSON error", "-11e308"}},
        {"scene nested 2000 levels deep",
         {{"scenes/Bad.json",
           "{\"scene\": \"Bad\", \"objects\": [" + std::string(2000, '[') + std::string(2000, ']') + "]}"}},
         {"scenes/Bad.json: JSON nested deeper than 128 levels"}},
        {"objects nested 2000 levels deep",
         {{"scenes/Bad.json",
           [] {
               std::string s = "{\"scene\": \"Bad\", \"objects\": [";
               // Each round opens an object and an array, two levels. With the two levels of the
               // scene itself, 63 rounds reach 2 + 126 = 128, and the 64th object is the first to
               // go over the limit.
               for (int i = 0; i < 2000; ++i) s += "{\"name\": \"n\", \"children\": [";
               // Closes every level again, so the text is well formed and depth is its only fault.
               for (int i = 0; i < 2000; ++i) s += "]}";
               return s + "]}";
           }()}},
         {"scenes/Bad.json: JSON nested deeper than 128 levels"}},
        {"JSON syntax error in a template",
         {{"scenes/Bad.json", Scene(R"({"template": "T"})")}, {"templates/T.json", "{\"name\": tru}"}},
         {"scenes/Bad.json: object \"T\": template \"T\": templates/T.json: JSON syntax error"}},
        {"fault inside a template names the template file",
         {{"scenes/Bad.json", Scene(R"({"template": "T", "name": "Bus"})")},
          {"templates/T.json",
           R"({"name": "T", "children": [{"name": "Body", "components": [{"type": "Marker",
               "value": "x"}]}]})"}},
         {"templates/T.json: object \"T/Body\", component Marker, field \"value\": expected an integer"}},
        {"template cycle",
         {{"scenes/Bad.json", Scene(R"({"template": "A"})")},
          {"templates/A.json", R"({"name": "A", "children": [{"template": "B"}]})"},
          {"templates/B.json",
           R"({"name": "B", "children": [{"name": "x", "children": [{"template": "A"}]}]})"}},
         {"template cycle: A -> B -> A"}},
        {"template that is itself",
         {{"scenes/Bad.json", Scene(R"({"template": "S"})")}, {"templates/S.json", R"({"template": "S"})"}},
         {"template cycle: S -> S"}},
        {"override of an unknown inner id",
         {{"scenes/Bad.json",
           Scene(R"({"template": "Good", "id": "g", "overrides": {"nobody": {"active": false}}})")},
          {"templates/Good.json", kOkTemplate}},
         {"scenes/Bad.json: object \"Good\", overrides \"nobody\": unknown id \"nobody\""}},
        {"override of a component the object lacks",
         {{"scenes/Bad.json",
           Scene(R"({"template": "Good", "overrides": {"in": {"components": {"Probe": {}}}}})")},
          {"templates/Good.json", kOkTemplate}},
         {"overrides \"in\": object \"Inner\" has no component Probe"}},
        {"override with a wrong field type names the scene file",
         {{"scenes/Bad.json",
           Scene(R"({"template": "Good", "overrides": {"in": {"components": {"Marker": {"value": []}}}}})")},
          {"templates/Good.json", kOkTemplate}},
         {"scenes/Bad.json: object \"Good/Inner\", component Marker, field \"value\": expected an integer"}},
        {"override referring to a scene id that does not exist",
         {{"scenes/Bad.json", Scene(
                                  R"({"template": "Good", "name": "G", "components": [{"type": "Probe",
                   "obj": {"ref": "in"}}]})")},
          {"templates/Good.json", kOkTemplate}},
         {"scenes/Bad.json: object \"G\", component Probe, field \"obj.ref\": unknown id \"in\""}},
        {"template field naming a missing template",
         {{"scenes/Bad.json",
           Scene(R"({"name": "S", "components": [{"type": "Probe", "prefabs": ["Ghost"]}]})")}},
         {"scenes/Bad.json: object \"S\", component Probe, field \"prefabs[0]\": template \"Ghost\": "
          "templates/Ghost.json: file not found"}},
        {"duplicate id",
         {{"scenes/Bad.json", Scene(R"({"id": "w", "name": "Again"})")}},
         {"scenes/Bad.json: object \"Again\": duplicate id \"w\""}},
        {"unknown object key",
         {{"scenes/Bad.json", Scene(R"({"name": "Bus", "positon": [0, 0, 0]})")}},
         {"scenes/Bad.json: object \"Bus\": unknown key \"positon\""}},
        {"wrong transform value",
         {{"scenes/Bad.json",
           Scene(R"({"name": "Bus", "children": [{"name": "Wheel", "rotation": [0, 0, 0]}]})")}},
         {"scenes/Bad.json: object \"Bus/Wheel\", field \"rotation\": expected an array of 4 numbers"}},
        {"layer out of range",
         {{"scenes/Bad.json", Scene(R"({"name": "Bus", "layer": 32})")}},
         {"object \"Bus\", field \"layer\": layers are 0..31"}},
        {"children not an array",
         {{"scenes/Bad.json", Scene(R"({"name": "Bus", "children": {"name": "x"}})")}},
         {"object \"Bus\": \"children\" must be an array"}},
        {"objects not an array",
         {{"scenes/Bad.json", R"({"scene": "Bad", "objects": {}})"}},
         {"scenes/Bad.json: \"objects\" must be an array"}},
        {"scene file that is not an object",
         {{"scenes/Bad.json", "[1, 2]"}},
         {"scenes/Bad.json: a scene file is an object"}},
        {"missing scene file", {}, {"scenes/Bad.json: file not found"}},
    };
}

}  // namespace

// Runs every case against a World that already holds one object, then compares that World with its
// state before the load. A loader that adds objects as it reads must therefore take all of them
// back on failure, and only those.
TEST_F(SceneLoad, FaultyFilesGiveOneErrorAndLeaveNothing) {
    for (const BadCase& c : BadCases()) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, because several cases reuse the template name T with different
        // text and must not see one another's files.
        TempContent content(c.files);
        eng::World w;
        // Present before the load, so a cleanup that emptied the whole World would fail the count
        // below.
        eng::SceneObject* before = w.CreateObject("AlreadyThere");
        before->AddComponent<Marker>();
        size_t count = w.objectCount();
        // The event log is shared between cases and tests; clearing it after the setup leaves only
        // what the load causes.
        Events().clear();

        auto r = eng::LoadSceneObjects(w, content.file("scenes/Bad.json"));
        EXPECT_FALSE(r.ok());  // no roots to hand out: the objects below show nothing was left
        for (const std::string& part : c.expect)
            EXPECT_NE(r.error().find(part), std::string::npos) << r.error();
        // One fault gives one line: a line break would mean several messages joined or a raw
        // multi-line parser text.
        EXPECT_EQ(r.error().find('\n'), std::string::npos) << r.error();
        EXPECT_EQ(w.objectCount(), count);
        EXPECT_EQ(w.RootObjects().size(), 1u);
        EXPECT_FALSE(w.FindByName("Witness", true));
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(Events().empty()) << Events().front();
        // A frame gives calls that were put off a chance to run; a witness still queued somewhere
        // would show up in the log here.
        w.Frame(0.02f);
        EXPECT_TRUE(Events().empty());
    }
}

// A template field only names a template and copies nothing, so pointing at itself is no cycle.
// Compare the "S -> S" case above, where the template is used as an instance of itself and is
// refused.
TEST_F(SceneLoad, ATemplateMayNameItselfInATemplateField) {
    TempContent content(
        Files{{"templates/Spawner.json",
               R"({"name": "Spawner", "components": [{"type": "Probe", "prefab": "Spawner"}]})"}});
    eng::Result<const eng::Template*> spawner = eng::Templates::Get("Spawner");
    ASSERT_TRUE(trolleysim_test::Succeeded(spawner));
    const eng::Template* t = spawner.value();
    eng::World w;
    // Instantiate is given no World, so it works in the current one; w has to exist before this
    // call.
    eng::SceneObject* copy = eng::Instantiate(*t);
    ASSERT_TRUE(copy);
    // The field leads to the very template being copied, not to a second reading of its file.
    EXPECT_EQ(copy->GetComponent<Probe>()->prefab.get(), t);
}

// References inside a template are checked by Get itself, before any instance is asked for. The
// message starts with the template's file and has no scene in front, since no scene led to it.
TEST_F(SceneLoad, AFaultyTemplateIsRefusedWhenFirstRead) {
    TempContent content(Files{
        {"templates/T.json", R"({"name": "T", "components": [{"type": "Probe", "obj": {"ref": "nope"}}]})"}});
    eng::Result<const eng::Template*> t = eng::Templates::Get("T");
    EXPECT_FALSE(t);
    EXPECT_EQ(t.error(),
              "templates/T.json: object \"T\", component Probe, field \"obj.ref\": unknown id \"nope\"");
    // The check ran in a world of its own; none is left current.
    EXPECT_EQ(eng::World::CurrentOrNull(), nullptr);
}

// Reading a map ahead on its own thread gives what reading it when asked gives, once.
TEST(ContentJsonReadAhead, GivesTheSameDocumentOrErrorAndIsTakenOnce) {
    trolleysim_test::TempDir dir;
    const std::filesystem::path good = dir.path() / "Good.json", bad = dir.path() / "Bad.json",
                                missing = dir.path() / "Missing.json";
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the first read. The comment inside the JSON is deliberate: content files may contain
    // them, and this file must load.
    std::ofstream(good) << R"({"scene": "Good", // a comment
                              "objects": [{"name": "A"}, {"name": "B", "position": [1, 2, 3]}]})";
    // Cut off before the closing brackets to give a syntax error; Missing.json is never created
    // and gives the other kind of failure.
    std::ofstream(bad) << R"({"scene": "Bad", "objects": [)";
    for (const std::filesystem::path& f : {good, bad, missing}) {
        // Read before anything is requested ahead, this is the result the read-ahead one must
        // match.
        const eng::Result<Json> direct = eng::ReadContentJson(f);
        eng::PrefetchContentJson(f);
        eng::PrefetchContentJson(f);  // a second request while one is under way changes nothing
        // Takes the document requested above. Success or failure must come out the same, so an
        // error met on the other thread may not be lost or reworded.
        const eng::Result<Json> ahead = eng::ReadContentJson(f);
        EXPECT_EQ(ahead.ok(), direct.ok()) << f;
        // value() is only read when both succeeded; for the two failing files the comparison of
        // errors below does the work.
        if (ahead && direct) {
            EXPECT_EQ(ahead.value(), direct.value()) << f;
        }
        EXPECT_EQ(ahead.error(), direct.error()) << f;
    }
    // The results read ahead were used up in the loop, so these reads go to the files again and
    // must end the same way.
    EXPECT_TRUE(eng::ReadContentJson(good));
    EXPECT_FALSE(eng::ReadContentJson(bad));
    EXPECT_FALSE(eng::ReadContentJson(missing));

    // Changed after it was read ahead and taken: the next read sees the change.
    eng::PrefetchContentJson(good);
    // This read has to come before the rewrite below. It takes the pending document; rewriting the
    // file first would leave it open which text the other thread saw.
    const eng::Result<Json> first = eng::ReadContentJson(good);
    ASSERT_TRUE(trolleysim_test::Succeeded(first));
    std::ofstream(good) << R"({"scene": "Changed", "objects": []})";
    // No request is pending now, so a kept copy of the old document would show up here as "Good".
    const eng::Result<Json> second = eng::ReadContentJson(good);
    ASSERT_TRUE(trolleysim_test::Succeeded(second));
    // The first result owns its document and still holds the old text after the file has changed
    // and been read again.
    EXPECT_EQ(first.value()["scene"], "Good");
    EXPECT_EQ(second.value()["scene"], "Changed");
}
