// Text layout with fixed metrics (every code point half the font size wide, lines 1.2 sizes high),
// and what the UI pass hands the painter, in which order.
#include "ui_test_util.h"

namespace uitest {
namespace {

using eng::Rect;
using eng::Vector2;

// Remembers every draw call.
class RecordingPainter : public eng::UiPainter {
public:
    struct Call {
        std::string what;  // "quad" or the text
        eng::Color color;
        eng::Rect bounds;
        bool clipped = false;
        float size = 0;
        eng::Rect clip;
    };
    std::vector<Call> calls;
    void DrawQuad(const eng::UiQuad& q, const eng::UiPaint& p) override {
        calls.push_back({"quad",
                         p.color,
                         {q.corners[0].x, q.corners[0].y, q.corners[2].x - q.corners[0].x,
                          q.corners[2].y - q.corners[0].y},
                         p.clip.active,
                         0,
                         p.clip.rect});
    }
    void DrawText(const eng::UiTextRun& r) override {
        calls.push_back({std::string(r.utf8),
                         r.color,
                         {r.topLeft.x, r.topLeft.y, 0, r.lineHeight},
                         r.clip.active,
                         r.size,
                         r.clip.rect});
    }
};

class TextTest : public UiTest {
protected:
    eng::Text* MakeText(const std::string& s, Vector2 size, int fontSize = 20) {
        eng::SceneObject* o = Make("text", nullptr, {0, 0}, size);
        auto* t = o->AddComponent<eng::Text>();
        t->text = s;
        t->fontSize = fontSize;
        return t;
    }
    eng::TextLayout Layout(const eng::Text& t) {
        return t.Layout(t.GetComponent<eng::RectTransform>()->rect(), ui().textMetrics());
    }
};

TEST_F(TextTest, WordsWrapByCodePointsNotBytes) {
    // 20 px text: 10 px per code point, so a 100-wide box holds 10 of them per line.
    eng::Text* t = MakeText("Остановка Площадь Ленина", {100, 200});
    eng::TextLayout l = Layout(*t);
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[0].text, "Остановка");
    EXPECT_EQ(l.lines[1].text, "Площадь");
    EXPECT_EQ(l.lines[2].text, "Ленина");
    EXPECT_FLOAT_EQ(l.lines[0].width, 90);
    EXPECT_FLOAT_EQ(t->preferredHeight(), 3 * 24);
    EXPECT_FLOAT_EQ(t->preferredWidth(), 240);

    // A word longer than the line is cut; explicit breaks and empty lines are kept.
    t->text = "Троллейбусный\n\nпарк";
    l = Layout(*t);
    ASSERT_EQ(l.lines.size(), 4u);
    EXPECT_EQ(l.lines[0].text, "Троллейбус");
    EXPECT_EQ(l.lines[1].text, "ный");
    EXPECT_EQ(l.lines[2].text, "");
    EXPECT_EQ(l.lines[3].text, "парк");

    // Without wrapping a line may run past the box; truncation keeps whole lines only.
    t->horizontalOverflow = eng::Text::HorizontalOverflow::Overflow;
    t->text = "Остановка Площадь Ленина";
    EXPECT_EQ(Layout(*t).lines.size(), 1u);
    t->horizontalOverflow = eng::Text::HorizontalOverflow::Wrap;
    t->GetComponent<eng::RectTransform>()->sizeDelta = {100, 50};
    EXPECT_EQ(Layout(*t).lines.size(), 2u);
}

TEST_F(TextTest, AlignmentPlacesTheBlockInTheBox) {
    eng::Text* t = MakeText("ab", {100, 100});  // one line 20 wide, 24 high; the box spans -50..50
    struct Case {
        eng::TextAnchor anchor;
        Vector2 topLeft;
    };
    const Case cases[] = {
        {eng::TextAnchor::UpperLeft, {-50, 50}},    {eng::TextAnchor::UpperRight, {30, 50}},
        {eng::TextAnchor::MiddleCenter, {-10, 12}}, {eng::TextAnchor::LowerCenter, {-10, -26}},
        {eng::TextAnchor::LowerRight, {30, -26}},
    };
    for (const Case& c : cases) {
        t->alignment = c.anchor;
        eng::TextLayout l = Layout(*t);
        ASSERT_EQ(l.lines.size(), 1u);
        EXPECT_FLOAT_EQ(l.lines[0].topLeft.x, c.topLeft.x) << static_cast<int>(c.anchor);
        EXPECT_FLOAT_EQ(l.lines[0].topLeft.y, c.topLeft.y) << static_cast<int>(c.anchor);
    }
}

TEST_F(TextTest, BestFitShrinksUntilTheTextFits) {
    eng::Text* t = MakeText("Следующая остановка", {100, 30});
    t->resizeTextForBestFit = true;
    t->resizeTextMinSize = 6;
    t->resizeTextMaxSize = 40;
    // Two lines of 9 code points: 12 px makes them 54 wide and 28.8 high in all, which fits;
    // 13 px would be 31.2 high.
    eng::TextLayout l = Layout(*t);
    EXPECT_FLOAT_EQ(l.fontSize, 12);
    EXPECT_EQ(l.lines.size(), 2u);
    t->GetComponent<eng::RectTransform>()->sizeDelta = {1, 1};
    EXPECT_FLOAT_EQ(Layout(*t).fontSize, 6);  // nothing fits: the minimum
}

TEST_F(TextTest, ThePassPaintsInHierarchyAndSortingOrder) {
    RecordingPainter painter;
    ui().SetPainter(&painter);
    auto* scaler = canvasObject->AddComponent<eng::CanvasScaler>();
    scaler->uiScaleMode = eng::CanvasScaler::ScaleMode::ConstantPixelSize;
    scaler->scaleFactor = 2;

    eng::SceneObject* back = MakeImage("back", nullptr, {0, 0}, {100, 100});
    back->GetComponent<eng::Image>()->color = eng::Color::red();
    eng::SceneObject* label = Make("label", back, {0, 0}, {100, 100});
    label->AddComponent<eng::Text>()->text = "Пуск";
    eng::SceneObject* front = MakeImage("front", nullptr, {0, 0}, {10, 10});
    front->GetComponent<eng::Image>()->color = eng::Color::blue();
    eng::SceneObject* popup = Make("popup", nullptr, {0, 0}, {10, 10});
    auto* pc = popup->AddComponent<eng::Canvas>();
    pc->overrideSorting = true;
    pc->sortingOrder = 5;
    popup->AddComponent<eng::Image>()->color = eng::Color::green();
    popup->transform().SetSiblingIndex(0);  // first in the hierarchy, drawn last by its order

    Frame();
    ASSERT_EQ(painter.calls.size(), 4u);
    EXPECT_EQ(painter.calls[0].color, eng::Color::red());
    EXPECT_EQ(painter.calls[1].what, "Пуск");
    EXPECT_FLOAT_EQ(painter.calls[1].size, 28);  // 14 canvas units at scale 2
    EXPECT_EQ(painter.calls[2].color, eng::Color::blue());
    EXPECT_EQ(painter.calls[3].color, eng::Color::green());
    // Scaled by 2 about the screen centre: 200 px wide.
    EXPECT_FLOAT_EQ(painter.calls[0].bounds.width, 200);
    EXPECT_FLOAT_EQ(painter.calls[0].bounds.x, 300);

    // A button tints its image by state; a group fades everything below it.
    auto* b = back->AddComponent<eng::Button>();
    b->colors.highlightedColor = {0.5f, 0.5f, 0.5f, 1};
    back->AddComponent<eng::CanvasGroup>()->alpha = 0.5f;
    MoveMouse(Centre({40, 40}));
    painter.calls.clear();
    Frame();
    EXPECT_FLOAT_EQ(painter.calls[0].color.r, 0.5f);
    EXPECT_FLOAT_EQ(painter.calls[0].color.a, 0.5f);
    EXPECT_FLOAT_EQ(painter.calls[1].color.a, 0.5f);

    // A mask clips what is under it.
    back->AddComponent<eng::RectMask>();
    painter.calls.clear();
    Frame();
    EXPECT_TRUE(painter.calls[0].clipped);
    EXPECT_FLOAT_EQ(painter.calls[0].clip.width, 200);
    EXPECT_TRUE(painter.calls[1].clipped);  // the label inside it too
    EXPECT_FALSE(painter.calls[2].clipped);
    ui().SetPainter(nullptr);
}

}  // namespace
}  // namespace uitest
