// RectTransform placement: anchors, pivots and offsets at two screen sizes, the canvas scaler,
// nesting, rotation and scale.
#include <cmath>
#include <functional>

#include "ui_test_util.h"

namespace uitest {
namespace {

using eng::Rect;
using eng::Vector2;

void ExpectRect(const Rect& r, const Rect& want, const char* what) {
    EXPECT_NEAR(r.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(r.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(r.width, want.width, 1e-3f) << what;
    EXPECT_NEAR(r.height, want.height, 1e-3f) << what;
}

struct LayoutCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
    std::function<Rect(float W, float H)> expected;  // screen pixels
};

const LayoutCase kCases[] = {
    // A fixed-size box, its centre 10 right and 20 up from the screen centre.
    {"centred",
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {100, 50},
     {10, 20},
     [](float W, float H) {
         return Rect{W / 2 + 10 - 50, H / 2 + 20 - 25, 100, 50};
     }},
    // Pinned to the bottom-left corner by its own bottom-left corner.
    {"bottom left",
     {0, 0},
     {0, 0},
     {0, 0},
     {100, 40},
     {5, 5},
     [](float, float) {
         return Rect{5, 5, 100, 40};
     }},
    // Pinned to the top-right corner by its own top-right corner, 10 in from both edges.
    {"top right",
     {1, 1},
     {1, 1},
     {1, 1},
     {50, 50},
     {-10, -10},
     [](float W, float H) {
         return Rect{W - 60, H - 60, 50, 50};
     }},
    // Stretched over the screen, 10 in from the left, 20 from the bottom, 30 right, 40 top.
    {"stretched",
     {0, 0},
     {1, 1},
     {0.5f, 0.5f},
     {-40, -60},
     {-10, -10},
     [](float W, float H) {
         return Rect{10, 20, W - 40, H - 60};
     }},
    // A bar along the top edge, 80 high, 10 in from each side.
    {"top bar",
     {0, 1},
     {1, 1},
     {0.5f, 1},
     {-20, 80},
     {0, 0},
     [](float W, float H) {
         return Rect{10, H - 80, W - 20, 80};
     }},
};

class LayoutTest : public UiTest {};

TEST_F(LayoutTest, AnchorsAndPivotsFollowTheScreen) {
    for (Vector2 screen : {Vector2{800, 600}, Vector2{1920, 1080}}) {
        ui().SetScreenSize(screen);
        for (const LayoutCase& c : kCases) {
            eng::SceneObject* o = world.CreateObject(c.name, &canvasObject->transform());
            auto* rt = o->AddComponent<eng::RectTransform>();
            rt->anchorMin = c.anchorMin;
            rt->anchorMax = c.anchorMax;
            rt->pivot = c.pivot;
            rt->sizeDelta = c.sizeDelta;
            rt->anchoredPosition = c.anchoredPosition;
            ExpectRect(rt->screenRect(), c.expected(screen.x, screen.y), c.name);
            world.DestroyImmediate(o);
        }
    }
}

TEST_F(LayoutTest, OffsetsSetTheCornersOfAStretchedRect) {
    auto* rt = Make("panel", nullptr, {}, {})->GetComponent<eng::RectTransform>();
    rt->Stretch();
    rt->SetOffsetMin({10, 20});
    rt->SetOffsetMax({-30, -40});
    ExpectRect(rt->screenRect(), {10, 20, 760, 540}, "offsets");
    EXPECT_NEAR(rt->offsetMin().x, 10, 1e-4f);
    EXPECT_NEAR(rt->offsetMax().y, -40, 1e-4f);
    // The local rectangle is relative to the pivot (the centre here).
    ExpectRect(rt->rect(), {-380, -270, 760, 540}, "local");
}

TEST_F(LayoutTest, ChildrenAreLaidOutInTheirParentsRect) {
    eng::SceneObject* panel = Make("panel", nullptr, {0, 0}, {200, 100});
    eng::SceneObject* badge = Make("badge", panel, {0, 0}, {50, 20}, {1, 0});
    badge->GetComponent<eng::RectTransform>()->pivot = {1, 0};
    // The panel spans 300..500 x 250..350; the badge sits in its bottom-right corner.
    ExpectRect(badge->GetComponent<eng::RectTransform>()->screenRect(), {450, 250, 50, 20}, "badge");

    auto* rt = badge->GetComponent<eng::RectTransform>();
    rt->SetSizeWithCurrentAnchors(eng::RectTransform::Axis::Horizontal, 80);
    EXPECT_NEAR(rt->screenRect().width, 80, 1e-4f);
    // An object without a RectTransform passes its parent's rectangle through.
    eng::SceneObject* group = world.CreateObject("group", &panel->transform());
    eng::SceneObject* inner = Make("inner", group, {0, 0}, {10, 10}, {0, 1});
    inner->GetComponent<eng::RectTransform>()->pivot = {0, 1};
    ExpectRect(inner->GetComponent<eng::RectTransform>()->screenRect(), {300, 340, 10, 10}, "inner");
}

TEST_F(LayoutTest, ScalerKeepsAReferenceLayoutProportionate) {
    auto* scaler = canvasObject->AddComponent<eng::CanvasScaler>();
    scaler->referenceResolution = {800, 600};
    auto* rt = Make("box", nullptr, {100, 0}, {100, 50})->GetComponent<eng::RectTransform>();

    struct ScaleCase {
        Vector2 screen;
        eng::CanvasScaler::ScreenMatchMode mode;
        float match;
        float scale;
    };
    using M = eng::CanvasScaler::ScreenMatchMode;
    const ScaleCase cases[] = {
        {{800, 600}, M::MatchWidthOrHeight, 0, 1},
        {{1600, 1200}, M::MatchWidthOrHeight, 0, 2},
        {{1600, 600}, M::MatchWidthOrHeight, 0, 2},                   // width only
        {{1600, 600}, M::MatchWidthOrHeight, 1, 1},                   // height only
        {{1600, 600}, M::MatchWidthOrHeight, 0.5f, std::sqrt(2.0f)},  // blended in log space
        {{1600, 600}, M::Expand, 0, 1},
        {{1600, 600}, M::Shrink, 0, 2},
    };
    for (const ScaleCase& c : cases) {
        ui().SetScreenSize(c.screen);
        scaler->screenMatchMode = c.mode;
        scaler->matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f);
        Rect r = rt->screenRect();
        // Size and offset from the centre both scale; the canvas keeps covering the screen.
        EXPECT_NEAR(r.width, 100 * c.scale, 1e-3f);
        EXPECT_NEAR(r.center().x, c.screen.x / 2 + 100 * c.scale, 1e-3f);
        EXPECT_NEAR(canvas->size().x * c.scale, c.screen.x, 1e-2f);
    }
    scaler->uiScaleMode = eng::CanvasScaler::ScaleMode::ConstantPixelSize;
    scaler->scaleFactor = 1.5f;
    EXPECT_NEAR(rt->screenRect().width, 150, 1e-3f);
}

TEST_F(LayoutTest, RotationAndScaleTurnAboutThePivot) {
    eng::SceneObject* needle = MakeImage("needle", nullptr, {0, 0}, {100, 10});
    auto* rt = needle->GetComponent<eng::RectTransform>();
    rt->pivot = {0, 0.5f};
    needle->transform().SetLocalEulerAngles({0, 0, 90});  // counter-clockwise: points up
    ExpectRect(rt->screenRect(), {395, 300, 10, 100}, "rotated");
    EXPECT_TRUE(rt->ContainsScreenPoint({400, 380}));
    EXPECT_FALSE(rt->ContainsScreenPoint({480, 300}));  // where it pointed before turning

    needle->transform().SetLocalEulerAngles({0, 0, 0});
    needle->transform().SetLocalScale({2, 2, 2});
    ExpectRect(rt->screenRect(), {400, 290, 200, 20}, "scaled");
    Vector2 local;
    ASSERT_TRUE(rt->ScreenPointToLocalPoint({500, 300}, local));
    EXPECT_NEAR(local.x, 50, 1e-3f);
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

TEST_F(LayoutTest, AColumnStacksItsChildrenAndTheContentFitsThem) {
    ui().SetTextMetrics(nullptr);  // 20 px text: 10 px per code point, 24 px lines
    eng::SceneObject* content = Make("content", nullptr, {0, 0}, {200, 10}, {0.5f, 1});
    auto* crt = content->GetComponent<eng::RectTransform>();
    crt->pivot = {0.5f, 1};
    auto* column = content->AddComponent<eng::VerticalLayoutGroup>();
    column->paddingTop = 5;
    column->paddingBottom = 5;
    column->paddingLeft = 10;
    column->paddingRight = 20;
    column->spacing = 2;
    column->childControlHeight = true;
    content->AddComponent<eng::ContentSizeFitter>();

    std::vector<eng::Text*> rows;
    for (const char* s : {"Маршрут 1", "Очень длинное название маршрута", "Депо"}) {
        eng::SceneObject* row = Make("row", content, {0, 0}, {50, 50});
        auto* t = row->AddComponent<eng::Text>();
        t->text = s;
        t->fontSize = 20;
        rows.push_back(t);
    }
    eng::ForceRebuildLayoutImmediate(*crt);

    // Rows are 170 wide (200 less the paddings): the long name wraps onto two lines.
    float top = crt->screenRect().yMax();
    EXPECT_FLOAT_EQ(top, 600);
    const float heights[] = {24, 48, 24};
    float y = top - 5;
    for (int i = 0; i < 3; ++i) {
        eng::Rect r = rows[static_cast<size_t>(i)]->GetComponent<eng::RectTransform>()->screenRect();
        EXPECT_FLOAT_EQ(r.x, 300 + 10) << i;
        EXPECT_FLOAT_EQ(r.width, 170) << i;
        EXPECT_FLOAT_EQ(r.yMax(), y) << i;
        EXPECT_FLOAT_EQ(r.height, heights[i]) << i;
        y -= heights[i] + 2;
    }
    EXPECT_FLOAT_EQ(crt->rect().height, 5 + 24 + 2 + 48 + 2 + 24 + 5);

    // Hidden rows take no room; frames keep the layout up to date by themselves.
    rows[1]->gameObject().SetActive(false);
    rows[2]->text = "Депо\nПарк";
    Frame();
    EXPECT_FLOAT_EQ(crt->rect().height, 5 + 24 + 2 + 48 + 5);
}

}  // namespace
}  // namespace uitest
