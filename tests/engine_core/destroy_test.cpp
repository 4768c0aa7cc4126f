// Destruction: deferred to the end of the frame, immediate for tools and scene unloads, and safe
// from inside the callbacks and tasks of what is being destroyed (run these under ASan).
#include <gtest/gtest.h>

#include "core_test_util.h"

using namespace eng;
using coretest::Probe;
using coretest::Trace;
using coretest::WorldTest;

namespace {

using Destruction = WorldTest;

// Destroys its target from Update, then checks on it later in the same frame and at its end.
class Destroyer : public Component {
public:
    Ref<SceneObject> target;
    Ref<Probe> targetProbe;
    bool foundByName = false, foundByTag = false, foundByType = false, refAlive = false;
    bool goneAtEnd = false;
    void Update() override {
        if (!target) return;
        world().Destroy(target.get());
        StartTask(CheckAtEnd());
    }
    void LateUpdate() override {
        if (!target) return;
        foundByName = world().FindByName("Target") == target.get();
        foundByTag = world().FindWithTag("Doomed") == target.get();
        foundByType = world().FindObjectOfType<Probe>() == targetProbe.get();
        refAlive = targetProbe && target->isDestroyed();
    }
    Task CheckAtEnd() {
        co_await EndOfFrame{};
        goneAtEnd = !target && !targetProbe && world().FindByName("Target") == nullptr &&
                    world().FindWithTag("Doomed") == nullptr;
    }
};

}  // namespace

TEST_F(Destruction, IsDeferredToTheEndOfTheFrame) {
    SceneObject* target = world.CreateObject("Target");
    target->SetTag("Doomed");
    Probe* p = target->AddComponent<Probe>(&trace, "target");
    SceneObject* kid = world.CreateObject("Kid", &target->transform());
    Ref<Probe> kidProbe = kid->AddComponent<Probe>(&trace, "kid");
    Destroyer* d = world.CreateObject("Destroyer")->AddComponent<Destroyer>();
    world.Frame(0.02f);  // starts
    size_t before = world.objectCount();
    trace.clear();

    d->target = target;
    d->targetProbe = p;
    world.Frame(0.02f);
    EXPECT_TRUE(d->foundByName);
    EXPECT_TRUE(d->foundByTag);
    EXPECT_TRUE(d->foundByType);
    EXPECT_TRUE(d->refAlive);
    EXPECT_TRUE(d->goneAtEnd);
    EXPECT_FALSE(kidProbe);
    EXPECT_EQ(world.objectCount(), before - 2);
    // The target still got its calls in the frame it was destroyed in, then one disable and one
    // destroy each, children first.
    EXPECT_EQ(Only(trace, "target"), (Trace{"target:FixedUpdate", "target:Update", "target:LateUpdate",
                                            "target:OnDisable", "target:OnDestroy"}));
    EXPECT_EQ(Only(trace, "kid:OnD"), (Trace{"kid:OnDisable", "kid:OnDestroy"}));
    EXPECT_EQ(trace[6], "kid:OnDisable");  // before the parent's

    trace.clear();
    world.Frame(0.02f);
    EXPECT_TRUE(trace.empty());
}

TEST_F(Destruction, DestroyingAChildLeavesTheParentAndItsOtherChildren) {
    SceneObject* parent = world.CreateObject("Parent");
    parent->AddComponent<Probe>(&trace, "parent");
    SceneObject* a = world.CreateObject("A", &parent->transform());
    SceneObject* b = world.CreateObject("B", &parent->transform());
    SceneObject* c = world.CreateObject("C", &parent->transform());
    world.Destroy(b);
    EXPECT_EQ(parent->transform().childCount(), 3);  // until the end of the frame
    world.Frame(0.02f);
    ASSERT_EQ(parent->transform().childCount(), 2);
    EXPECT_EQ(c->transform().GetSiblingIndex(), 1);
    EXPECT_EQ(world.FindByPath("Parent/C"), c);
    EXPECT_EQ(world.FindByPath("Parent/B"), nullptr);
    EXPECT_EQ(Only(trace, "parent:OnD").size(), 0u);
    world.DestroyImmediate(a);
    EXPECT_EQ(parent->transform().childCount(), 1);
    EXPECT_EQ(world.RootObjects().size(), 1u);
}

TEST_F(Destruction, DestroyingAComponentLeavesItsObject) {
    SceneObject* o = world.CreateObject("O");
    Probe* p = o->AddComponent<Probe>(&trace, "p");
    Ref<Probe> ref = p;
    o->AddComponent<Probe>(&trace, "other");
    world.Frame(0.02f);
    trace.clear();
    world.Destroy(p);
    EXPECT_EQ(o->GetComponent<Probe>(), p);  // still there this frame
    world.Frame(0.02f);
    EXPECT_FALSE(ref);
    ASSERT_NE(o->GetComponent<Probe>(), nullptr);
    EXPECT_EQ(o->GetComponent<Probe>()->id, "other");
    EXPECT_EQ(o->components().size(), 1u);
    EXPECT_EQ(Only(trace, "p:OnD"), (Trace{"p:OnDisable", "p:OnDestroy"}));
    EXPECT_EQ(Only(trace, "other:Update").size(), 1u);
}

TEST_F(Destruction, DestroyImmediateAndRefsReadNoneAtOnce) {
    SceneObject* o = world.CreateObject("O");
    Ref<SceneObject> ro = o;
    Ref<Probe> rp = o->AddComponent<Probe>(&trace, "p");
    world.DestroyImmediate(o);
    EXPECT_FALSE(ro);
    EXPECT_FALSE(rp);
    EXPECT_EQ(world.objectCount(), 0u);
    EXPECT_TRUE(world.RootObjects().empty());
    EXPECT_EQ(Only(trace, "p:OnD"), (Trace{"p:OnDisable", "p:OnDestroy"}));
    world.DestroyImmediate(nullptr);
    world.Destroy(static_cast<SceneObject*>(nullptr));
    world.Frame(0.02f);
}

TEST_F(Destruction, InactiveObjectsThatNeverWokeGetNoOnDestroy) {
    SceneObject* o = world.CreateObject("O");
    o->SetActive(false);
    o->AddComponent<Probe>(&trace, "p");
    world.Destroy(o);
    world.Frame(0.02f);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(world.objectCount(), 0u);
}

// OnDestroy destroys further objects: an empty root, and one with a component.
class Chain : public Component {
public:
    Ref<SceneObject> next;
    Trace* trace = nullptr;
    void OnDestroy() override {
        if (trace) trace->push_back("chain:" + gameObject().name());
        if (next) world().Destroy(next.get());
    }
};

TEST_F(Destruction, ChainsOfDestructionFromOnDestroy) {
    SceneObject* first = world.CreateObject("First");
    SceneObject* second = world.CreateObject("Second");
    SceneObject* empty = world.CreateObject("Empty");  // no components at all
    SceneObject* keep = world.CreateObject("Keep");
    Chain* c1 = first->AddComponent<Chain>();
    c1->trace = &trace;
    c1->next = second;
    Chain* c2 = second->AddComponent<Chain>();
    c2->trace = &trace;
    c2->next = empty;
    world.Destroy(first);
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"chain:First", "chain:Second"}));
    auto roots = world.RootObjects();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0], keep);
    EXPECT_EQ(world.objectCount(), 1u);

    // The same during an unload, where deletion happens inside the call.
    world.BeginScene();
    SceneObject* a = world.CreateObject("A");
    SceneObject* lone = world.CreateObject("Lone");
    world.MarkSurviveLoad(lone);  // survives the unload, but the chain destroys it
    Chain* ca = a->AddComponent<Chain>();
    ca->next = lone;
    world.UnloadScene(world.activeSceneId());
    for (SceneObject* r : world.RootObjects()) EXPECT_FALSE(r->name().empty());  // no dangling roots
    world.Frame(0.02f);
    EXPECT_EQ(world.FindByName("Lone"), nullptr);
    EXPECT_EQ(world.RootObjects().size(), 1u);
}

// Destroys its own object (or its whole scene) right away and then keeps using itself.
class SelfDestroyer : public Component {
public:
    int counter = 0;
    bool unload = false;
    void Update() override {
        if (unload)
            world().UnloadScene(gameObject().sceneId());
        else
            world().DestroyImmediate(&gameObject());
        counter += 1;  // this must still be valid memory
        name();        // and so must the object
    }
    Task Suicide() {
        co_await NextFrame{};
        world().DestroyImmediate(&gameObject());
        counter += 10;
        co_await NextFrame{};  // stopped: never resumes
        counter += 100;
    }
};

TEST_F(Destruction, ACallbackMayDestroyItsOwnObjectAtOnceAndReturnSafely) {
    Ref<SelfDestroyer> a = world.CreateObject("A")->AddComponent<SelfDestroyer>();
    world.Frame(0.02f);
    EXPECT_FALSE(a);
    EXPECT_EQ(world.objectCount(), 0u);

    world.BeginScene();
    SelfDestroyer* b = world.CreateObject("B")->AddComponent<SelfDestroyer>();
    b->unload = true;
    world.CreateObject("Sibling")->AddComponent<Probe>(&trace, "sibling");
    world.Frame(0.02f);
    EXPECT_EQ(world.objectCount(), 0u);
    EXPECT_TRUE(Only(trace, "sibling:Update").empty());  // unloaded before its turn

    SelfDestroyer* c = world.CreateObject("C")->AddComponent<SelfDestroyer>();
    c->SetEnabled(false);
    Ref<SelfDestroyer> rc = c;
    c->StartTask(c->Suicide());
    world.Frame(0.02f);
    world.Frame(0.02f);
    EXPECT_FALSE(rc);
    EXPECT_EQ(world.runningTaskCount(), 0u);
}

// OnDisable that switches a sibling back on while the object is being destroyed.
class Reviver : public Component {
public:
    Ref<Component> sibling;
    void OnDisable() override {
        if (sibling) sibling->SetEnabled(true);
    }
};

TEST_F(Destruction, ReEnablingDuringDestructionLeavesNothingBehind) {
    SceneObject* o = world.CreateObject("O");
    Probe* p = o->AddComponent<Probe>(&trace, "p");
    Reviver* r = o->AddComponent<Reviver>();
    r->sibling = p;
    p->SetEnabled(false);
    world.Frame(0.02f);
    world.Destroy(o);
    world.Frame(0.02f);
    trace.clear();
    // A component left in the update list after its memory went would be called here (ASan).
    for (int i = 0; i < 3; ++i) world.Frame(0.02f);
    EXPECT_TRUE(trace.empty());
}

// OnDestroy still sees the other components of its object.
class Sees : public Component {
public:
    explicit Sees(bool* out_) : out(out_) {}
    bool* out;
    void OnDestroy() override { *out = GetComponent<Probe>() != nullptr; }
};

TEST_F(Destruction, OnDestroySeesItsSiblings) {
    for (bool probeFirst : {false, true}) {
        SCOPED_TRACE(probeFirst ? "probe first" : "probe second");
        bool saw = false;
        SceneObject* o = world.CreateObject("O");
        if (probeFirst) o->AddComponent<Probe>(&trace, "p");
        o->AddComponent<Sees>(&saw);
        if (!probeFirst) o->AddComponent<Probe>(&trace, "p");
        world.Destroy(o);
        world.Frame(0.02f);
        EXPECT_TRUE(saw);
    }
}

// From OnDestroy: makes a child under its own dying object and tries to move another object there.
class Clinger : public Component {
public:
    Ref<SceneObject> made;
    Ref<SceneObject> mover;
    void OnDestroy() override {
        made = world().CreateObject("Late child", &transform());
        if (mover) mover->transform().SetParent(&transform());
    }
};

TEST_F(Destruction, ObjectsMadeUnderADyingObjectGoWithIt) {
    SceneObject* o = world.CreateObject("O");
    SceneObject* bystander = world.CreateObject("Bystander");
    Clinger* c = o->AddComponent<Clinger>();
    c->mover = bystander;
    world.DestroyImmediate(o);
    EXPECT_EQ(world.FindByName("Late child", true), nullptr);
    EXPECT_EQ(world.objectCount(), 1u);
    EXPECT_EQ(bystander->transform().parent(), nullptr);  // stayed where it was
    EXPECT_EQ(world.RootObjects(), (std::vector<SceneObject*>{bystander}));
    world.Frame(0.02f);
}
