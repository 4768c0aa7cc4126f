// The engine's contracts: a handle (object, component, parent, task owner, scene id) given to a world
// that does not own it, a frame run from inside a frame, an index out of range. Each is a fault of
// the calling code, stopped by an assertion where assertions are on (the ci and debug builds) before
// it can corrupt a world's lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/world.h"

using namespace eng;

namespace {

class Plain : public Component {};

class Waiter : public Component {
public:
    Task Wait() { co_await NextFrame{}; }
};

// Runs a frame of its own world from its Update.
class FrameInFrame : public Component {
public:
    void Update() override { world().Frame(1.0f / 60.0f); }
};

struct Fault {
    const char* what;
    std::function<void()> act;
    const char* says;  // part of the assertion's message
};

TEST(ContractDeathTest, AFaultOfTheCallerStopsTheProgramNamingIt) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are off in this build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Fault faults[] = {
        {"destroying another world's object",
         [] {
             World mine, other;
             mine.Destroy(other.CreateObject("Theirs"));
         },
         "destroying an object of another world"},
        {"destroying another world's component",
         [] {
             World mine, other;
             mine.Destroy(other.CreateObject("Theirs")->AddComponent<Plain>());
         },
         "destroying a component of another world"},
        {"destroying another world's object at once",
         [] {
             World mine, other;
             mine.DestroyImmediate(other.CreateObject("Theirs"));
         },
         "destroying an object of another world"},
        {"making an object under another world's parent",
         [] {
             World mine, other;
             mine.CreateObject("Child", &other.CreateObject("Parent")->transform());
         },
         "a parent of another world"},
        {"moving an object under another world's parent",
         [] {
             World mine, other;
             SceneObject* child = mine.CreateObject("Child");
             child->transform().SetParent(&other.CreateObject("Parent")->transform());
         },
         "a parent of another world"},
        {"starting a task for another world's component",
         [] {
             World mine, other;
             auto* waiter = other.CreateObject("Theirs")->AddComponent<Waiter>();
             (void)mine.StartTask(*waiter, waiter->Wait());
         },
         "a task owner of another world"},
        {"unloading a scene the world never began",
         [] {
             World w;
             w.UnloadScene(w.activeSceneId() + 7);
         },
         "a scene id this world never began"},
        {"running a frame from inside a frame",
         [] {
             World w;
             w.CreateObject("Runner")->AddComponent<FrameInFrame>();
             w.Frame(1.0f / 60.0f);
         },
         "World::Frame called from inside a frame"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        EXPECT_DEATH(f.act(), f.says);
    }
#endif
}

// The same calls with their own world's handles go through: the checks refuse only the fault.
TEST(Contract, TheOwnWorldsHandlesAreAccepted) {
    World w;
    SceneObject* parent = w.CreateObject("Parent");
    SceneObject* child = w.CreateObject("Child", &parent->transform());
    SceneObject* other = w.CreateObject("Other");
    child->transform().SetParent(&other->transform());
    auto* waiter = other->AddComponent<Waiter>();
    EXPECT_TRUE(w.StartTask(*waiter, waiter->Wait()).running());
    w.Destroy(parent->AddComponent<Plain>());
    w.Destroy(parent);
    w.Frame(1.0f / 60.0f);
    EXPECT_EQ(w.FindByName("Parent"), nullptr);
    w.DestroyImmediate(other);
    EXPECT_EQ(w.FindByName("Child", true), nullptr);
    const int scene = w.BeginScene();
    w.CreateObject("InTheScene");
    w.UnloadScene(scene);
    w.Frame(1.0f / 60.0f);
    EXPECT_EQ(w.FindByName("InTheScene", true), nullptr);
}

}  // namespace
