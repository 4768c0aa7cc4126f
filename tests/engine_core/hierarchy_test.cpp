// Transforms and the object hierarchy: parenting, sibling order, paths, world/local conversions.
#include <gtest/gtest.h>

#include <cmath>

#include "core_test_util.h"

using namespace eng;
using coretest::WorldTest;

namespace {

::testing::AssertionResult Near(Vector3 a, Vector3 b, float tol = 1e-4f) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

::testing::AssertionResult SameRotation(Quaternion a, Quaternion b) {
    return Quaternion::Angle(a, b) < 0.01f
               ? ::testing::AssertionSuccess()
               : ::testing::AssertionFailure() << Quaternion::Angle(a, b) << " degrees apart";
}

using Hierarchy = WorldTest;

}  // namespace

TEST_F(Hierarchy, SetParentKeepsTheWorldPoseOrTheLocalValues) {
    SceneObject* parent = world.CreateObject("Parent");
    parent->transform().SetLocalPosition({10, 0, 0});
    parent->transform().SetLocalRotation(Quaternion::AngleAxis(90, Vector3::up()));
    parent->transform().SetLocalScale({2, 2, 2});

    // Kept world pose: the local values are worked out from the parent.
    SceneObject* a = world.CreateObject("A");
    a->transform().SetLocalPosition({10, 0, 5});
    a->transform().SetParent(&parent->transform(), true);
    EXPECT_TRUE(Near(a->transform().position(), {10, 0, 5}));
    EXPECT_TRUE(SameRotation(a->transform().rotation(), Quaternion::identity()));
    EXPECT_TRUE(Near(a->transform().lossyScale(), {1, 1, 1}));
    // (0,0,5) from the parent, turned back by 90 degrees: (-5,0,0), halved.
    EXPECT_TRUE(Near(a->transform().localPosition(), {-2.5f, 0, 0}));
    EXPECT_TRUE(SameRotation(a->transform().localRotation(), Quaternion::AngleAxis(-90, Vector3::up())));
    EXPECT_TRUE(Near(a->transform().localScale(), {0.5f, 0.5f, 0.5f}));

    // Kept local values: the object moves with its new parent.
    SceneObject* b = world.CreateObject("B");
    b->transform().SetLocalPosition({10, 0, 5});
    b->transform().SetParent(&parent->transform(), false);
    EXPECT_TRUE(Near(b->transform().localPosition(), {10, 0, 5}));
    // (10,0,5) doubled is (20,0,10); turned: (10,0,-20); moved: (20,0,-20).
    EXPECT_TRUE(Near(b->transform().position(), {20, 0, -20}));

    // Back to the root with the pose kept.
    a->transform().SetParent(nullptr, true);
    EXPECT_TRUE(Near(a->transform().localPosition(), {10, 0, 5}));
    EXPECT_TRUE(Near(a->transform().localScale(), {1, 1, 1}));
    EXPECT_EQ(a->transform().parent(), nullptr);
}

TEST_F(Hierarchy, NonUniformScaleUnderATurnedChild) {
    // A parent stretched along x, a child turned a quarter about up: the child's own x now lies
    // along the parent's z (not stretched) and its z along the parent's x (stretched).
    SceneObject* parent = world.CreateObject("Parent");
    parent->transform().SetLocalScale({2, 1, 1});
    SceneObject* child = world.CreateObject("Child", &parent->transform());
    child->transform().SetLocalRotation(Quaternion::AngleAxis(90, Vector3::up()));

    Transform& t = child->transform();
    EXPECT_TRUE(Near(t.lossyScale(), {1, 1, 2}));
    // The rotation stays the product of the local rotations, a unit quaternion without the scale.
    EXPECT_TRUE(SameRotation(t.rotation(), Quaternion::AngleAxis(90, Vector3::up())));
    EXPECT_NEAR(t.forward().magnitude(), 1, 1e-5f);
    EXPECT_TRUE(Near(t.forward(), Vector3::right()));
    EXPECT_TRUE(Near(t.TransformDirection(Vector3::forward()), Vector3::right()));  // direction: no scale
    EXPECT_TRUE(Near(t.TransformVector(Vector3::forward()), {2, 0, 0}));            // vector: scaled

    // Taking it out with the pose kept reproduces the same world matrix.
    Vector3 probe{0.3f, -1, 2};
    Vector3 before = t.TransformPoint(probe);
    t.SetParent(nullptr, true);
    EXPECT_TRUE(Near(t.localScale(), {1, 1, 2}));
    EXPECT_TRUE(Near(t.TransformPoint(probe), before));

    // Mirrored parents keep the sign of the scale.
    SceneObject* mirror = world.CreateObject("Mirror");
    mirror->transform().SetLocalScale({-1, 1, 1});
    SceneObject* m = world.CreateObject("M", &mirror->transform());
    EXPECT_TRUE(Near(m->transform().lossyScale(), {-1, 1, 1}));
}

TEST_F(Hierarchy, SetRotationAndPositionUnderAParent) {
    SceneObject* parent = world.CreateObject("Parent");
    parent->transform().SetLocalPosition({0, 5, 0});
    parent->transform().SetLocalRotation(Quaternion::AngleAxis(45, Vector3::up()));
    SceneObject* child = world.CreateObject("Child", &parent->transform());
    child->transform().SetPosition({1, 2, 3});
    child->transform().SetRotation(Quaternion::AngleAxis(-30, Vector3::up()));
    EXPECT_TRUE(Near(child->transform().position(), {1, 2, 3}));
    // The heading of a body turned 30 degrees to the left reads 330.
    EXPECT_NEAR(child->transform().eulerAngles().y, 330, 1e-3f);
    EXPECT_NEAR(child->transform().localEulerAngles().y, 285, 1e-3f);
    child->transform().SetPositionAndRotation({0, 0, 0}, Quaternion::identity());
    EXPECT_TRUE(Near(child->transform().position(), {0, 0, 0}));
    EXPECT_TRUE(SameRotation(child->transform().rotation(), Quaternion::identity()));
}

TEST_F(Hierarchy, WorldAndLocalConversions) {
    SceneObject* o = world.CreateObject("O");
    Transform& t = o->transform();
    t.SetLocalPosition({1, 2, 3});
    t.SetLocalRotation(Quaternion::AngleAxis(90, Vector3::up()));
    t.SetLocalScale({2, 2, 2});
    // Local (0,0,1) is 2 m ahead along the object's forward, which is world right.
    EXPECT_TRUE(Near(t.TransformPoint({0, 0, 1}), {3, 2, 3}));
    EXPECT_TRUE(Near(t.InverseTransformPoint({3, 2, 3}), {0, 0, 1}));
    EXPECT_TRUE(Near(t.InverseTransformDirection(Vector3::right()), Vector3::forward()));
    EXPECT_TRUE(Near(t.right(), Vector3::back()));
    EXPECT_TRUE(Near(t.up(), Vector3::up()));
    Vector3 p{-4, 0.5f, 7};
    EXPECT_TRUE(Near(t.InverseTransformPoint(t.TransformPoint(p)), p));
    EXPECT_TRUE(Near(t.worldToLocalMatrix().MultiplyPoint3x4(t.localToWorldMatrix().MultiplyPoint3x4(p)), p));

    // Translate moves along the own axes unless told the world's.
    t.Translate({0, 0, 1});
    EXPECT_TRUE(Near(t.position(), {2, 2, 3}));
    t.Translate({0, 0, 1}, true);
    EXPECT_TRUE(Near(t.position(), {2, 2, 4}));
    // Rotate in the own frame, then about the world's axes.
    t.SetLocalRotation(Quaternion::identity());
    t.Rotate({0, 90, 0});
    t.Rotate({90, 0, 0});  // own x is now world back: pitch about it
    EXPECT_TRUE(Near(t.forward(), Vector3::down()));
    t.SetLocalRotation(Quaternion::identity());
    t.Rotate(Vector3::right(), 90, true);
    EXPECT_TRUE(Near(t.forward(), Vector3::down()));
}

TEST_F(Hierarchy, LookAtAndRotateAround) {
    SceneObject* o = world.CreateObject("O");
    o->transform().LookAt(Vector3{5, 0, 0});  // looking at +X from the origin: yaw 90
    EXPECT_NEAR(o->transform().eulerAngles().y, 90, 1e-3f);
    EXPECT_TRUE(Near(o->transform().forward(), Vector3::right()));
    // Looking at its own position changes nothing.
    o->transform().LookAt(Vector3{0, 0, 0});
    EXPECT_TRUE(Near(o->transform().forward(), Vector3::right()));

    // (1,0,0) about the origin by 90 degrees about up goes to (0,0,-1), turning the object too.
    SceneObject* r = world.CreateObject("R");
    r->transform().SetPosition({1, 0, 0});
    r->transform().RotateAround({0, 0, 0}, Vector3::up(), 90);
    EXPECT_TRUE(Near(r->transform().position(), {0, 0, -1}));
    EXPECT_NEAR(r->transform().eulerAngles().y, 90, 1e-3f);
    // About another pivot.
    r->transform().SetPosition({3, 0, 2});
    r->transform().RotateAround({2, 0, 2}, Vector3::up(), -90);
    EXPECT_TRUE(Near(r->transform().position(), {2, 0, 3}));

    // A child looks at a point in world terms even under a turned parent.
    SceneObject* parent = world.CreateObject("P");
    parent->transform().SetLocalRotation(Quaternion::AngleAxis(70, Vector3::up()));
    SceneObject* c = world.CreateObject("C", &parent->transform());
    c->transform().LookAt(Vector3{0, 0, -3});
    EXPECT_TRUE(Near(c->transform().forward(), Vector3::back()));
}

TEST_F(Hierarchy, PoseVersionFollowsAncestors) {
    SceneObject* root = world.CreateObject("Root");
    SceneObject* kid = world.CreateObject("Kid", &root->transform());
    auto v = kid->transform().poseVersion();
    root->transform().SetLocalPosition({1, 0, 0});
    EXPECT_NE(kid->transform().poseVersion(), v);
    EXPECT_TRUE(Near(kid->transform().position(), {1, 0, 0}));
    v = kid->transform().poseVersion();
    root->transform().SetLocalPosition({2, 0, 0});  // twice without reading in between
    EXPECT_NE(kid->transform().poseVersion(), v);
}

TEST_F(Hierarchy, SiblingOrder) {
    SceneObject* p = world.CreateObject("P");
    SceneObject* a = world.CreateObject("A", &p->transform());
    SceneObject* b = world.CreateObject("B", &p->transform());
    SceneObject* c = world.CreateObject("C", &p->transform());
    EXPECT_EQ(a->transform().GetSiblingIndex(), 0);
    EXPECT_EQ(c->transform().GetSiblingIndex(), 2);
    c->transform().SetSiblingIndex(0);
    ASSERT_EQ(p->transform().childCount(), 3);
    EXPECT_EQ(p->transform().GetChild(0), &c->transform());
    EXPECT_EQ(p->transform().GetChild(1), &a->transform());
    EXPECT_EQ(p->transform().GetChild(2), &b->transform());
    EXPECT_EQ(p->transform().GetChild(3), nullptr);
    a->transform().SetSiblingIndex(99);  // clamped to the end
    EXPECT_EQ(a->transform().GetSiblingIndex(), 2);
    // Re-parenting appends.
    SceneObject* q = world.CreateObject("Q");
    b->transform().SetParent(&q->transform());
    EXPECT_EQ(p->transform().childCount(), 2);
    EXPECT_EQ(b->transform().GetSiblingIndex(), 0);
    // A parent cannot become its own descendant.
    q->transform().SetParent(&b->transform());
    EXPECT_EQ(q->transform().parent(), nullptr);
    EXPECT_TRUE(b->transform().IsChildOf(q->transform()));
    EXPECT_TRUE(b->transform().IsChildOf(b->transform()));
    EXPECT_FALSE(q->transform().IsChildOf(b->transform()));
    EXPECT_EQ(&b->transform().root(), &q->transform());
}

TEST_F(Hierarchy, RootOrderCanBeChangedAndSkipsDestroyedRoots) {
    SceneObject* r1 = world.CreateObject("R1");
    SceneObject* r2 = world.CreateObject("R2");
    SceneObject* r3 = world.CreateObject("R3");
    r3->transform().SetSiblingIndex(0);
    auto roots = world.RootObjects();
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0], r3);
    EXPECT_EQ(roots[1], r1);
    EXPECT_EQ(r2->transform().GetSiblingIndex(), 2);
    world.DestroyImmediate(r1);
    EXPECT_EQ(r2->transform().GetSiblingIndex(), 1);
    r2->transform().SetSiblingIndex(0);
    EXPECT_EQ(world.RootObjects().front(), r2);
    EXPECT_EQ(world.RootObjects().size(), 2u);
}

TEST_F(Hierarchy, FindByPath) {
    SceneObject* root = world.CreateObject("Root");
    SceneObject* a = world.CreateObject("A", &root->transform());
    SceneObject* b = world.CreateObject("B", &a->transform());
    world.CreateObject("B", &a->transform());  // same name later: the first one wins
    // A second root of the same name that holds the path the first lacks.
    SceneObject* root2 = world.CreateObject("Root");
    SceneObject* x = world.CreateObject("X", &root2->transform());

    EXPECT_EQ(root->transform().Find("A/B"), &b->transform());
    EXPECT_EQ(root->transform().Find(""), &root->transform());
    EXPECT_EQ(root->transform().Find("A/Nope"), nullptr);
    EXPECT_EQ(world.FindByPath("Root/A/B"), b);
    EXPECT_EQ(world.FindByPath("/Root/A/B"), b);
    EXPECT_EQ(world.FindByPath("Root"), root);
    EXPECT_EQ(world.FindByPath("Root/X"), x);
    EXPECT_EQ(world.FindByPath("Root/A/B/C"), nullptr);
    EXPECT_EQ(world.FindByPath("Nope"), nullptr);
    EXPECT_EQ(world.FindByPath(""), nullptr);
}

TEST_F(Hierarchy, ChildrenFollowTheParentsScene) {
    world.BeginScene();
    SceneObject* keeper = world.CreateObject("Keeper");
    world.MarkSurviveLoad(keeper);
    SceneObject* plain = world.CreateObject("Plain");
    EXPECT_EQ(keeper->sceneId(), -1);
    EXPECT_EQ(plain->sceneId(), world.activeSceneId());
    SceneObject* kid = world.CreateObject("Kid", &plain->transform());
    kid->transform().SetParent(&keeper->transform());
    EXPECT_EQ(kid->sceneId(), -1);
    EXPECT_EQ(world.CreateObject("New", &keeper->transform())->sceneId(), -1);
}
