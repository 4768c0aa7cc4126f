// Finding objects and components in the loaded scenes, and scenes coming and going.
#include <gtest/gtest.h>

#include "core_test_util.h"

using namespace eng;
using coretest::Probe;
using coretest::Trace;
using coretest::WorldTest;

namespace {

class Finds : public WorldTest {
protected:
    // Root1 (A [p1], Off (inactive) [pOff] / Deep [pDeep]), Root2 [p2] with a disabled probe
    void SetUp() override {
        WorldTest::SetUp();
        root1 = world.CreateObject("Root1");
        a = world.CreateObject("A", &root1->transform());
        off = world.CreateObject("Off", &root1->transform());
        deep = world.CreateObject("Deep", &off->transform());
        root2 = world.CreateObject("Root2");
        off->SetActive(false);  // before its components come: they have never woken
        p1 = a->AddComponent<Probe>(&trace, "p1");
        pOff = off->AddComponent<Probe>(&trace, "pOff");
        pDeep = deep->AddComponent<Probe>(&trace, "pDeep");
        p2 = root2->AddComponent<Probe>(&trace, "p2");
        p2->SetEnabled(false);
        a->SetTag("Trolleybus");
        deep->SetTag("Trolleybus");
        root2->SetTag("Trolleybus");
    }
    SceneObject *root1, *a, *off, *deep, *root2;
    Probe *p1, *pOff, *pDeep, *p2;
};

}  // namespace

TEST_F(Finds, ByTypeInHierarchyOrder) {
    EXPECT_EQ(world.FindObjectOfType<Probe>(), p1);
    // Active objects only by default; a disabled component on an active object counts.
    EXPECT_EQ(world.FindObjectsOfType<Probe>(), (std::vector<Probe*>{p1, p2}));
    EXPECT_EQ(world.FindObjectsOfType<Probe>(true), (std::vector<Probe*>{p1, pOff, pDeep, p2}));
    EXPECT_EQ(world.FindObjectsOfType<Component>().size(), 2u);  // by base type too
    EXPECT_EQ(root1->GetComponentInChildren<Probe>(), p1);
    EXPECT_EQ(off->GetComponentInChildren<Probe>(), nullptr);
    EXPECT_EQ(off->GetComponentInChildren<Probe>(true), pOff);
    EXPECT_EQ(deep->GetComponentInParent<Probe>(), pDeep);
    EXPECT_EQ(root1->GetComponentsInChildren<Probe>(true).size(), 3u);
    EXPECT_EQ(p1->GetComponent<Probe>(), p1);
}

// A component asked for once is answered from memory after that: the answer must follow components
// that come and go, whether it was one found or none, by its own type or a base.
TEST_F(Finds, ComponentLookupsFollowComponentsThatComeAndGo) {
    class Special : public Probe {
    public:
        using Probe::Probe;
    };
    class Other : public Component {};
    SceneObject* o = world.CreateObject("O");
    EXPECT_EQ(o->GetComponent<Probe>(), nullptr);
    EXPECT_EQ(o->GetComponent<Special>(), nullptr);
    auto* special = o->AddComponent<Special>(&trace, "special");
    EXPECT_EQ(o->GetComponent<Probe>(), special) << "found through its base once added";
    EXPECT_EQ(o->GetComponent<Special>(), special);
    EXPECT_EQ(o->GetComponent<Other>(), nullptr);
    auto* plain = o->AddComponent<Probe>(&trace, "plain");
    EXPECT_EQ(o->GetComponent<Probe>(), special) << "the first in order still";
    world.Destroy(special);
    EXPECT_EQ(o->GetComponent<Probe>(), special) << "findable until the end of the frame";
    world.Frame(0.02f);
    EXPECT_EQ(o->GetComponent<Probe>(), plain) << "the next once the first is gone";
    EXPECT_EQ(o->GetComponent<Special>(), nullptr);
    auto* other = o->AddComponent<Other>();
    EXPECT_EQ(o->GetComponent<Other>(), other);
    world.Destroy(other);
    world.Frame(0.02f);
    EXPECT_EQ(o->GetComponent<Other>(), nullptr) << "destroyed at the end of the frame";
    EXPECT_EQ(o->GetComponent<Probe>(), plain);
}

TEST_F(Finds, ByTagAndName) {
    EXPECT_EQ(world.FindWithTag("Trolleybus"), a);
    EXPECT_EQ(world.FindAllWithTag("Trolleybus"), (std::vector<SceneObject*>{a, root2}));
    EXPECT_EQ(world.FindAllWithTag("Trolleybus", true), (std::vector<SceneObject*>{a, deep, root2}));
    EXPECT_EQ(world.FindWithTag("MainCamera"), nullptr);
    EXPECT_TRUE(a->CompareTag("Trolleybus"));
    EXPECT_TRUE(p1->CompareTag("Trolleybus"));
    EXPECT_EQ(root1->tag(), "Untagged");
    EXPECT_EQ(world.FindByName("Deep"), nullptr);
    EXPECT_EQ(world.FindByName("Deep", true), deep);
    EXPECT_EQ(world.FindByName("Root2"), root2);
    // A path reaches inactive objects as well.
    EXPECT_EQ(world.FindByPath("Root1/Off/Deep"), deep);
}

TEST_F(Finds, WakingAnInactiveFindGivesTheUsualCalls) {
    // Finding an inactive object and switching it on wakes what never woke.
    trace.clear();
    SceneObject* found = world.FindByName("Off", true);
    ASSERT_EQ(found, off);
    found->SetActive(true);
    EXPECT_EQ(trace, (Trace{"pOff:Awake", "pDeep:Awake", "pOff:OnEnable", "pDeep:OnEnable"}));
}

TEST_F(Finds, UnloadSceneKeepsSurvivors) {
    int scene = world.BeginScene();
    SceneObject* map = world.CreateObject("Map");
    Ref<Probe> mapProbe = map->AddComponent<Probe>(&trace, "map");
    SceneObject* service = world.CreateObject("Service");
    SceneObject* serviceKid = world.CreateObject("ServiceKid", &service->transform());
    serviceKid->AddComponent<Probe>(&trace, "service");
    world.MarkSurviveLoad(serviceKid);  // marks the whole tree from its root
    EXPECT_EQ(service->sceneId(), -1);
    EXPECT_EQ(serviceKid->sceneId(), -1);
    EXPECT_EQ(map->sceneId(), scene);
    world.Frame(0.02f);
    trace.clear();

    world.UnloadScene(scene);
    EXPECT_FALSE(mapProbe);  // at once, not at the end of a frame
    EXPECT_EQ(world.FindByName("Map"), nullptr);
    EXPECT_EQ(world.FindByName("Service"), service);
    EXPECT_EQ(trace, (Trace{"map:OnDisable", "map:OnDestroy"}));
    // The objects of the first scene (made before BeginScene) are not touched either.
    EXPECT_EQ(world.FindByName("Root1"), root1);

    int next = world.BeginScene();
    EXPECT_NE(next, scene);
    EXPECT_EQ(world.CreateObject("NewMap")->sceneId(), next);
    world.Frame(0.02f);
    EXPECT_EQ(Only(trace, "service:Update").size(), 1u);
}
