// Windows dragged by the pointer and closed, the interface sounds of their buttons, and the pause
// menu's map with a marker where each vehicle stands.
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/shell/GameSetup.h"
#include "game/ui/DragHandler.h"
#include "game/ui/PauseMap.h"
#include "game/ui/UI_Sounds.h"
#include "game/ui/WindowsUI.h"
#include "tests/game_cameras/cameras_fixture.h"

namespace ct {
namespace {

// A 1280 x 720 screen with one window of 400 x 300 whose origin (its pivot, bottom left) stands at
// (200, 100); it has a button at its bottom left corner.
class WindowTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        canvas = world().CreateObject("Canvas");
        canvas->AddComponent<eng::RectTransform>();
        canvas->AddComponent<eng::Canvas>();
        drag = canvas->AddComponent<game::DragHandler>();
        win = world().CreateObject("Window", &canvas->transform());
        rect = win->AddComponent<eng::RectTransform>();
        rect->SetAnchors({0, 0}, {0, 0});
        rect->pivot = {0, 0};
        rect->sizeDelta = {400, 300};
        rect->anchoredPosition = {200, 100};
        win->AddComponent<eng::Image>();
        window = win->AddComponent<game::WindowsUI>();
        button = world().CreateObject("Close", &win->transform());
        auto* br = button->AddComponent<eng::RectTransform>();
        br->SetAnchors({0, 0}, {0, 0});
        br->pivot = {0, 0};
        br->sizeDelta = {40, 40};
        button->AddComponent<eng::Image>();
    }
    void Mouse(eng::Vector2 p, int press = -1) {
        world().input().SetMousePosition(p);
        if (press >= 0) world().input().QueueMouseButton(0, press == 1);
        Frames(1);
    }
    eng::SceneObject *canvas = nullptr, *win = nullptr, *button = nullptr;
    eng::RectTransform* rect = nullptr;
    game::WindowsUI* window = nullptr;
    game::DragHandler* drag = nullptr;
};

TEST_F(WindowTest, ADraggedWindowKeepsTheOffsetItWasGrabbedAt) {
    Frames(1);
    Mouse({230, 380}, 1);  // 30 right of the origin, on the top of the window
    EXPECT_TRUE(drag->isDragging) << "held: the camera leaves the pointer alone";
    for (int i = 1; i <= 5; ++i)
        Mouse({230.0f + 40.0f * static_cast<float>(i), 380.0f - 20.0f * static_cast<float>(i)});
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, 200 + 200);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.y, 100 - 100);
    Mouse({430, 280}, 0);
    EXPECT_FALSE(drag->isDragging);
    Mouse({600, 600});
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, 400) << "let go, it stays";
}

TEST_F(WindowTest, CloseHidesAndAWindowCanStartClosed) {
    Frames(1);
    window->Close();
    EXPECT_FALSE(win->activeSelf());
    eng::SceneObject* other = world().CreateObject("Other", &canvas->transform());
    other->SetActive(false);
    other->AddComponent<eng::RectTransform>();
    other->AddComponent<game::WindowsUI>()->mustBeClosedAtStart = true;
    other->SetActive(true);
    Frames(1);
    EXPECT_FALSE(other->activeSelf());
}

// A second window over the first's right half, beside it or in a canvas of its own drawn above the
// first one's: pressing the first brings it in front (the press where both lie then takes it);
// opening the second again brings that one back in front.
TEST_F(WindowTest, APressedOrOpenedWindowComesInFront) {
    for (const bool ownCanvas : {false, true}) {
        SCOPED_TRACE(ownCanvas ? "the second window in a canvas drawn above" : "both in one canvas");
        eng::SceneObject* upper = nullptr;
        if (ownCanvas) {
            upper = world().CreateObject("Upper");
            upper->AddComponent<eng::RectTransform>();
            upper->AddComponent<eng::Canvas>()->sortingOrder = 5;
        }
        eng::SceneObject* other = world().CreateObject("Other", &(upper ? upper : canvas)->transform());
        auto* orect = other->AddComponent<eng::RectTransform>();
        orect->SetAnchors({0, 0}, {0, 0});
        orect->pivot = {0, 0};
        orect->sizeDelta = {400, 300};
        orect->anchoredPosition = {400, 150};
        other->AddComponent<eng::Image>();
        auto* second = other->AddComponent<game::WindowsUI>();
        rect->anchoredPosition = {200, 100};
        Frames(1);
        // Which window a press where both lie drags (each is put back afterwards).
        auto taken = [&]() -> eng::SceneObject* {
            const eng::Vector2 a = rect->anchoredPosition, b = orect->anchoredPosition;
            Mouse({500, 300}, 1);
            Mouse({540, 300});
            Mouse({540, 300}, 0);
            eng::SceneObject* moved = rect->anchoredPosition.x != a.x    ? win
                                      : orect->anchoredPosition.x != b.x ? other
                                                                         : nullptr;
            rect->anchoredPosition = a;
            orect->anchoredPosition = b;
            return moved;
        };
        EXPECT_EQ(taken(), other) << "the later window starts in front";
        Mouse({300, 200}, 1);  // on the first window only
        Mouse({300, 200}, 0);
        EXPECT_EQ(taken(), win) << "pressed: in front";
        EXPECT_EQ(taken(), win) << "and stays there";
        second->Close();
        Frames(1);
        other->SetActive(true);
        Frames(1);
        EXPECT_EQ(taken(), other) << "opened: in front";
        world().DestroyImmediate(upper ? upper : other);
    }
}

// For a small screen a window is scaled as a whole when it wakes; it still drags by the pointer with
// the offset it was grabbed at.
TEST_F(WindowTest, AMobileWindowIsScaledAsAWholeAndStillDrags) {
    eng::SceneObject* small = world().CreateObject("Small", &canvas->transform());
    small->SetActive(false);
    auto* r = small->AddComponent<eng::RectTransform>();
    r->SetAnchors({0, 0}, {0, 0});
    r->pivot = {0, 0};
    r->sizeDelta = {400, 300};
    r->anchoredPosition = {600, 300};
    small->AddComponent<eng::Image>();
    small->AddComponent<game::WindowsUI>();
    small->AddComponent<game::MobileWindow>()->windowSide = 0.5f;
    small->SetActive(true);
    Frames(1);
    EXPECT_EQ(small->transform().localScale(), eng::Vector3(0.5f, 0.5f, 0.5f));
    const eng::Rect shown = r->screenRect();
    EXPECT_FLOAT_EQ(shown.width, 200);
    EXPECT_FLOAT_EQ(shown.height, 150);
    Mouse({900, 500}, 1);  // where the full size would reach, outside the scaled window
    Mouse({950, 500});
    Mouse({950, 500}, 0);
    EXPECT_FLOAT_EQ(r->anchoredPosition.x, 600) << "a press beside the scaled window moves nothing";
    Mouse({620, 320}, 1);
    Mouse({720, 300});
    Mouse({720, 300}, 0);
    EXPECT_FLOAT_EQ(r->anchoredPosition.x, 700);
    EXPECT_FLOAT_EQ(r->anchoredPosition.y, 280);
}

TEST_F(WindowTest, ButtonsSoundOnHoverAndClick) {
    eng::SceneObject* s = world().CreateObject("UISounds");
    auto* source = s->AddComponent<eng::AudioSource>();
    s->AddComponent<game::UI_Sounds>();
    button->AddComponent<game::WindowButtonsSound>();
    Frames(2);
    Mouse({700, 600});
    EXPECT_EQ(source->oneShotCount(), 0);
    Mouse({220, 120});  // onto the button
    ASSERT_EQ(source->oneShotCount(), 1);
    ASSERT_NE(source->lastOneShotClip(), nullptr);
    EXPECT_EQ(source->lastOneShotClip()->contentPath(), "sounds/ui_hover.wav");
    Mouse({220, 120}, 1);
    Mouse({220, 120}, 0);
    EXPECT_EQ(source->oneShotCount(), 2);
    EXPECT_EQ(source->lastOneShotClip()->contentPath(), "sounds/ui_click.wav");
}

TEST_F(WindowTest, ButtonsWithoutASceneSoundStaySilent) {
    button->AddComponent<game::WindowButtonsSound>();
    Frames(2);
    Mouse({220, 120});
    Mouse({220, 120}, 1);
    Mouse({220, 120}, 0);
    EXPECT_TRUE(win->activeSelf());
}

// ---- the pause map

class MapTest : public CameraTest {
protected:
    static void SetUpTestSuite() {
        static const bool once = [] {
            game::SetupGame("test");  // the marker is a template: the scene registry reads it
            return true;
        }();
        (void)once;
    }
    // A map area 800 x 600 whose pivot (where the world origin lies) is its centre at (640, 360).
    void Build(float scale) {
        eng::SceneObject* canvas = world().CreateObject("Canvas");
        canvas->AddComponent<eng::RectTransform>();
        canvas->AddComponent<eng::Canvas>();
        mapObject = world().CreateObject("PauseMap", &canvas->transform());
        mapObject->SetActive(false);
        auto* r = mapObject->AddComponent<eng::RectTransform>();
        r->sizeDelta = {800, 600};
        map = mapObject->AddComponent<game::PauseMap>();
        map->mapScale = scale;
        map->switcher = switcher;
    }
    // Where a marker is on screen, and how it is turned.
    eng::Vector2 Screen(const eng::RectTransform& r) const { return r.geometry().toScreen.Apply({0, 0}); }
    eng::SceneObject* mapObject = nullptr;
    game::PauseMap* map = nullptr;
};

TEST_F(MapTest, MarkersStandWhereTheVehiclesAreTurnedAsTheyHead) {
    MakeFleet({"ZiU", "ELAZ", "PAZ"}, 1);
    Wake();
    buses[0].root->transform().SetPositionAndRotation({500, 0, -200}, eng::Quaternion::Euler(0, 90, 0));
    buses[1].root->transform().SetPositionAndRotation({-1000, 0, 300}, eng::Quaternion::Euler(0, 180, 0));
    buses[2].root->transform().SetPositionAndRotation({0, 0, 0}, eng::Quaternion::identity());
    Build(0.1f);
    Frames(2);
    EXPECT_TRUE(map->blips.empty()) << "no markers while the map is hidden";
    mapObject->SetActive(true);
    Frames(1);
    ASSERT_EQ(map->blips.size(), 3u);
    // Others in list order, the vehicle under control last.
    const eng::RectTransform& zil = *map->blips[0];
    const eng::RectTransform& paz = *map->blips[1];
    const eng::RectTransform& mine = *map->blips[2];
    EXPECT_NEAR(Screen(zil).x, 640 + 50, 0.01f);
    EXPECT_NEAR(Screen(zil).y, 360 - 20, 0.01f);
    EXPECT_NEAR(eng::mathf::DeltaAngle(0, zil.transform().localEulerAngles().z), -90, 0.01f);
    EXPECT_NEAR(Screen(paz).x, 640, 0.01f);
    EXPECT_NEAR(Screen(mine).x, 640 - 100, 0.01f);
    EXPECT_NEAR(Screen(mine).y, 360 + 30, 0.01f);
    EXPECT_EQ(mine.GetComponent<eng::Image>()->color, eng::Color(0, 1, 0, 1));
    EXPECT_EQ(zil.GetComponent<eng::Image>()->color, eng::Color(1, 0, 0, 1));
    // The marker's nose points where the vehicle heads: east for the ZiU, on screen to the right.
    eng::Vector2 up = zil.geometry().toScreen.ApplyVector({0, 1});
    EXPECT_GT(up.x, 0.99f);
}

TEST_F(MapTest, EveryOpeningShowsTheVehiclesOfTheMoment) {
    MakeFleet({"ZiU", "ELAZ"}, 0);
    Wake();
    Build(1);
    Frames(1);
    mapObject->SetActive(true);
    Frames(1);
    EXPECT_EQ(map->blips.size(), 2u);
    mapObject->SetActive(false);
    Frames(1);
    EXPECT_TRUE(map->blips.empty());
    EXPECT_EQ(mapObject->transform().childCount(), 0) << "the markers are gone, not hidden";
    world().Destroy(buses[1].root);
    Frames(1);
    switcher->UpdateTrollsList();
    mapObject->SetActive(true);
    Frames(1);
    EXPECT_EQ(map->blips.size(), 1u);
}

TEST_F(MapTest, OfTwoVehiclesUnderControlOnlyTheLastIsShown) {
    MakeFleet({"ZiU", "ELAZ", "PAZ"}, 0);
    Wake();
    Build(1);
    Frames(1);
    switcher->SetEnabled(false);  // nothing puts it right
    buses[2].t->activeControl = true;
    mapObject->SetActive(true);
    Frames(1);
    ASSERT_EQ(map->blips.size(), 2u);
    EXPECT_EQ(map->blips.back()->GetComponent<eng::Image>()->color, eng::Color(0, 1, 0, 1));
    EXPECT_EQ(map->blips.front()->GetComponent<eng::Image>()->color, eng::Color(1, 0, 0, 1)) << "the ELAZ";
}

}  // namespace
}  // namespace ct
