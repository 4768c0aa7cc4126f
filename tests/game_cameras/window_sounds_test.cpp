// The interface sounds of window buttons as the player hears them: what OpenAL renders on a loopback
// device when the pointer goes onto a button and when it clicks, and silence where no sound belongs.
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/persistence/FilePrefs.h"
#include "game/shell/GameSetup.h"
#include "game/ui/UI_Sounds.h"
#include "tests/engine_audio/audio_test_util.h"
#include "tests/game_cameras/cameras_fixture.h"
#include "tests/support/succeeded.h"

namespace ct {
namespace {

constexpr int kRate = 44100;
constexpr int kSlice = kRate / 20;  // what one pointer step is heard for: 50 ms

class WindowSounds : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        audio = &world().GetSubsystem<eng::AudioSystem>();
        ASSERT_TRUE(audio->OpenDevice(eng::AudioDevice::Loopback, kRate));
        world().CreateObject("Listener")->AddComponent<eng::AudioListener>();
        eng::SceneObject* canvas = world().CreateObject("Canvas");
        canvas->AddComponent<eng::RectTransform>();
        canvas->AddComponent<eng::Canvas>();
        button = world().CreateObject("Close", &canvas->transform());
        auto* r = button->AddComponent<eng::RectTransform>();
        r->SetAnchors({0, 0}, {0, 0});
        r->pivot = {0, 0};
        r->sizeDelta = {40, 40};
        r->anchoredPosition = {200, 100};
        button->AddComponent<eng::Image>();
    }
    void WithSceneSounds() {
        eng::SceneObject* s = world().CreateObject("UISounds");
        s->AddComponent<eng::AudioSource>();
        s->AddComponent<game::UI_Sounds>();
    }
    // One frame with the pointer there, then what is heard for the next `frames` samples.
    std::vector<float> PointerAt(eng::Vector2 p, int press = -1, int frames = kSlice) {
        world().input().SetMousePosition(p);
        if (press >= 0) world().input().QueueMouseButton(0, press == 1);
        Frames(1);
        return audio->RenderLoopback(frames);
    }
    static double Rms(const std::vector<float>& out) { return audiotest::Rms(out, 0, 0, out.size() / 2); }

    eng::AudioSystem* audio = nullptr;
    eng::SceneObject* button = nullptr;
};

TEST_F(WindowSounds, HoverAndClickAreHeardEachOnceAndTheyDiffer) {
    WithSceneSounds();
    button->AddComponent<game::WindowButtonsSound>();
    Frames(2);
    EXPECT_LT(Rms(PointerAt({700, 600})), 1e-4) << "away from the button: silence";
    const std::vector<float> hover = PointerAt({220, 120}, -1, kRate / 4);
    EXPECT_GT(Rms(hover), 0.01) << "onto the button";
    // Resting on the button plays nothing more once the hover sound is over.
    audio->RenderLoopback(kRate);
    EXPECT_LT(Rms(PointerAt({222, 121})), 1e-4);
    PointerAt({222, 121}, 1, 0);
    const std::vector<float> click = PointerAt({222, 121}, 0, kRate / 4);
    EXPECT_GT(Rms(click), 0.01) << "the click";
    // Two different clips: their pitch (zero crossings) or loudness tell them apart.
    const int zcHover = audiotest::ZeroCrossings(hover, 0, 0, hover.size() / 2);
    const int zcClick = audiotest::ZeroCrossings(click, 0, 0, click.size() / 2);
    const double loudness = Rms(hover) / Rms(click);
    EXPECT_TRUE(std::abs(zcHover - zcClick) > zcClick / 10 || loudness < 0.8 || loudness > 1.25)
        << zcHover << " / " << zcClick << " crossings, loudness " << loudness;
}

TEST_F(WindowSounds, ButtonsOfASceneWithoutInterfaceSoundsAreSilent) {
    button->AddComponent<game::WindowButtonsSound>();
    Frames(2);
    double heard = Rms(PointerAt({220, 120}, -1, kRate / 4));
    PointerAt({220, 120}, 1, 0);
    heard += Rms(PointerAt({220, 120}, 0, kRate / 4));
    EXPECT_LT(heard, 1e-4);
}

// On the test street, the map's window buttons as the player meets them: the livery window (L) is
// opened, the pointer goes onto its close button and clicks it; both are heard at the interface
// channel's volume, and not at all with that channel at 0.
TEST_F(WindowSounds, TheStreetsWindowButtonsAreHeardInTheInterfaceChannel) {
    static bool once = [] {
        game::SetupGame("test");
        return true;
    }();
    (void)once;
    ASSERT_TRUE(trolleysim_test::Succeeded(eng::SceneManager::Of(world()).LoadSceneNow("TestStreet")));
    Frames(60);  // past the fade-in
    eng::SceneObject* window = world().FindByName("LiveryWindow", true);
    ASSERT_NE(window, nullptr);
    auto closeButton = [&]() -> eng::Vector2 {
        eng::Transform* close = window->transform().Find("TitleBar/Close");
        if (!close) return {-1, -1};
        const eng::Rect r = close->gameObject().GetComponent<eng::RectTransform>()->screenRect();
        return {r.x + r.width / 2, r.y + r.height / 2};
    };
    struct Case {
        float volume;
        bool heard;
    };
    for (const Case c : {Case{1.0f, true}, Case{0.0f, false}, Case{0.6f, true}}) {
        SCOPED_TRACE(c.volume);
        game::FilePrefs::SetFloat("Volume_Interface", c.volume);
        PointerAt({5, 5});
        world().input().QueueKey(eng::Key::L, true);
        Frames(1);
        world().input().QueueKey(eng::Key::L, false);
        Frames(2);
        ASSERT_TRUE(window->activeInHierarchy()) << "L opens the livery window";
        const eng::Vector2 at = closeButton();
        ASSERT_GE(at.x, 0);
        audio->RenderLoopback(kRate / 2);  // whatever the street itself plays now, gone by
        const double hover = Rms(PointerAt(at, -1, kRate / 4));
        PointerAt(at, 1, 0);
        const double click = Rms(PointerAt(at, 0, kRate / 4));
        EXPECT_FALSE(window->activeInHierarchy()) << "the close button closed it";
        EXPECT_EQ(hover > 0.005, c.heard) << "hover " << hover;
        EXPECT_EQ(click > 0.005, c.heard) << "click " << click;
        if (c.heard) {
            EXPECT_GT(hover, 0.005 * c.volume);
        } else {
            EXPECT_LT(hover + click, 1e-4);
        }
    }
}

}  // namespace
}  // namespace ct
