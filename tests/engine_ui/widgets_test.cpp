// Widgets driven by the pointer as a player drives them: sliders, drop-downs, toggles, scroll views.
#include "ui_test_util.h"

namespace uitest {
namespace {

using eng::Vector2;

class WidgetsTest : public UiTest {
protected:
    // A 100-wide slider centred on the screen: its left end at x = 350, its right end at 450.
    eng::Slider* MakeSlider(float min, float max, bool whole) {
        eng::SceneObject* o = MakeImage("slider", nullptr, {0, 0}, {100, 20});
        auto* s = o->AddComponent<eng::Slider>();
        s->minValue = min;
        s->maxValue = max;
        s->wholeNumbers = whole;
        eng::SceneObject* fill = Make("fill", o, {0, 0}, {0, 0});
        fill->GetComponent<eng::RectTransform>()->Stretch();
        s->fillRect = fill->GetComponent<eng::RectTransform>();
        return s;
    }
};

TEST_F(WidgetsTest, DraggingASliderSetsItsValue) {
    eng::Slider* s = MakeSlider(0, 4, true);
    std::vector<float> seen;
    s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });

    struct Case {
        float x;      // pointer x on screen
        float value;  // whole numbers: halves go to the even neighbour
    };
    const Case cases[] = {
        {362.5f, 0},  // 0.5 -> 0
        {387.5f, 2},  // 1.5 -> 2
        {412.5f, 2},  // 2.5 -> 2
        {437.5f, 4},  // 3.5 -> 4
        {520, 4},     // past the end: clamped
        {300, 0},
    };
    PressMouse({350, 300});
    for (const Case& c : cases) {
        MoveMouse({c.x, 300});
        EXPECT_EQ(s->value(), c.value) << "x = " << c.x;
    }
    ReleaseMouse({300, 300});
    // One event per change of value, none for moves that keep it.
    EXPECT_EQ(seen, (std::vector<float>{2, 4, 0}));

    // Pressing anywhere on the bar jumps to that point; the fill follows.
    s->wholeNumbers = false;
    ClickMouse({425, 300});
    EXPECT_FLOAT_EQ(s->value(), 3);
    EXPECT_FLOAT_EQ(s->fillRect->anchorMax.x, 0.75f);
    s->SetValueWithoutNotify(-5);
    EXPECT_FLOAT_EQ(s->value(), 0);
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(WidgetsTest, ADropdownPicksAnOptionAndFiresOnce) {
    eng::SceneObject* o = MakeImage("dropdown", nullptr, {0, 100}, {200, 30});
    auto* d = o->AddComponent<eng::Dropdown>();
    eng::SceneObject* caption = Make("caption", o, {0, 0}, {0, 0});
    caption->GetComponent<eng::RectTransform>()->Stretch();
    d->captionText = caption->AddComponent<eng::Text>();
    d->AddOptions({"Низкое", "Среднее", "Высокое"});
    d->RefreshShownValue();
    EXPECT_EQ(d->captionText->text, "Низкое");
    std::vector<int> fired;
    d->onValueChanged.AddListener([&](int v) { fired.push_back(v); });

    ClickMouse(Centre({0, 100}));
    ASSERT_TRUE(d->isExpanded());
    // Items hang below the caption, 30 high each: the third is 75 below the caption's centre.
    ClickMouse(Centre({0, 100 - 15 - 60 - 15}));
    EXPECT_FALSE(d->isExpanded());
    EXPECT_EQ(d->value(), 2);
    EXPECT_EQ(fired, (std::vector<int>{2}));
    EXPECT_EQ(d->captionText->text, "Высокое");

    // Choosing the option already chosen fires nothing; a press outside the list closes it.
    ClickMouse(Centre({0, 100}));
    ClickMouse(Centre({0, 100 - 15 - 60 - 15}));
    ClickMouse(Centre({0, 100}));
    ASSERT_TRUE(d->isExpanded());
    ClickMouse(Centre({300, -250}));
    EXPECT_FALSE(d->isExpanded());
    EXPECT_EQ(fired.size(), 1u);
    Frame();  // the list objects are gone at the end of the frame
    EXPECT_EQ(world.FindByName("Dropdown List", true), nullptr);

    // The value always names an option.
    d->SetValue(10);
    EXPECT_EQ(d->value(), 2);
    d->ClearOptions();
    EXPECT_EQ(d->value(), 0);
    EXPECT_EQ(d->selectedText(), nullptr);
}

TEST_F(WidgetsTest, TogglesFlipAndAGroupKeepsOneOn) {
    eng::SceneObject* g = Make("group", nullptr, {0, 0}, {300, 100});
    auto* group = g->AddComponent<eng::ToggleGroup>();
    std::vector<eng::Toggle*> toggles;
    std::vector<std::string> log;
    for (int i = 0; i < 3; ++i) {
        eng::SceneObject* o =
            MakeImage("t" + std::to_string(i), g, {-100.0f + 100.0f * static_cast<float>(i), 0}, {80, 80});
        eng::SceneObject* mark = MakeImage("mark", o, {0, 0}, {20, 20});
        auto* t = o->AddComponent<eng::Toggle>();
        t->graphic = mark->GetComponent<eng::Image>();
        t->SetIsOnWithoutNotify(i == 0);
        t->onValueChanged.AddListener(
            [&log, i](bool on) { log.push_back(std::to_string(i) + (on ? "+" : "-")); });
        toggles.push_back(t);
    }
    // Grouped only now, so joining happens as the toggles are enabled again.
    for (auto* t : toggles) {
        t->group = group;
        t->SetEnabled(false);
        t->SetEnabled(true);
    }
    ClickMouse(Centre({100, 0}));
    // The old one reports going off before the new one reports going on.
    EXPECT_EQ(log, (std::vector<std::string>{"0-", "2+"}));
    EXPECT_FALSE(toggles[0]->isOn());
    EXPECT_FALSE(toggles[0]->graphic->enabled());  // the check mark follows
    EXPECT_TRUE(toggles[2]->graphic->enabled());
    // The last one on stays on unless the group allows none.
    ClickMouse(Centre({100, 0}));
    EXPECT_TRUE(toggles[2]->isOn());
    group->allowSwitchOff = true;
    ClickMouse(Centre({100, 0}));
    EXPECT_FALSE(toggles[2]->isOn());
    EXPECT_FALSE(group->AnyTogglesOn());

    // Outside a group a toggle just flips.
    eng::SceneObject* lone = MakeImage("lone", nullptr, {0, -200}, {50, 50});
    auto* t = lone->AddComponent<eng::Toggle>();
    ClickMouse(Centre({0, -200}));
    EXPECT_FALSE(t->isOn());
    ClickMouse(Centre({0, -200}));
    EXPECT_TRUE(t->isOn());
}

class ScrollTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A 200 x 200 view at the screen centre (screen y 200..400) over 600-high content whose
        // top starts at the view's top.
        view = MakeImage("view", nullptr, {0, 0}, {200, 200});
        view->AddComponent<eng::RectMask>();
        eng::SceneObject* c = Make("content", view, {0, 0}, {0, 600}, {0, 1});
        content = c->GetComponent<eng::RectTransform>();
        content->anchorMax = {1, 1};
        content->pivot = {0.5f, 1};
        scroll = view->AddComponent<eng::ScrollRect>();
        scroll->content = content;
    }
    float top() const { return content->screenRect().yMax(); }
    eng::SceneObject* view = nullptr;
    eng::RectTransform* content = nullptr;
    eng::ScrollRect* scroll = nullptr;
};

TEST_F(ScrollTest, ContentStaysInsideTheView) {
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);  // showing the top
    DragMouse(Centre({0, 0}), Centre({0, -150}));              // pulling down past the top
    EXPECT_FLOAT_EQ(top(), 400);
    DragMouse(Centre({0, -50}), Centre({0, 50}));  // up 100: the content moves up 100
    EXPECT_FLOAT_EQ(top(), 500);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.75f);
    DragMouse(Centre({0, -90}), Centre({0, 90}), 6);
    DragMouse(Centre({0, -90}), Centre({0, 90}), 6);
    EXPECT_FLOAT_EQ(top(), 800);  // the bottom of the content rests on the bottom of the view
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0);

    // The wheel away from the player scrolls back up, and stops at the top as well.
    input().SetMousePosition(Centre());
    input().AddMouseWheel(2);
    Frame();
    EXPECT_FLOAT_EQ(top(), 800 - 2 * scroll->scrollSensitivity);
    scroll->SetVerticalNormalizedPosition(1);
    EXPECT_FLOAT_EQ(top(), 400);
    input().AddMouseWheel(3);
    Frame();
    EXPECT_FLOAT_EQ(top(), 400);

    // Content shorter than the view sits at its top, whatever was asked.
    content->sizeDelta = {0, 50};
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(top(), 400);
}

TEST_F(ScrollTest, ItemsOutsideTheViewAreNotHit) {
    eng::SceneObject* item = Make("item", &content->gameObject(), {0, -250}, {200, 50}, {0.5f, 1});
    item->AddComponent<eng::Image>();
    // The item lies at screen y 125..175: below the view, clipped away.
    EXPECT_NE(events().Raycast({400, 150}).object, item);
    scroll->SetVerticalNormalizedPosition(0.5f);  // content up by 200
    EXPECT_EQ(events().Raycast({400, 350}).object, item);
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

TEST_F(WidgetsTest, AnInputFieldTakesTypedTextWhileFocused) {
    eng::SceneObject* o = MakeImage("field", nullptr, {0, 0}, {200, 30});
    eng::SceneObject* label = Make("label", o, {0, 0}, {200, 30});
    eng::SceneObject* hint = Make("hint", o, {0, 0}, {200, 30});
    auto* f = o->AddComponent<eng::InputField>();
    f->textComponent = label->AddComponent<eng::Text>();
    f->placeholder = hint->AddComponent<eng::Text>();
    f->characterLimit = 6;
    std::vector<std::string> ended;
    f->onEndEdit.AddListener([&](std::string s) { ended.push_back(s); });

    events().QueueTextInput("lost");  // nobody is focused: dropped
    Frame();
    EXPECT_EQ(f->text(), "");
    ClickMouse(Centre());
    EXPECT_TRUE(f->isFocused());
    EXPECT_TRUE(events().IsEditingText());
    events().QueueTextInput("Сохр\n1x23");  // the break is dropped, the limit counts code points
    Frame();
    EXPECT_EQ(f->text(), "Сохр1x");
    EXPECT_EQ(f->textComponent->text, "Сохр1x");
    input().QueueKey(eng::Key::Backspace, true);
    Frame();
    input().QueueKey(eng::Key::Backspace, false);
    Frame();
    EXPECT_EQ(f->text(), "Сохр1");
    EXPECT_FALSE(f->placeholder->enabled());

    // What the player types in the window comes through the input state.
    input().QueueText("!");
    Frame();
    EXPECT_EQ(f->text(), "Сохр1!");
    Frame();
    EXPECT_EQ(f->text(), "Сохр1!") << "typed once, taken once";
    input().QueueText("!");
    Frame();
    EXPECT_EQ(f->text(), "Сохр1!") << "the limit holds for typed text too";
    input().QueueKey(eng::Key::Backspace, true);
    Frame();
    input().QueueKey(eng::Key::Backspace, false);
    Frame();

    ClickMouse({10, 10});  // a press elsewhere ends the edit
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"Сохр1"}));
    f->SetText("");
    Frame();
    EXPECT_TRUE(f->placeholder->enabled());
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

TEST_F(WidgetsTest, ADropdownAtTheBottomOpensUpwardsAndLongListsScroll) {
    eng::SceneObject* o = MakeImage("dropdown", nullptr, {0, -270}, {200, 30});  // screen y 15..45
    auto* d = o->AddComponent<eng::Dropdown>();
    for (int i = 0; i < 20; ++i) d->options.push_back("Вариант " + std::to_string(i));
    d->maxListHeight = 150;
    d->SetValueWithoutNotify(19);
    ClickMouse(Centre({0, -270}));
    ASSERT_TRUE(d->isExpanded());
    auto* list = d->listObject()->GetComponent<eng::RectTransform>();
    eng::Rect r = list->screenRect();
    EXPECT_FLOAT_EQ(r.yMin(), 45);  // on top of the caption
    EXPECT_FLOAT_EQ(r.height, 150);
    // Scrolled so that the chosen last option is in view, at the bottom of the list.
    eng::UiHit hit = events().Raycast({400, 60});
    ASSERT_NE(hit.object, nullptr);
    EXPECT_EQ(hit.object->name(), "Item 19: Вариант 19");
}

}  // namespace
}  // namespace uitest
