// The moved-transforms list: which watched transforms a world hands over after their poses changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core_test_util.h"

using namespace eng;
using coretest::WorldTest;

namespace {

class MovedTransforms : public WorldTest {
protected:
    int tag = 0;  // any address does as a watcher here
    std::vector<Transform*> Take() {
        std::vector<Transform*> out;
        world.TakeMovedTransforms(out);
        return out;
    }
    static bool Has(const std::vector<Transform*>& v, const Transform* t) {
        return std::find(v.begin(), v.end(), t) != v.end();
    }
};

// A bus root with a pole under it and a tip under the pole; a stop sign elsewhere. Only the tip and
// the sign are watched. Each change must list exactly the watched transforms whose world pose it
// changes.
TEST_F(MovedTransforms, EveryKindOfMoveListsTheWatchedTransformsItMoves) {
    struct Rig {
        Transform &root, &pole, &tip, &sign;
    };
    struct Case {
        const char* what;
        std::function<void(Rig&)> change;
        bool tipListed, signListed;
    } cases[] = {
        {"tip local position",
         [](Rig& r) {
             r.tip.SetLocalPosition({0, 1, 0});
         },
         true, false},
        {"pole rotation",
         [](Rig& r) {
             r.pole.Rotate({0, 0, 10});
         },
         true, false},
        {"root scale",
         [](Rig& r) {
             r.root.SetLocalScale({2, 2, 2});
         },
         true, false},
        {"root position",
         [](Rig& r) {
             r.root.SetPosition({5, 0, 0});
         },
         true, false},
        {"tip re-parented", [](Rig& r) { r.tip.SetParent(&r.sign); }, true, false},
        {"sign rotation",
         [](Rig& r) {
             r.sign.LookAt({1, 0, 1});
         },
         false, true},
        {"sign under the pole", [](Rig& r) { r.sign.SetParent(&r.pole, false); }, false, true},
        {"pole off the root, same pose", [](Rig& r) { r.pole.SetParent(nullptr); }, true, false},
    };
    for (const Case& c : cases) {
        SceneObject* root = world.CreateObject("Trolleybus");
        SceneObject* pole = world.CreateObject("Pole", &root->transform());
        SceneObject* tip = world.CreateObject("Tip", &pole->transform());
        SceneObject* sign = world.CreateObject("Sign");
        tip->transform().SetWatcher(&tag);
        sign->transform().SetWatcher(&tag);
        ASSERT_FALSE(world.anyTransformMoved()) << c.what;  // watching alone lists nothing
        Rig rig{root->transform(), pole->transform(), tip->transform(), sign->transform()};
        c.change(rig);
        EXPECT_EQ(world.anyTransformMoved(), c.tipListed || c.signListed) << c.what;
        std::vector<Transform*> moved = Take();
        EXPECT_EQ(Has(moved, &tip->transform()), c.tipListed) << c.what;
        EXPECT_EQ(Has(moved, &sign->transform()), c.signListed) << c.what;
        EXPECT_EQ(moved.size(), static_cast<size_t>(c.tipListed + c.signListed)) << c.what;
        EXPECT_FALSE(world.anyTransformMoved()) << c.what;
        for (SceneObject* r : world.RootObjects()) world.DestroyImmediate(r);
    }
}

TEST_F(MovedTransforms, ListedOnceUntilTakenThenAgainOnTheNextMove) {
    SceneObject* root = world.CreateObject("Root");
    SceneObject* kid = world.CreateObject("Kid", &root->transform());
    root->transform().SetWatcher(&tag);
    kid->transform().SetWatcher(&tag);
    for (int i = 0; i < 40; ++i) root->transform().Translate({0, 0, 1});
    std::vector<Transform*> moved = Take();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0], &root->transform());  // in the order they first moved
    EXPECT_EQ(moved[1], &kid->transform());
    EXPECT_FALSE(root->transform().listedAsMoved());
    EXPECT_TRUE(Take().empty());

    kid->transform().SetLocalPosition({1, 0, 0});
    moved = Take();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], &kid->transform());
    EXPECT_EQ(kid->transform().watcher(), &tag);
}

// Transforms that stop being watched or go away while listed leave the list at once: whoever takes
// it must never get a freed transform.
TEST_F(MovedTransforms, UnwatchedAndDestroyedTransformsLeaveTheList) {
    std::vector<SceneObject*> objs;
    for (int i = 0; i < 5; ++i) {
        objs.push_back(world.CreateObject("O" + std::to_string(i)));
        objs.back()->transform().SetWatcher(&tag);
        objs.back()->transform().SetLocalPosition({1, 0, 0});
    }
    objs[1]->transform().SetWatcher(nullptr);  // from the middle
    world.DestroyImmediate(objs[4]);           // the last one, freed after the call
    world.Destroy(objs[0]);                    // the first one, at the end of the frame
    world.Frame(0.02f);
    EXPECT_EQ(world.objectCount(), 3u);
    std::vector<Transform*> moved = Take();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_TRUE(Has(moved, &objs[2]->transform()));
    EXPECT_TRUE(Has(moved, &objs[3]->transform()));

    // Unwatched, it moves without being listed; watched again, it is.
    objs[1]->transform().SetLocalPosition({2, 0, 0});
    EXPECT_FALSE(world.anyTransformMoved());
    objs[1]->transform().SetWatcher(&tag);
    objs[1]->transform().SetLocalPosition({3, 0, 0});
    EXPECT_TRUE(Has(Take(), &objs[1]->transform()));

    // A world that ends with transforms on its list ends cleanly.
    objs[2]->transform().SetLocalPosition({4, 0, 0});
    EXPECT_TRUE(world.anyTransformMoved());
}

// Taking swaps buffers: the list handed over keeps the taker's storage, and what moves while the
// taker works through it goes on the next list.
TEST_F(MovedTransforms, MovesDuringProcessingWaitForTheNextTake) {
    SceneObject* a = world.CreateObject("A");
    SceneObject* b = world.CreateObject("B");
    a->transform().SetWatcher(&tag);
    b->transform().SetWatcher(&tag);
    a->transform().SetLocalPosition({1, 0, 0});
    std::vector<Transform*> first;
    world.TakeMovedTransforms(first);
    ASSERT_EQ(first.size(), 1u);
    a->transform().SetLocalPosition({2, 0, 0});  // while `first` is being worked through
    b->transform().SetLocalPosition({2, 0, 0});
    EXPECT_EQ(first.size(), 1u);
    std::vector<Transform*> second = first;
    world.TakeMovedTransforms(second);  // the old contents are dropped
    EXPECT_EQ(second.size(), 2u);
    EXPECT_TRUE(Has(second, &a->transform()));
    EXPECT_TRUE(Has(second, &b->transform()));
}

}  // namespace
