// The component registry and the state-dump form of fields.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/scene/field_dump.h"
#include "engine/scene/registry.h"
#include "tests/engine_scene/scene_test_util.h"

using eng::ComponentRegistry;
using eng::Json;
using namespace scenetest;

namespace {
// Checks the component registry and the JSON dump of live fields. The registry half looks entries
// up by name, static type and instance, then tries a clashing name and a repeated module. The dump
// half builds a World, dumps a component, object or record, and compares the JSON, in which a
// reference appears as its target's name. Registry calls are static and tied to no World, while
// each dump test makes its own.
int g_moduleRuns = 0;
void CountingModule() {
    ++g_moduleRuns;
}
}  // namespace

class SceneRegistry : public SceneTest {};

TEST_F(SceneRegistry, LookupByNameAndByType) {
    const auto* probe = ComponentRegistry::Find("Probe");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->type, std::type_index(typeid(Probe)));
    EXPECT_TRUE(probe->hasFields);
    EXPECT_FALSE(ComponentRegistry::Find("Plain")->hasFields);
    EXPECT_EQ(ComponentRegistry::Find<Marker>()->name, "Marker");
    EXPECT_EQ(ComponentRegistry::Find("NoSuch"), nullptr);
    OtherMarker om;
    EXPECT_EQ(ComponentRegistry::FindFor(om)->name, "OtherMarker");  // the most derived type
    auto names = ComponentRegistry::Names();
    for (const char* n : {"Probe", "Marker", "OtherMarker", "Plain", "Lifecycle"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;

    // The entry acts as a factory and serializer without the caller knowing the type: the new
    // component belongs to no object, yet write can still read its fields, and i has its default
    // of 0.
    auto made = probe->create();
    ASSERT_TRUE(dynamic_cast<Probe*>(made.get()));
    eng::WriteContext ctx;
    EXPECT_EQ(probe->write(*made, ctx)["i"], 0);
}

TEST_F(SceneRegistry, ANameTakenByAnotherTypeKeepsTheFirst) {
    // Dropping earlier messages first makes the count of 1 below stand for the name clash alone.
    errors_.clear();
    // On a clash the returned entry is the one already holding the name, so e describes Probe
    // although Marker was passed.
    const auto& e = ComponentRegistry::Register<Marker>("Probe");
    EXPECT_EQ(e.type, std::type_index(typeid(Probe)));
    EXPECT_EQ(ComponentRegistry::Find("Probe")->type, std::type_index(typeid(Probe)));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("\"Probe\" is already registered"), std::string::npos);
    // The same registration again is quiet.
    ComponentRegistry::Register<Probe>("Probe");
    EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(SceneRegistry, ModulesRunOnce) {
    ComponentRegistry::AddModule(&CountingModule);
    // Nothing else starts the module, so AddModule itself must run it, and must recognise the same
    // function pointer the second time.
    ComponentRegistry::AddModule(&CountingModule);
    EXPECT_EQ(g_moduleRuns, 1);
}

class SceneDump : public SceneTest {};

TEST_F(SceneDump, ReferencesAreObjectNamesAndNullOnceTheTargetIsGone) {
    eng::World w;
    ASSERT_TRUE(eng::LoadSceneObjects(w, DataDir() / "scenes/AllTypes.json").ok());
    Probe* p = w.FindByName("ProbeObject")->GetComponent<Probe>();
    Json j = eng::DumpFields(*p);
    EXPECT_EQ(j["obj"], "Target");
    EXPECT_EQ(j["marker"], "Target");
    EXPECT_EQ(j["xform"], "Child");
    EXPECT_EQ(j["objs"], Json::parse(R"(["Target", null, "Child"])"));
    EXPECT_EQ(j["companion"]["target"], "Child");
    EXPECT_EQ(j["s"], "Привет");
    // Printed in the short float form; widening 0.1f to double first would give
    // 0.10000000149011612.
    EXPECT_EQ(j["f"].dump(), "0.1");
    EXPECT_EQ(j["prefab"], "Lamp");
    EXPECT_EQ(j["prefabs"], Json::parse(R"(["Bus", null])"));

    w.Destroy(w.FindByName("Target"));
    // Destroy takes effect in the course of a frame, so the dump must wait for it;
    // DestroyImmediate below needs no frame.
    w.Frame(0.02f);
    w.DestroyImmediate(w.FindByName("Child", true));  // leaves p->xform dangling
    j = eng::DumpFields(*p);
    EXPECT_TRUE(j["obj"].is_null());
    EXPECT_TRUE(j["marker"].is_null());
    EXPECT_TRUE(j["xform"].is_null());
    // Lost targets turn into null in place: the array that read Target, null, Child keeps its
    // length of three.
    EXPECT_EQ(j["objs"], Json::parse("[null, null, null]"));
    EXPECT_EQ(j["xforms"], Json::parse(R"(["ProbeObject", null])"));
    EXPECT_TRUE(j["companion"]["target"].is_null());
}

TEST_F(SceneDump, ComponentsObjectsAndRecords) {
    eng::World w;
    eng::SceneObject* o = w.CreateObject("Root");
    eng::SceneObject* c = w.CreateObject("Kid", &o->transform());
    c->transform().SetLocalPosition({1, 0, 0});
    auto* m = c->AddComponent<Marker>();
    m->value = 4;
    m->SetEnabled(false);
    c->AddComponent<Plain>();
    Json d = eng::DumpObject(*c);
    EXPECT_EQ(d["path"], "Root/Kid");
    EXPECT_EQ(d["position"], Json::parse("[1.0, 0.0, 0.0]"));
    EXPECT_EQ(d["components"], Json::parse(R"([{"type": "Marker", "enabled": false, "value": 4},
                                                {"type": "Plain", "enabled": true}])"));
    Companion comp;
    comp.power = 2.5f;
    comp.target = o;
    // An empty vector is still written, as an empty array, and the object reference becomes its
    // name.
    EXPECT_EQ(eng::DumpRecord(comp), Json::parse(R"({"power": 2.5, "axes": [], "target": "Root"})"));
}
