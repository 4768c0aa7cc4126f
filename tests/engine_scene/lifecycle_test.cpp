// When components are called while scenes load, change and templates are copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/scene_manager.h"
#include "tests/engine_scene/scene_test_util.h"
#include "tests/support/succeeded.h"
#include "tests/support/temp_dir.h"

using namespace scenetest;

namespace {

// Keeps the events that begin with the prefix, in the order they were logged, so a whole phase can
// be compared as a list.
std::vector<std::string> Only(const std::vector<std::string>& events, const std::string& prefix) {
    std::vector<std::string> out;
    for (auto& e : events)
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

// Returns -1 if nothing matches, which lies before any real index. An order check on a phase that
// never ran therefore still holds, so the tests check separately that the events are there.
ptrdiff_t LastIndexOf(const std::vector<std::string>& v, const std::string& prefix) {
    ptrdiff_t last = -1;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].rfind(prefix, 0) == 0) last = static_cast<ptrdiff_t>(i);
    return last;
}

// The counterpart for the start of a phase: without a match it returns the length of the list,
// past any real index. "Last of one phase before first of the next" is then a single comparison of
// the two results.
ptrdiff_t FirstIndexOf(const std::vector<std::string>& v, const std::string& prefix) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].rfind(prefix, 0) == 0) return static_cast<ptrdiff_t>(i);
    return static_cast<ptrdiff_t>(v.size());
}

// Allows for rounding: a position set in the world and read back has gone through the parent's
// rotation and scale.
bool Near(eng::Vector3 a, eng::Vector3 b) {
    return eng::Vector3::Distance(a, b) < 1e-4f;
}

}  // namespace

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class SceneLifecycle : public SceneTest {};

TEST_F(SceneLifecycle, AtLoadEveryWakePrecedesEveryEnableAndStartsComeBeforeUpdates) {
    eng::World w;
    ASSERT_TRUE(trolleysim_test::Succeeded(eng::SceneManager::Of(w).LoadSceneNow("Order")));
    // A reference to the live log, not a copy: after the clear below it shows the events of the
    // next step.
    const auto& ev = Events();
    // A wakes first and already sees its peer C, which wakes later, so references are resolved
    // before the first Awake. B carries two components and is logged twice.
    EXPECT_EQ(Only(ev, "Awake:"),
              (std::vector<std::string>{"Awake:A peer=C", "Awake:B", "Awake:B", "Awake:C peer=A",
                                        "Awake:Lamp peer=Bulb value=7", "Awake:Bulb"}));
    // B appears once here although two of its components woke: one of them is not enabled.
    EXPECT_EQ(Only(ev, "OnEnable:"), (std::vector<std::string>{"OnEnable:A", "OnEnable:B", "OnEnable:C",
                                                               "OnEnable:Lamp", "OnEnable:Bulb"}));
    EXPECT_LT(LastIndexOf(ev, "Awake:"), FirstIndexOf(ev, "OnEnable:"));
    EXPECT_EQ(Count(ev, "Start:"), 0u);   // not before the first frame
    EXPECT_EQ(Count(ev, "Awake:D"), 0u);  // inactive: not woken

    Events().clear();
    w.Frame(0.02f);
    // Five, the same number as were enabled; the component of B that is switched off woke but does
    // not start.
    EXPECT_EQ(Count(ev, "Start:"), 5u);
    EXPECT_LT(LastIndexOf(ev, "Start:"), FirstIndexOf(ev, "FixedUpdate:"));
    EXPECT_LT(LastIndexOf(ev, "Start:"), FirstIndexOf(ev, "Update:"));
    EXPECT_EQ(Count(ev, "Update:"), 5u);

    // The inactive object wakes when switched on.
    Events().clear();
    // The second argument lets the search find inactive objects; D is still inactive here. Both
    // events come inside SetActive, with no frame in between.
    w.FindByName("D", true)->SetActive(true);
    EXPECT_EQ(ev, (std::vector<std::string>{"Awake:D", "OnEnable:D"}));
}

TEST_F(SceneLifecycle, InstantiateWakesAndEnablesInsideTheCallAndStartsBeforeTheFirstUpdate) {
    eng::World w;
    eng::SceneObject* parent = w.CreateObject("Parent");
    // The parent is moved, turned and scaled so that local and world values differ. Were the
    // position below taken as local, the scale of 2 alone would put y at 4 instead of 2.
    parent->transform().SetPosition({0, 0, 10});
    parent->transform().SetRotation(eng::Quaternion::Euler(0, 90, 0));
    parent->transform().SetLocalScale({2, 2, 2});
    // An unknown template gives an error result, turned here into a null pointer for the assert to
    // catch.
    const eng::Template* t = eng::Templates::Get("Lamp").value_or(nullptr);
    ASSERT_TRUE(t);
    Events().clear();

    eng::SceneObject* lamp =
        eng::Instantiate(*t, &parent->transform(), {1, 2, 3}, eng::Quaternion::identity());
    ASSERT_TRUE(lamp);
    // Both objects, parent first, are woken before either is enabled, and all four events are
    // logged by the time the call returns.
    EXPECT_EQ(Events(), (std::vector<std::string>{"Awake:Lamp (Clone) peer=Bulb value=7", "Awake:Bulb",
                                                  "OnEnable:Lamp (Clone)", "OnEnable:Bulb"}));
    EXPECT_EQ(lamp->name(), "Lamp (Clone)");
    EXPECT_EQ(lamp->transform().parent(), &parent->transform());
    EXPECT_TRUE(Near(lamp->transform().position(), {1, 2, 3}));
    EXPECT_TRUE(Near(lamp->transform().eulerAngles(), {0, 0, 0}));
    // Position and rotation were given for the world, but the scale is copied as it stands in the
    // template and not divided by the parent's 2.
    EXPECT_EQ(lamp->transform().localScale(), eng::Vector3(1, 1, 3));  // the template's own scale

    Events().clear();
    lamp->SetName("Lamp");  // as callers do after the copy
    w.Frame(0.02f);
    // Start logs the new name, so it ran after the renaming. Callers can still set up a copy
    // between Instantiate and the next frame.
    EXPECT_EQ(Only(Events(), "Start:"), (std::vector<std::string>{"Start:Lamp", "Start:Bulb"}));
    EXPECT_LT(LastIndexOf(Events(), "Start:"), FirstIndexOf(Events(), "FixedUpdate:"));
    EXPECT_LT(LastIndexOf(Events(), "Start:"), FirstIndexOf(Events(), "Update:"));

    // Two copies are independent: each one's reference points at its own child.
    eng::SceneObject* second = eng::Instantiate(*t);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->transform().parent(), nullptr);
    // The peer must be the Bulb of this very copy. Had the reference been carried over unchanged,
    // both lamps would share one.
    EXPECT_EQ(second->GetComponent<Lifecycle>()->peer.get(), &second->transform().GetChild(0)->gameObject());
    EXPECT_NE(second->GetComponent<Lifecycle>()->peer.get(), lamp->GetComponent<Lifecycle>()->peer.get());
}

// Waking depends on the whole chain of parents: the lamp's own objects are switched on, but the
// hidden parent holds them back.
TEST_F(SceneLifecycle, InstantiateUnderAnInactiveParentWakesOnActivation) {
    eng::World w;
    eng::SceneObject* parent = w.CreateObject("Hidden");
    parent->SetActive(false);
    Events().clear();
    eng::SceneObject* lamp = eng::Instantiate("Lamp", &parent->transform(), {}, eng::Quaternion::identity());
    ASSERT_TRUE(lamp);
    // The copy exists, yet nothing has been called on it.
    EXPECT_TRUE(Events().empty());
    parent->SetActive(true);
    // Two of each, for the lamp and its bulb, all within the parent's SetActive.
    EXPECT_EQ(Count(Events(), "Awake:"), 2u);
    EXPECT_EQ(Count(Events(), "OnEnable:"), 2u);
}

TEST_F(SceneLifecycle, AFaultyCopyLeavesNothingAndIsLogged) {
    eng::World w;
    // The first child is sound and the second names an unknown component type, so the copy fails
    // when part of it could already be built. The last argument is the origin that the error
    // message quotes.
    eng::Template bad(
        "Bad", eng::Json::parse(R"({"name": "Bad", "children": [{"components": [{"type": "Lifecycle"}]},
                                                 {"components": [{"type": "Nope"}]}]})"),
        "made in a test");
    size_t count = w.objectCount();
    EXPECT_EQ(eng::Instantiate(bad, nullptr, {}, eng::Quaternion::identity()), nullptr);
    // The parts built before the fault must be removed as well, and the empty log below shows that
    // none of them was woken.
    EXPECT_EQ(w.objectCount(), count);
    EXPECT_TRUE(Events().empty());
    ASSERT_EQ(errors_.size(), 1u);
    // The message leads to the spot: origin, path of the object and index of the component. The
    // child has no name in the JSON and appears as "Object".
    EXPECT_NE(errors_[0].find(
                  "made in a test: object \"Bad/Object\", components[0]: unknown component type \"Nope\""),
              std::string::npos)
        << errors_[0];

    // An unknown template name is handled the same way: a null pointer and one more logged error,
    // no exception.
    EXPECT_EQ(eng::Instantiate("NoSuchTemplate", nullptr, {}, eng::Quaternion::identity()), nullptr);
    EXPECT_EQ(errors_.size(), 2u);
}

// ---------------------------------------------------------------- scene changes

TEST_F(SceneLifecycle, AnUnreadableSceneListIsAnErrorNotACrash) {
    // Two ways to break a reader: a number too large for a double, and arrays nested 200 deep.
    const std::string lists[] = {"[\"Order\", 1e400]", std::string(200, '[') + std::string(200, ']')};
    for (const std::string& list : lists) {
        SCOPED_TRACE(list);
        trolleysim_test::TempDir dir;
        std::filesystem::create_directories(dir.path() / "scenes");
        std::ofstream(dir.path() / "scenes" / "list.json") << list;
        // The content folder is a global setting, so the old one is kept and put back after the
        // read. That has to come before the assert below, which would leave the test at once and
        // pass the temporary folder on.
        const auto before = eng::Paths::ContentDir();
        eng::Paths::SetContentDir(dir.path());
        eng::World w;
        errors_.clear();
        EXPECT_TRUE(eng::SceneManager::Of(w).sceneList().empty());
        eng::Paths::SetContentDir(before);
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_NE(errors_[0].find("scene list: scenes/list.json: JSON"), std::string::npos) << errors_[0];
    }
}

TEST_F(SceneLifecycle, SceneListNamesAndNumbers) {
    eng::World w;
    auto& sm = eng::SceneManager::Of(w);
    EXPECT_EQ(sm.sceneList(), (std::vector<std::string>{"Order", "Second", "Broken", "Street"}));
    EXPECT_EQ(sm.sceneCount(), 4);
    EXPECT_EQ(sm.SceneIndex("Second"), 1);
    // A name that is not in the list gives -1, not an error.
    EXPECT_EQ(sm.SceneIndex("Nowhere"), -1);
    EXPECT_EQ(sm.activeSceneName(), "");

    // A number outside the list is refused at once: the operation comes back finished and failed,
    // with no frame needed.
    auto op = sm.LoadScene(99);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->failed());
    EXPECT_NE(op->error().find("no scene number 99"), std::string::npos);
}

// LoadSceneNow does its work inside the call, while LoadScene only files a request that the next
// frame carries out. The test goes through both and follows what is kept, what is destroyed and in
// which order.
TEST_F(SceneLifecycle, ReplacingTheSceneUnloadsTheOldOneNextFrameAndKeepsSurvivors) {
    eng::World w;
    auto& sm = eng::SceneManager::Of(w);
    eng::SceneObject* before = w.CreateObject("MadeBeforeTheFirstScene");
    eng::SceneObject* survivor = w.CreateObject("Survivor");
    survivor->AddComponent<Lifecycle>();
    w.MarkSurviveLoad(survivor);
    // Tests as false once its object is destroyed; the plain pointer would dangle after the load.
    eng::Ref<eng::SceneObject> beforeRef(before);

    ASSERT_TRUE(trolleysim_test::Succeeded(sm.LoadSceneNow("Order")));
    // Objects made before the first scene belong to no file, but they go with the change unless
    // marked to survive.
    EXPECT_FALSE(beforeRef);
    EXPECT_EQ(sm.activeSceneName(), "Order");
    EXPECT_EQ(sm.activeSceneIndex(), 0);
    // One frame lets the components of the first scene start and run; the log is then cleared so
    // that it holds only the change.
    w.Frame(0.02f);
    Events().clear();

    // By number this time: 1 is "Second" in the list.
    auto op = sm.LoadScene(1);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(op->progress(), 0.0f);
    EXPECT_TRUE(sm.loadPending());
    EXPECT_TRUE(w.FindByName("A"));
    EXPECT_TRUE(Events().empty());  // nothing happens until the next frame

    w.Frame(0.02f);
    ASSERT_TRUE(op->isDone());
    EXPECT_FALSE(op->failed()) << op->error();
    EXPECT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(op->sceneName(), "Second");
    EXPECT_EQ(sm.activeSceneName(), "Second");
    EXPECT_EQ(sm.activeSceneIndex(), 1);
    EXPECT_FALSE(w.FindByName("A", true));
    EXPECT_FALSE(w.FindByName("D", true));
    EXPECT_TRUE(w.FindByName("E"));
    // Compares the pointer, so it must be the same object and not a new one of that name.
    EXPECT_EQ(w.FindByName("Survivor"), survivor);
    EXPECT_TRUE(survivor->GetComponent<Lifecycle>()->isActiveAndEnabled());

    const auto& ev = Events();
    // Old components: disabled, then destroyed; the never-enabled one and the inactive one are
    // destroyed without a disable; the survivor hears nothing.
    for (const char* n : {"A", "C", "Lamp", "Bulb"}) {
        SCOPED_TRACE(n);
        EXPECT_LT(IndexOf(ev, std::string("OnDisable:") + n), IndexOf(ev, std::string("OnDestroy:") + n));
        EXPECT_GE(IndexOf(ev, std::string("OnDisable:") + n), 0);
    }
    // B has two components and only one was enabled: a single OnDisable, but two OnDestroy, since
    // both had woken.
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "OnDisable:B"), 1);
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "OnDestroy:B"), 2);
    EXPECT_EQ(Count(ev, "OnDisable:D"), 0u);
    EXPECT_EQ(Count(ev, "OnDestroy:D"), 0u);  // never woken, so never told
    EXPECT_EQ(Count(ev, "OnDisable:Survivor"), 0u);
    EXPECT_EQ(Count(ev, "OnDestroy:Survivor"), 0u);
    // The old scene is gone before the new one wakes, and the new one starts in the same frame.
    EXPECT_LT(LastIndexOf(ev, "OnDestroy:"), IndexOf(ev, "Awake:E"));
    EXPECT_LT(IndexOf(ev, "OnEnable:E"), IndexOf(ev, "Start:E"));
    EXPECT_LT(IndexOf(ev, "Start:E"), IndexOf(ev, "Update:E"));
}

// The file "Broken" can be read but refers to an id that does not exist. The new scene has to be
// proven good before the old one is touched, or a failure would leave the world empty.
TEST_F(SceneLifecycle, AFailedSceneChangeLeavesTheOldSceneRunning) {
    eng::World w;
    auto& sm = eng::SceneManager::Of(w);
    ASSERT_TRUE(trolleysim_test::Succeeded(sm.LoadSceneNow("Second")));
    w.Frame(0.02f);
    size_t count = w.objectCount();
    Events().clear();
    errors_.clear();

    auto op = sm.LoadScene("Broken");
    w.Frame(0.02f);
    ASSERT_TRUE(op->isDone());
    EXPECT_TRUE(op->failed());
    // Names the file, the object, the component and the field, so the fault can be found without a
    // debugger.
    EXPECT_NE(op->error().find(
                  "scenes/Broken.json: object \"G\", component Lifecycle, field \"peer.ref\": unknown id "
                  "\"nobody\""),
              std::string::npos)
        << op->error();
    ASSERT_EQ(errors_.size(), 1u);
    // The log and the operation carry the same text, and it is logged just once.
    EXPECT_EQ(errors_[0], op->error());
    EXPECT_EQ(w.objectCount(), count);
    EXPECT_EQ(sm.activeSceneName(), "Second");
    EXPECT_TRUE(w.FindByName("E"));
    EXPECT_EQ(Count(Events(), "OnDisable:"), 0u);
    // The objects of the failed scene were never woken, so none of their code ran.
    EXPECT_EQ(Count(Events(), "Awake:"), 0u);
    EXPECT_EQ(Count(Events(), "Update:E"), 1u);  // still running

    // What the running scene makes after the failure still goes with it on the next change.
    eng::Ref<eng::SceneObject> late(w.CreateObject("MadeAfterTheFailure"));
    eng::Result<> nowhere = sm.LoadSceneNow("Nowhere");
    EXPECT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error(), "scene not loaded: scenes/Nowhere.json: file not found");
    ASSERT_TRUE(trolleysim_test::Succeeded(sm.LoadSceneNow("Order")));
    EXPECT_FALSE(late);
    EXPECT_FALSE(w.FindByName("E", true));
}

TEST_F(SceneLifecycle, LoadFromAPathAndRestartByName) {
    eng::World w;
    auto& sm = eng::SceneManager::Of(w);
    // The scene lies in a folder of its own, outside the content folder and its list.
    TempContent other(Files{{"elsewhere/Yard.json", R"({"scene": "Yard", "objects": [{"name": "Y"}]})"}});
    std::string path = other.file("elsewhere/Yard.json").string();
    ASSERT_TRUE(trolleysim_test::Succeeded(sm.LoadSceneNow(path)));
    EXPECT_EQ(sm.activeSceneName(), "Yard");
    // Loaded by path, the scene has a name but no place in the list.
    EXPECT_EQ(sm.activeSceneIndex(), -1);
    eng::Ref<eng::SceneObject> y(w.FindByName("Y"));
    ASSERT_TRUE(y);

    // The name alone is not in the list, so the manager has to know where the active scene came
    // from in order to load it again.
    auto op = sm.LoadScene(sm.activeSceneName());
    w.Frame(0.02f);
    EXPECT_FALSE(op->failed()) << op->error();
    EXPECT_FALSE(y);  // the old copy is gone, a new one is there
    // Found by the same name, while the old reference is empty: the object was made anew, not
    // kept.
    EXPECT_TRUE(w.FindByName("Y"));
}

TEST_F(SceneLifecycle, ALaterRequestReplacesAnEarlierOne) {
    eng::World w;
    auto& sm = eng::SceneManager::Of(w);
    auto first = sm.LoadScene("Order");
    auto second = sm.LoadScene("Second");
    // The replaced request is finished as failed at once, before any frame, so code waiting for it
    // is not left hanging.
    EXPECT_TRUE(first->isDone());
    EXPECT_TRUE(first->failed());
    w.Frame(0.02f);
    EXPECT_TRUE(second->isDone());
    EXPECT_FALSE(second->failed());
    // "Order" must not have been loaded even briefly or in part: not even its inactive objects may
    // be found.
    EXPECT_FALSE(w.FindByName("A", true));
    EXPECT_TRUE(w.FindByName("E"));
}

TEST_F(SceneLifecycle, TheShippedEmptySceneIsFirstInTheRealList) {
    // Switches from the test scenes to the content folder of the source tree, so this checks the
    // real list.
    eng::Paths::SetContentDir(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content");
    eng::World w;
    auto& sm = eng::SceneManager::Of(w);
    ASSERT_FALSE(sm.sceneList().empty());
    EXPECT_EQ(sm.sceneList()[0], "Empty");
    EXPECT_TRUE(trolleysim_test::Succeeded(sm.LoadSceneNow("Empty")));
    EXPECT_EQ(sm.activeSceneName(), "Empty");
    // Fifty frames of 0.02 seconds: the scene must not only load empty but also stay empty while
    // it runs.
    w.RunFor(1.0f, 0.02f);
    EXPECT_EQ(w.objectCount(), 0u);
}
