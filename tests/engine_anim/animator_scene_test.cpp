// An animation controller written in a scene file, as the vehicle templates define door leaves.
#include <gtest/gtest.h>

#include "engine/anim/anim.h"
#include "engine/core/world.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_file.h"
#include "tests/support/succeeded.h"

using namespace eng;

namespace {

// Both states have equal "from" and "to" and a duration of 0, so each is a fixed pose and the
// swing comes from the one-second transitions. The controller has no parameter list: "Open" and
// "Close" exist because the conditions name them. The leaf must stay a child called "Leaf", since
// the tracks find it by that name.
const char* kScene = R"({
  "scene": "Doors",
  "objects": [
    {"name": "FrontDoor", "components": [{
      "type": "Animator",
      "controller": {
        "name": "DoorLeaf",
        "states": [
          {"name": "Close", "duration": 0,
           "tracks": [{"target": "Leaf", "property": "localRotation", "from": [0, 0, 0], "to": [0, 0, 0]}]},
          {"name": "Open", "duration": 0,
           "tracks": [
             {"target": "Leaf", "property": "localRotation", "from": [0, -85, 0], "to": [0, -85, 0]},
             {"target": "Leaf", "property": "localPosition", "from": [0.1, 0, 0], "to": [0.1, 0, 0]}]}
        ],
        "transitions": [
          {"from": "Close", "to": "Open", "duration": 1, "conditions": [{"parameter": "Open"}]},
          {"from": "Open", "to": "Close", "duration": 1, "conditions": [{"parameter": "Close"}]}
        ]
      }}],
     "children": [{"name": "Leaf"}]}
  ]
})";

}  // namespace

TEST(AnimatorScene, DoorControllerFromAFile) {
    // The scene names its component by the string "Animator", so the type has to be registered
    // before the JSON is built.
    ComponentRegistry::AddModule(RegisterAnimComponents);
    World w;
    auto b = BuildSceneJson(w, Json::parse(kScene), "Doors.json");
    ASSERT_TRUE(trolleysim_test::Succeeded(b));
    w.WakeTrees(b->roots);
    auto* a = w.FindByName("FrontDoor")->GetComponent<Animator>();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->controller().states.size(), 2u);
    a->SetBool("Open", true);
    a->SetBool("Close", false);
    // 1.1 s leaves a little room after the one-second transition, so the leaf has settled at -85
    // degrees and x = 0.1.
    w.RunFor(1.1f, 1.0f / 32);
    EXPECT_EQ(a->GetCurrentStateName(), "Open");
    const Transform& leaf = w.FindByPath("FrontDoor/Leaf")->transform();
    EXPECT_LT(Quaternion::Angle(leaf.localRotation(), Quaternion::Euler(0, -85, 0)), 0.05f);
    EXPECT_NEAR(leaf.localPosition().x, 0.1f, 1e-5);
}
