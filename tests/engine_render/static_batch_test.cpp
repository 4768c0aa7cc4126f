// Still parts joined into few meshes: the same picture from far fewer draws.
#include "engine/render/gpu_context.h"
#include "render_fixture.h"

using namespace eng;

namespace {

struct Block {
    SceneObject* root = nullptr;
    StaticBatch* batch = nullptr;
    MeshRenderer* glass = nullptr;  // transparent: drawn on its own, far to near
    MeshRenderer* lamp = nullptr;   // has its own material copy: changes at run time
    MeshRenderer* hidden = nullptr;
    std::shared_ptr<Material> roadMaterial;
    int parts = 0;  // renderers that may be joined
};

// Under a turned, moved and scaled root: two rows of houses in two colours on both sides of the
// 150 m cell line at x = 0, a road, a shelter of glass, a signal lamp and a house switched off.
Block BuildBlock(World& w) {
    Block b;
    b.root = w.CreateObject("Block");
    b.root->transform().SetPosition({1, 0, 2});
    b.root->transform().SetEulerAngles({0, 10, 0});
    b.root->transform().SetLocalScale({1.2f, 1, 1.2f});
    b.batch = b.root->AddComponent<StaticBatch>();
    auto walls = rt::Flat({0.8f, 0.7f, 0.5f, 1});
    auto brick = rt::Flat({0.6f, 0.25f, 0.2f, 1});
    for (int i = 0; i < 8; ++i) {
        SceneObject* h = CreatePrimitive(w, PrimitiveType::Box, "House", &b.root->transform());
        h->transform().SetLocalPosition(
            {-8.0f + 2.2f * static_cast<float>(i), 1, 6 + static_cast<float>(i % 2) * 3.0f});
        h->transform().SetLocalScale({1.5f, 2 + static_cast<float>(i % 3), 1.5f});
        h->transform().SetLocalEulerAngles({0, 15.0f * static_cast<float>(i), 0});
        h->GetComponent<MeshRenderer>()->SetSharedMaterial(i % 2 ? walls : brick);
        ++b.parts;
    }
    SceneObject* road = CreatePrimitive(w, PrimitiveType::Plane, "Road", &b.root->transform());
    road->transform().SetLocalScale({3, 1, 3});
    b.roadMaterial = rt::Flat({0.4f, 0.4f, 0.42f, 1});
    road->GetComponent<MeshRenderer>()->SetSharedMaterial(b.roadMaterial);
    road->GetComponent<MeshRenderer>()->castShadows = false;
    ++b.parts;

    auto glassMat = rt::Flat({0.5f, 0.7f, 0.9f, 0.4f});
    glassMat->SetRenderQueue(3000);
    SceneObject* glass = CreatePrimitive(w, PrimitiveType::Box, "Glass", &b.root->transform());
    glass->transform().SetLocalPosition({2, 1, 3});
    b.glass = glass->GetComponent<MeshRenderer>();
    b.glass->SetSharedMaterial(glassMat);

    SceneObject* lamp = CreatePrimitive(w, PrimitiveType::Sphere, "Lamp", &b.root->transform());
    lamp->transform().SetLocalPosition({-3, 2.5f, 3});
    b.lamp = lamp->GetComponent<MeshRenderer>();
    b.lamp->SetSharedMaterial(walls);
    b.lamp->material()->SetColor({0, 1, 0, 1});

    SceneObject* off = CreatePrimitive(w, PrimitiveType::Box, "Switched off", &b.root->transform());
    off->transform().SetLocalPosition({0, 3, 4});
    b.hidden = off->GetComponent<MeshRenderer>();
    b.hidden->SetEnabled(false);

    SceneObject* sun = w.CreateObject("Sun");
    sun->transform().SetEulerAngles({50, 60, 0});
    sun->AddComponent<Light>();
    SceneObject* cam = w.CreateObject("Camera");
    cam->transform().SetPosition({1, 6, -8});
    cam->transform().LookAt(Vector3{1, 1, 6});
    cam->AddComponent<Camera>();
    return b;
}

int Triangles(const std::vector<MeshRenderer*>& rs) {
    int n = 0;
    for (MeshRenderer* r : rs) n += r->GetComponent<MeshFilter>()->mesh()->triangleCount();
    return n;
}

TEST(StaticBatchHeadless, JoinsOnlyWhatCanBeJoinedAndKeepsTheParts) {
    ASSERT_FALSE(gpu::available());
    World w;
    Block b = BuildBlock(w);
    w.Frame(1.0f / 60);
    EXPECT_FALSE(b.batch->joined()) << "without a screen the parts stay as they are";
    int partTriangles = 0;
    for (MeshRenderer* r : b.root->GetComponentsInChildren<MeshRenderer>())
        if (r != b.glass && r != b.lamp && r != b.hidden)
            partTriangles += r->GetComponent<MeshFilter>()->mesh()->triangleCount();

    // Brick and walls on each side of the cell line, and the road: five meshes.
    EXPECT_EQ(b.batch->Join(), 5);
    EXPECT_EQ(b.batch->Join(), 5) << "joined once";
    EXPECT_EQ(b.batch->joinedRenderers(), b.parts);
    EXPECT_EQ(Triangles(b.batch->batches()), partTriangles);
    for (MeshRenderer* r : b.batch->batches()) {
        EXPECT_EQ(r->transform().parent(), &b.root->transform());
        EXPECT_EQ(r->castShadows, r->sharedMaterial() != b.roadMaterial) << "the road casts none";
    }
    EXPECT_TRUE(b.glass->enabled());
    EXPECT_TRUE(b.lamp->enabled());
    EXPECT_FALSE(b.hidden->enabled());
    EXPECT_NE(w.FindByName("House", true), nullptr) << "the parts' objects stay";
}

class StaticBatchDrawn : public rt::GlSuite {};

TEST_F(StaticBatchDrawn, TheJoinedBlockLooksTheSameFromFewerDraws) {
    Block b = BuildBlock(world());
    b.batch->SetEnabled(false);  // not joined at start: the picture of the parts first
    auto before = FrameAndRead();
    const int drawsBefore = renderer().stats().drawCalls;
    ASSERT_FALSE(b.batch->joined());

    b.batch->Join();
    auto after = FrameAndRead();
    EXPECT_LE(renderer().stats().drawCalls, drawsBefore - 8);
    int differing = 0, worst = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Color32 p = before->GetPixel32(x, y), q = after->GetPixel32(x, y);
            int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            worst = std::max(worst, d);
            differing += d > 2;
        }
    EXPECT_LT(differing, kWidth * kHeight / 500) << "worst difference " << worst;

    // Switching the block off hides the joined meshes with it.
    b.root->SetActive(false);
    auto gone = FrameAndRead();
    int changed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) changed += gone->GetPixel32(x, y) != after->GetPixel32(x, y);
    EXPECT_GT(changed, kWidth * kHeight / 10);
}

TEST_F(StaticBatchDrawn, JoinsWhenItStartsWithAScreen) {
    Block b = BuildBlock(world());
    world().Frame(1.0f / 60);
    EXPECT_TRUE(b.batch->joined());
    EXPECT_EQ(b.batch->joinedRenderers(), b.parts);
}

}  // namespace
