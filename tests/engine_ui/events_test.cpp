// Hit testing and pointer events: which object is hit, and what it hears in which order.
#include <stdexcept>

#include "ui_test_util.h"

namespace uitest {
namespace {

using eng::Vector2;

class EventsTest : public UiTest {};

TEST_F(EventsTest, TheTopmostRaycastTargetIsHit) {
    eng::SceneObject* back = MakeImage("back", nullptr, {0, 0}, {200, 200});
    eng::SceneObject* front = MakeImage("front", nullptr, {50, 0}, {100, 100});
    eng::SceneObject* label = MakeImage("label", front, {0, 0}, {40, 40});
    label->GetComponent<eng::Image>()->raycastTarget = false;  // looks on top, lets pointers through

    EXPECT_EQ(events().Raycast(Centre({-80, 0})).object, back);
    EXPECT_EQ(events().Raycast(Centre({50, 0})).object, front);  // the later sibling lies on top
    EXPECT_EQ(events().Raycast(Centre({300, 0})).object, nullptr);
    auto all = events().RaycastAll(Centre({50, 0}));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].object, front);
    EXPECT_EQ(all[1].object, back);

    // Moving the back one last in the sibling order puts it on top.
    back->transform().SetSiblingIndex(1);
    EXPECT_EQ(events().Raycast(Centre({50, 0})).object, back);
    // Inactive objects, disabled images and click-through groups are not hit.
    back->SetActive(false);
    EXPECT_EQ(events().Raycast(Centre({50, 0})).object, front);
    front->GetComponent<eng::Image>()->SetEnabled(false);
    EXPECT_EQ(events().Raycast(Centre({50, 0})).object, nullptr);
    front->GetComponent<eng::Image>()->SetEnabled(true);
    front->AddComponent<eng::CanvasGroup>()->blocksRaycasts = false;
    EXPECT_EQ(events().Raycast(Centre({50, 0})).object, nullptr);
}

TEST_F(EventsTest, CanvasesStackBySortingOrderAndMasksClip) {
    eng::SceneObject* low = MakeImage("low", nullptr, {0, 0}, {100, 100});
    eng::SceneObject* other = world.CreateObject("Overlay");
    other->AddComponent<eng::RectTransform>();
    auto* overlay = other->AddComponent<eng::Canvas>();
    eng::SceneObject* high = MakeImage("high", other, {0, 0}, {100, 100});
    EXPECT_EQ(events().Raycast(Centre()).object, high);  // same order: the later canvas on top
    overlay->sortingOrder = -1;
    EXPECT_EQ(events().Raycast(Centre()).object, low);
    canvas->SetEnabled(false);
    EXPECT_EQ(events().Raycast(Centre()).object, high);
    canvas->SetEnabled(true);

    // A mask cuts off what sticks out of it, for hits as for drawing.
    eng::SceneObject* view = Make("view", nullptr, {200, 0}, {100, 100});
    view->AddComponent<eng::RectMask>();
    eng::SceneObject* tall = MakeImage("tall", view, {0, 0}, {100, 400});
    EXPECT_EQ(events().Raycast(Centre({200, 40})).object, tall);
    EXPECT_EQ(events().Raycast(Centre({200, 120})).object, nullptr);
}

TEST_F(EventsTest, AClickIsADownAndUpOnTheSameObject) {
    eng::SceneObject* a = MakeImage("a", nullptr, {-100, 0}, {100, 100});
    eng::SceneObject* b = MakeImage("b", nullptr, {100, 0}, {100, 100});
    a->AddComponent<PointerProbe>(&trace, "a");
    b->AddComponent<PointerProbe>(&trace, "b");

    ClickMouse(Centre({-100, 0}));
    EXPECT_EQ(trace, (Trace{"a:Enter", "a:Down", "a:Up", "a:Click"}));
    trace.clear();

    // Pressed on a, released on b: a gets its up but nobody is clicked.
    PressMouse(Centre({-100, 0}));
    ReleaseMouse(Centre({100, 0}));
    EXPECT_EQ(trace, (Trace{"a:Down", "a:Exit", "b:Enter", "a:Up"}));
    trace.clear();

    // Down and up inside one frame still click.
    input().QueueMouseButton(0, true);
    input().QueueMouseButton(0, false);
    Frame();
    EXPECT_EQ(trace, (Trace{"b:Down", "b:Up", "b:Click"}));
}

TEST_F(EventsTest, EnterAndExitWalkTheHierarchyInOrder) {
    eng::SceneObject* window = MakeImage("window", nullptr, {0, 0}, {300, 300});
    eng::SceneObject* left = MakeImage("left", window, {-80, 0}, {100, 100});
    eng::SceneObject* right = MakeImage("right", window, {80, 0}, {100, 100});
    window->AddComponent<PointerProbe>(&trace, "window");
    left->AddComponent<PointerProbe>(&trace, "left");
    right->AddComponent<PointerProbe>(&trace, "right");

    MoveMouse(Centre({-80, 0}));  // outer first on the way in
    EXPECT_EQ(trace, (Trace{"window:Enter", "left:Enter"}));
    trace.clear();
    MoveMouse(Centre({80, 0}));  // the window was never left
    EXPECT_EQ(trace, (Trace{"left:Exit", "right:Enter"}));
    trace.clear();
    MoveMouse(Centre({0, 140}));
    EXPECT_EQ(trace, (Trace{"right:Exit"}));
    trace.clear();
    MoveMouse(Centre({500, 0}));  // inner first on the way out
    MoveMouse(Centre({-80, 0}));
    MoveMouse(Centre({500, 0}));
    EXPECT_EQ(trace, (Trace{"window:Exit", "window:Enter", "left:Enter", "left:Exit", "window:Exit"}));
}

// A mouse that never gave a position points nowhere: nothing under the corner where its position
// starts hovers until it moves there (a run without a window has no mouse at all); then it does.
TEST_F(EventsTest, AMouseNotYetSeenHoversNothing) {
    eng::SceneObject* corner = Make("corner", nullptr, {0, 0}, {100, 100}, {0, 0});
    corner->AddComponent<eng::Image>();
    corner->AddComponent<PointerProbe>(&trace, "corner");
    ASSERT_EQ(events().Raycast({0, 0}).object, corner);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(trace.empty());
    EXPECT_FALSE(events().IsAnyPointerOverUI());
    MoveMouse({0, 0});
    EXPECT_EQ(trace, (Trace{"corner:Enter"}));
    EXPECT_TRUE(events().IsAnyPointerOverUI());
}

// Throws from every handler it has.
class ThrowingHandler : public eng::Component, public eng::IPointerClickHandler {
public:
    void OnPointerClick(const eng::PointerEvent&) override { throw std::runtime_error("broken handler"); }
};

TEST_F(EventsTest, AHandlerThatThrowsIsLoggedAndTheNextOneRuns) {
    eng::SceneObject* button = MakeImage("button", nullptr, {0, 0}, {100, 100});
    button->AddComponent<ThrowingHandler>();
    auto* b = button->AddComponent<eng::Button>();
    int clicks = 0;
    b->onClick.AddListener([] { throw std::runtime_error("broken listener"); });
    b->onClick.AddListener([&] { ++clicks; });
    button->AddComponent<PointerProbe>(&trace, "probe");

    ClickMouse(Centre());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(trace.back(), "probe:Click");
    EXPECT_EQ(CountLogs(eng::LogLevel::Exception), 2);
    bool named = false;
    for (auto& r : records)
        named |= r.message.find("broken handler") != std::string::npos &&
                 r.message.find("OnPointerClick") != std::string::npos;
    EXPECT_TRUE(named);
    // The world goes on: the next click works the same way.
    ClickMouse(Centre());
    EXPECT_EQ(clicks, 2);
}

TEST_F(EventsTest, EachFingerIsAPointerOfItsOwn) {
    eng::SceneObject* a = MakeImage("a", nullptr, {-100, 0}, {100, 100});
    eng::SceneObject* b = MakeImage("b", nullptr, {100, 0}, {100, 100});
    a->AddComponent<PointerProbe>(&trace, "a");
    b->AddComponent<PointerProbe>(&trace, "b");

    Touch(0, Centre({-100, 0}), eng::TouchPhase::Began);
    Touch(1, Centre({100, 0}), eng::TouchPhase::Began);
    Frame();
    EXPECT_EQ(trace, (Trace{"a:Enter", "a:Down", "b:Enter", "b:Down"}));
    EXPECT_TRUE(events().IsPointerOverUI(0));
    EXPECT_TRUE(events().IsPointerOverUI(1));
    trace.clear();

    Touch(1, Centre({100, 0}), eng::TouchPhase::Ended);
    Frame();
    EXPECT_EQ(trace, (Trace{"b:Up", "b:Click", "b:Exit"}));
    EXPECT_FALSE(events().IsPointerOverUI(1));
    trace.clear();

    // A cancelled touch lets go without a click; a finger off the interface is not over it.
    Touch(0, Centre({-100, 0}), eng::TouchPhase::Canceled);
    Touch(2, Centre({0, 250}), eng::TouchPhase::Began);
    Frame();
    EXPECT_EQ(trace, (Trace{"a:Up", "a:Exit"}));
    EXPECT_FALSE(events().IsPointerOverUI(2));
    EXPECT_FALSE(events().IsAnyPointerOverUI());
}

TEST_F(EventsTest, ADragTakenOverByAScrollViewIsNoClick) {
    eng::SceneObject* view = MakeImage("view", nullptr, {0, 0}, {200, 200});
    view->AddComponent<eng::RectMask>();
    eng::SceneObject* content = Make("content", view, {0, 0}, {200, 600});
    auto* scroll = view->AddComponent<eng::ScrollRect>();
    scroll->content = content->GetComponent<eng::RectTransform>();
    eng::SceneObject* item = MakeImage("item", content, {0, 0}, {200, 50});
    auto* button = item->AddComponent<eng::Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });

    // A small wobble under the drag threshold is still a tap.
    PressMouse(Centre());
    MoveMouse(Centre({0, 4}));
    ReleaseMouse(Centre({0, 4}));
    EXPECT_EQ(clicks, 1);

    // A real drag scrolls and the button lets go without firing.
    DragMouse(Centre(), Centre({0, 60}));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->isPressed());
    // The content follows the whole drag, the travel under the threshold included.
    EXPECT_NEAR(content->GetComponent<eng::RectTransform>()->screenRect().yMax(), 600 + 60, 1e-3f);
}

TEST_F(EventsTest, InteractionStopsWhenNotInteractable) {
    eng::SceneObject* o = MakeImage("button", nullptr, {0, 0}, {100, 100});
    auto* b = o->AddComponent<eng::Button>();
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    b->interactable = false;
    ClickMouse(Centre());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(b->currentState(), eng::Selectable::State::Disabled);
    b->interactable = true;
    auto* group = canvasObject->AddComponent<eng::CanvasGroup>();
    group->interactable = false;  // a whole panel greyed out
    ClickMouse(Centre());
    EXPECT_EQ(clicks, 0);
    group->interactable = true;
    PressMouse(Centre());
    EXPECT_EQ(b->currentState(), eng::Selectable::State::Pressed);
    ReleaseMouse(Centre());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->currentState(), eng::Selectable::State::Highlighted);
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

TEST_F(EventsTest, AnEventTriggerCallsItsEntriesAndLeavesDragsToTheList) {
    eng::SceneObject* view = MakeImage("view", nullptr, {0, 0}, {200, 200});
    eng::SceneObject* content = Make("content", view, {0, 0}, {200, 600});
    view->AddComponent<eng::ScrollRect>()->content = content->GetComponent<eng::RectTransform>();
    EXPECT_NE(view->GetComponent<eng::RectMask>(), nullptr);  // a scroll view clips by itself
    eng::SceneObject* button = MakeImage("button", content, {0, 0}, {200, 50});
    auto* trigger = button->AddComponent<eng::EventTrigger>();
    trigger->Add(eng::EventTriggerType::PointerEnter, [&] { trace.push_back("hover"); });
    trigger->Add(eng::EventTriggerType::PointerClick, [&] { trace.push_back("click"); });

    ClickMouse(Centre());
    EXPECT_EQ(trace, (Trace{"hover", "click"}));
    float top = content->GetComponent<eng::RectTransform>()->screenRect().yMax();
    DragMouse(Centre(), Centre({0, 50}));
    EXPECT_FLOAT_EQ(content->GetComponent<eng::RectTransform>()->screenRect().yMax(), top + 50);
    EXPECT_EQ(trace.size(), 2u);
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// Destroys its own object at once when pressed.
class SelfDestroyer : public eng::Component, public eng::IPointerDownHandler {
public:
    void OnPointerDown(const eng::PointerEvent&) override { world().DestroyImmediate(&gameObject()); }
};

TEST_F(EventsTest, AHandlerMayDestroyItsObjectAtOnce) {
    eng::SceneObject* o = MakeImage("popup", nullptr, {0, 0}, {100, 100});
    o->AddComponent<SelfDestroyer>();
    o->AddComponent<eng::Button>();
    eng::SceneObject* under = MakeImage("under", nullptr, {0, 0}, {300, 300});
    under->transform().SetSiblingIndex(0);
    under->AddComponent<PointerProbe>(&trace, "under");
    ClickMouse(Centre());
    EXPECT_EQ(world.FindByName("popup"), nullptr);
    EXPECT_EQ(trace, (Trace{"under:Enter"}));  // the pointer enters what lay beneath
    ClickMouse(Centre());
    EXPECT_EQ(trace.back(), "under:Click");
}

// A close button's click hides its window, and the other handlers on the button (its click sound)
// still hear that click; the next click finds nothing there.
TEST_F(EventsTest, AClickThatHidesItsObjectStillReachesItsOtherHandlers) {
    eng::SceneObject* window = MakeImage("window", nullptr, {0, 0}, {300, 300});
    eng::SceneObject* close = MakeImage("close", window, {0, 0}, {100, 100});
    auto* b = close->AddComponent<eng::Button>();
    b->onClick.AddListener([window] { window->SetActive(false); });
    close->AddComponent<PointerProbe>(&trace, "sound");
    ClickMouse(Centre());
    EXPECT_FALSE(window->activeSelf());
    EXPECT_EQ(trace.back(), "sound:Click");
    const size_t heard = trace.size();
    ClickMouse(Centre());
    EXPECT_EQ(trace.size(), heard);
}

}  // namespace
}  // namespace uitest
