// Component lifecycle: wake, enable, start, updates, disable, activation, and guarded calls.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core_test_util.h"

using namespace eng;
using coretest::Probe;
using coretest::Trace;
using coretest::WorldTest;

namespace {

using Lifecycle = WorldTest;

// Builds an object whose components wait for WakeTree, as the scene loader and template copies do.
Probe* AttachDeferred(SceneObject* o, Trace* t, const std::string& id) {
    // The true flag holds back Awake and OnEnable. Ownership moves into the call with the
    // unique_ptr; the returned pointer is just for access, and the cast holds because the
    // component was created as a Probe right here.
    return static_cast<Probe*>(o->AttachComponent(std::make_unique<Probe>(t, id), true));
}

}  // namespace

// Waking runs in two full rounds, so an OnEnable may rely on every component of the batch having
// had its Awake. In the same way, all Starts come before the first FixedUpdate.
TEST_F(Lifecycle, SceneLoadWakesEverythingBeforeEnablingAnythingThenStartsBeforeUpdates) {
    SceneObject* root = world.CreateObject("Root");
    SceneObject* kid = world.CreateObject("Kid", &root->transform());
    SceneObject* other = world.CreateObject("Other");
    AttachDeferred(root, &trace, "root");
    AttachDeferred(kid, &trace, "kid");
    AttachDeferred(other, &trace, "other");
    EXPECT_TRUE(trace.empty());

    // Only the two roots are passed; the kid is reached through its parent, directly after it and
    // before the next root.
    world.WakeTrees({root, other});
    EXPECT_EQ(trace, (Trace{"root:Awake", "kid:Awake", "other:Awake", "root:OnEnable", "kid:OnEnable",
                            "other:OnEnable"}));
    trace.clear();

    world.Frame(0.02f);  // one physics step
    EXPECT_EQ(trace, (Trace{"root:Start", "kid:Start", "other:Start", "root:FixedUpdate", "kid:FixedUpdate",
                            "other:FixedUpdate", "root:Update", "kid:Update", "other:Update",
                            "root:LateUpdate", "kid:LateUpdate", "other:LateUpdate"}));
}

// When AddComponent returns, Awake and OnEnable have already run, but Start has not: it waits for
// the next frame. Callers must not count on anything the new component sets up in Start.
TEST_F(Lifecycle, AddComponentAtRunTimeWakesAndEnablesInsideTheCall) {
    SceneObject* o = world.CreateObject("O");
    world.Frame(0.02f);
    o->AddComponent<Probe>(&trace, "p");
    EXPECT_EQ(trace, (Trace{"p:Awake", "p:OnEnable"}));
    trace.clear();
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"p:Start", "p:FixedUpdate", "p:Update", "p:LateUpdate"}));
}

// Adds a probe from inside one of its own callbacks.
class Spawner : public Component {
public:
    Spawner(Trace* t, std::string when_, std::string newId_)
        : trace(t), when(std::move(when_)), newId(std::move(newId_)) {}
    Trace* trace;
    std::string when, newId;
    // Limits the spawner to one probe; without it every later pass would add another.
    bool done = false;
    void Spawn(const char* now) {
        if (done || when != now) return;
        done = true;
        // Awake and OnEnable of the probe log inside this call, so the "added in" entry comes
        // after them in the trace.
        gameObject().AddComponent<Probe>(trace, newId);
        trace->push_back(std::string("added in ") + now);
    }
    void FixedUpdate() override { Spawn("FixedUpdate"); }
    void Update() override { Spawn("Update"); }
    void LateUpdate() override { Spawn("LateUpdate"); }
};

TEST_F(Lifecycle, ComponentAddedDuringAPassStartsBeforeItsFirstUpdate) {
    // Added in the first of two physics steps: it starts before the second step's FixedUpdate and
    // has no Update in the pass it was added in.
    SceneObject* o = world.CreateObject("O");
    o->AddComponent<Spawner>(&trace, "FixedUpdate", "new");
    // 0.04 s gives two physics steps: the spawner acts in the first, and the new probe starts and
    // gets its FixedUpdate in the second.
    world.Frame(0.04f);
    EXPECT_EQ(trace, (Trace{"new:Awake", "new:OnEnable", "added in FixedUpdate", "new:Start",
                            "new:FixedUpdate", "new:Update", "new:LateUpdate"}));

    // Added in Update: no LateUpdate in that frame, and the next frame starts it first thing.
    trace.clear();
    SceneObject* o2 = world.CreateObject("O2");
    o2->AddComponent<Spawner>(&trace, "Update", "late");
    world.Frame(0.02f);
    // The trace is filtered because the "new" probe on the first object is still logging in the
    // same frames.
    EXPECT_EQ(Only(trace, "late"), (Trace{"late:Awake", "late:OnEnable"}));
    trace.clear();
    world.Frame(0.02f);
    EXPECT_EQ(Only(trace, "late"),
              (Trace{"late:Start", "late:FixedUpdate", "late:Update", "late:LateUpdate"}));
    // Looks at the unfiltered trace: the pending Start runs ahead of the FixedUpdate of components
    // that have been there longer.
    EXPECT_EQ(trace.front(), "late:Start");
}

// Adding a component to an inactive object calls nothing. The first activation runs Awake and
// OnEnable inside SetActive; later ones repeat only the enable and disable calls.
TEST_F(Lifecycle, InactiveObjectsWakeOnFirstActivationOnly) {
    SceneObject* o = world.CreateObject("O");
    o->SetActive(false);
    Probe* p = o->AddComponent<Probe>(&trace, "p");
    EXPECT_TRUE(trace.empty());
    world.Frame(0.02f);
    EXPECT_TRUE(trace.empty());  // no calls at all while inactive
    o->SetActive(true);
    EXPECT_EQ(trace, (Trace{"p:Awake", "p:OnEnable"}));
    o->SetActive(false);
    o->SetActive(true);
    EXPECT_EQ(trace, (Trace{"p:Awake", "p:OnEnable", "p:OnDisable", "p:OnEnable"}));
    trace.clear();
    world.Frame(0.02f);
    // The earlier frame ran while the object was inactive and so did not use up Start; it is still
    // due here.
    EXPECT_EQ(trace.front(), "p:Start");
    EXPECT_TRUE(p->isActiveAndEnabled());
}

// activeSelf is the object's own flag, while activeInHierarchy also depends on its ancestors.
// Callbacks follow the second: a child whose own flag stays true is still disabled along with its
// parent.
TEST_F(Lifecycle, ActiveSelfAndActiveInHierarchy) {
    SceneObject* parent = world.CreateObject("Parent");
    SceneObject* child = world.CreateObject("Child", &parent->transform());
    SceneObject* off = world.CreateObject("Off", &parent->transform());
    off->SetActive(false);
    child->AddComponent<Probe>(&trace, "child");
    off->AddComponent<Probe>(&trace, "off");
    // Drops the child's Awake and OnEnable, so that the trace below holds just the changes caused
    // by the parent.
    trace.clear();

    parent->SetActive(false);
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_EQ(trace, (Trace{"child:OnDisable"}));  // "off" was never enabled

    // Switching the parent back on does not override a child's own flag, so "off" stays inactive
    // and logs nothing.
    parent->SetActive(true);
    EXPECT_EQ(trace, (Trace{"child:OnDisable", "child:OnEnable"}));
    EXPECT_FALSE(off->activeInHierarchy());

    // Moving under an inactive parent deactivates; out again reactivates.
    SceneObject* dark = world.CreateObject("Dark");
    dark->SetActive(false);
    trace.clear();
    // The new parent's state applies inside SetParent; both callbacks are logged without a frame
    // being run.
    child->transform().SetParent(&dark->transform());
    child->transform().SetParent(nullptr);
    EXPECT_EQ(trace, (Trace{"child:OnDisable", "child:OnEnable"}));
}

TEST_F(Lifecycle, EnablingAndDisablingAComponent) {
    SceneObject* o = world.CreateObject("O");
    Probe* p = o->AddComponent<Probe>(&trace, "p");
    // Uses up Start before the trace is cleared. The expected trace then shows that enabling again
    // does not bring a second Start, and that the frame spent disabled adds no updates.
    world.Frame(0.02f);
    trace.clear();
    p->SetEnabled(false);
    EXPECT_FALSE(p->isActiveAndEnabled());
    world.Frame(0.02f);
    p->SetEnabled(false);  // no change, no call
    p->SetEnabled(true);
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"p:OnDisable", "p:OnEnable", "p:FixedUpdate", "p:Update", "p:LateUpdate"}));
}

TEST_F(Lifecycle, ComponentDisabledBeforeWakeIsWokenButNotEnabled) {
    SceneObject* o = world.CreateObject("O");
    Probe* p = AttachDeferred(o, &trace, "p");
    // Before the wake, SetEnabled just records the flag, so these three calls leave the trace
    // empty and the last one decides.
    p->SetEnabled(false);  // a scene file says "enabled": false
    p->SetEnabled(true);   // and a tool flips it back before the wake: nothing may run before Awake
    p->SetEnabled(false);
    EXPECT_TRUE(trace.empty());
    // Awake does not depend on the enabled flag; a disabled component is woken too and merely
    // lacks OnEnable. Enabling it later gives OnEnable at once and Start in the next frame.
    world.WakeTree(*o);
    EXPECT_EQ(trace, (Trace{"p:Awake"}));
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"p:Awake"}));  // not started while disabled
    p->SetEnabled(true);
    world.Frame(0.02f);
    EXPECT_EQ(trace,
              (Trace{"p:Awake", "p:OnEnable", "p:Start", "p:FixedUpdate", "p:Update", "p:LateUpdate"}));
}

TEST_F(Lifecycle, StartIsSkippedWhileDisabledAndRunsOnceLater) {
    SceneObject* o = world.CreateObject("O");
    Probe* p = o->AddComponent<Probe>(&trace, "p");
    // Disabled before its first frame, the probe keeps its Start pending. The second frame runs
    // it, and the toggle before the third must not bring it back.
    p->SetEnabled(false);
    world.Frame(0.02f);
    p->SetEnabled(true);
    world.Frame(0.02f);
    p->SetEnabled(false);
    p->SetEnabled(true);
    world.Frame(0.02f);
    EXPECT_EQ(Only(trace, "p:Start").size(), 1u);
    EXPECT_EQ(Only(trace, "p:Awake").size(), 1u);
}

// Throws from the callback named in `where`, through a Ref that was never set.
class Thrower : public Component {
public:
    explicit Thrower(std::string where_) : where(std::move(where_)) {}
    std::string where;
    Ref<Probe> missing;
    void Check(const char* now) {
        // The arrow on the empty reference throws before Add is entered. The comparison is by
        // text, since where is a std::string.
        if (where == now) missing->Add("never");
    }
    void Awake() override { Check("Awake"); }
    void Start() override { Check("Start"); }
    void FixedUpdate() override { Check("FixedUpdate"); }
    void Update() override { Check("Update"); }
    void LateUpdate() override { Check("LateUpdate"); }
};

// Each callback is guarded on its own: the exception is logged and goes no further, so the probe
// added after the thrower still gets its Update in that frame.
TEST_F(Lifecycle, AThrowingCallbackIsLoggedAndTheNextComponentStillRuns) {
    for (const char* where : {"Awake", "Start", "FixedUpdate", "Update", "LateUpdate"}) {
        SCOPED_TRACE(where);
        records.clear();
        trace.clear();
        SceneObject* o = world.CreateObject(std::string("Bad") + where);
        // For "Awake" the throw happens inside this call, and the test relies on AddComponent
        // returning normally all the same.
        o->AddComponent<Thrower>(where);
        o->AddComponent<Probe>(&trace, "after");
        // 0.02 s is a single physics step, so even the FixedUpdate case throws once and the count
        // of one log entry holds.
        world.Frame(0.02f);
        ASSERT_EQ(CountLogs(LogLevel::Exception), 1);
        const std::string& msg = records.back().message;
        EXPECT_NE(msg.find("Thrower on 'Bad"), std::string::npos) << msg;
        EXPECT_NE(msg.find(where), std::string::npos) << msg;
        EXPECT_NE(msg.find("Probe"), std::string::npos) << msg;  // the type of the missing reference
        EXPECT_EQ(Only(trace, "after:Update").size(), 1u);
        // A thrower left in the world would throw again in the next round's frame and spoil that
        // count.
        world.DestroyImmediate(o);
    }
}

TEST_F(Lifecycle, RefOfNoneThrowsNullReferenceError) {
    Ref<Probe> none;
    EXPECT_FALSE(none);
    EXPECT_TRUE(none == nullptr);
    EXPECT_THROW(none->Add("x"), NullReferenceError);
    EXPECT_THROW(*none, NullReferenceError);
    SceneObject* o = world.CreateObject("O");
    Ref<Probe> p = o->AddComponent<Probe>(&trace, "p");
    Ref<Component> base = p;  // converts to a base
    EXPECT_TRUE(base == p.get());
    EXPECT_NO_THROW(p->Add("y"));
    // Destroying the object takes its component along, and both references turn empty, the
    // converted one included. Code that keeps a Ref across a destruction has to test it again
    // before use.
    world.DestroyImmediate(o);
    EXPECT_FALSE(p);
    EXPECT_FALSE(base);
    EXPECT_THROW(p->Add("z"), NullReferenceError);
}

TEST_F(Lifecycle, LogNamesForObjectsAndComponents) {
    SceneObject* o = world.CreateObject("Troll1");
    Probe* p = o->AddComponent<Probe>(&trace, "p");
    EXPECT_EQ(o->logName(), "'Troll1'");
    EXPECT_EQ(p->logName(), "Probe on 'Troll1'");
    // The type name comes without its namespace: Probe lives in coretest.
    EXPECT_STREQ(p->typeName(), "Probe");
    // Read through the base class, the name must still be the component's own, because logging
    // code may hold just an Object.
    const Object& asObject = *p;
    EXPECT_EQ(asObject.logName(), "Probe on 'Troll1'");
}

// Toggles other components from its Update.
class Toggler : public Component {
public:
    // Both lists borrow their pointers, so the listed components have to outlive the pass.
    std::vector<Component*> offOn;  // disabled and enabled again
    std::vector<Component*> off;    // disabled
    void Update() override {
        for (Component* c : offOn) {
            c->SetEnabled(false);
            c->SetEnabled(true);
        }
        for (Component* c : off) c->SetEnabled(false);
    }
};

// Components update in the order they were added: before, toggler, after, gone. Toggling alters
// the set of enabled components in the middle of that pass, which must neither repeat a component
// nor drop one that is enabled again.
TEST_F(Lifecycle, TogglingDuringAPassCallsEachComponentAtMostOnce) {
    SceneObject* o = world.CreateObject("O");
    Probe* before = o->AddComponent<Probe>(&trace, "before");  // updated before the toggler runs
    Toggler* t = o->AddComponent<Toggler>();
    Probe* after = o->AddComponent<Probe>(&trace, "after");
    Probe* gone = o->AddComponent<Probe>(&trace, "gone");
    // The list includes the toggler itself, so the component whose Update is running is switched
    // off and on as well.
    t->offOn = {before, after, t};
    t->off = {gone};
    world.Frame(0.02f);
    EXPECT_EQ(Only(trace, "before:Update").size(), 1u);
    EXPECT_EQ(Only(trace, "after:Update").size(), 1u);  // not lost for the frame
    // Disabled before its turn came, so it is skipped in this very pass and not just from the next
    // frame on.
    EXPECT_EQ(Only(trace, "gone:Update").size(), 0u);
    // Being enabled again during Update does not cost the LateUpdate of that frame, unlike being
    // newly added during Update.
    EXPECT_EQ(Only(trace, "before:LateUpdate").size(), 1u);
    trace.clear();
    // A second frame would expose a component that the toggling had left registered twice or not
    // at all.
    world.Frame(0.02f);
    EXPECT_EQ(Only(trace, "before:Update").size(), 1u);
    EXPECT_EQ(Only(trace, "after:Update").size(), 1u);
}
