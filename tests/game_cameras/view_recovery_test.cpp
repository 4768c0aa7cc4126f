// Views around the vehicles: a scene left without a view gets the current vehicle's first view
// back, the listener follows its camera, and the free camera flies where the sticks say.
#include <string>

#include "engine/audio/audio_listener.h"
#include "engine/ui/slider.h"
#include "game/cameras/CAL.h"
#include "game/cameras/FreeCam.h"
#include "game/cameras/NoCamFixer.h"
#include "tests/game_cameras/cameras_fixture.h"
#include "tests/support/log_lines.h"

namespace ct {
namespace {

// Takes the views away from running vehicles and checks that one comes back, then covers the audio
// listener and the free camera. The recovery tests create their log collector first and the fixer
// after Wake(), then run enough frames for it to act. In normal time it acts about every two
// seconds, so those tests run for seconds, while in a pause it acts within the frame. FreeCamTest
// builds its own panel, sliders and camera and needs no fleet.
class RecoveryTest : public CameraTest {
protected:
    game::NoCamFixer* MakeFixer() {
        fixer = world().CreateObject("Pause")->AddComponent<game::NoCamFixer>();
        return fixer;
    }
    // Counts log lines with this text. The line is written on each try, even when no view is
    // found, so the number stands for tries and not for successes. The text must match the logged
    // message.
    int Restored(const trolleysim_test::LogLines& log) const {
        return log.Count(eng::LogLevel::Info, "Все камеры отключены");
    }
    game::NoCamFixer* fixer = nullptr;
};

TEST_F(RecoveryTest, AllViewsOffBringsTheCurrentVehiclesFirstViewBack) {
    trolleysim_test::LogLines log;
    MakeFleet({"ZiU", "ELAZ"}, 1);
    Wake();
    MakeFixer();
    Frames(60 * 3);
    EXPECT_EQ(Restored(log), 0) << "a view is on: nothing to do";
    buses[1].views->SetActive(false);
    buses[1].camera->SetEnabled(false);
    // The vehicle's own update turns its current view on again while its views are active, so
    // take them away for good: no camera tagged as a view remains on.
    buses[1].t->cameras.clear();
    Frames(60 * 3);
    EXPECT_GE(Restored(log), 1);
    EXPECT_TRUE(buses[1].camera->isActiveAndEnabled());
    EXPECT_FALSE(buses[0].camera->isActiveAndEnabled()) << "only the vehicle under control";
}

TEST_F(RecoveryTest, WithNoViewsInTheSceneItTriesAboutEveryTwoSeconds) {
    trolleysim_test::LogLines log;
    MakeFleet({"ZiU"});
    // The camera itself stays on, but without its tag it does not count as a view, so the fixer
    // keeps trying and never finds one.
    buses[0].camera->gameObject().SetTag("Untagged");
    Wake();
    MakeFixer();
    // In 10.5 s a try every two seconds comes to about five; the bounds of 3 and 6 leave room for
    // when the first one falls.
    Frames(60 * 10 + 30);
    const int n = Restored(log);
    EXPECT_GE(n, 3);
    EXPECT_LE(n, 6);
}

TEST_F(RecoveryTest, WhilePausedItActsInTheFrameAndOncePerPause) {
    trolleysim_test::LogLines log;
    MakeFleet({"ZiU"});
    Wake();
    MakeFixer();
    Frames(2);
    world().time().timeScale = 0;
    buses[0].t->cameras.clear();  // see above: the vehicle would turn it on itself
    buses[0].camera->SetEnabled(false);
    Frames(2);
    EXPECT_EQ(Restored(log), 1);
    EXPECT_TRUE(buses[0].camera->isActiveAndEnabled());
    // The pause has had its one try, so with the view gone again the count must stay at 1 through
    // the next 30 frames.
    buses[0].camera->SetEnabled(false);
    buses[0].camera->gameObject().SetTag("Untagged");
    Frames(30);
    EXPECT_EQ(Restored(log), 1) << "no view to find: one try, not one a frame";
}

TEST_F(CameraTest, TheListenerFollowsItsCamera) {
    eng::SceneObject* o = world().CreateObject("View");
    auto* cam = o->AddComponent<eng::Camera>();
    auto* ears = o->AddComponent<eng::AudioListener>();
    o->AddComponent<game::CAL>();
    Frames(1);
    // Going off, on and off again covers both directions, so a listener that only ever followed
    // its camera one way would fail.
    for (bool on : {false, true, false}) {
        cam->SetEnabled(on);
        Frames(1);
        EXPECT_EQ(ears->enabled(), on);
    }
}

class FreeCamTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        panel = world().CreateObject("FreeCamPanel");
        auto* ui = panel->AddComponent<game::FreeCamUI>();
        // The slider ranges must hold the values the tests set: a roll of 20 within -45 to 45, and
        // fields of view of 60 and 40 within 20 to 100.
        roll = world().CreateObject("Roll", &panel->transform())->AddComponent<eng::Slider>();
        roll->minValue = -45;
        roll->maxValue = 45;
        fov = world().CreateObject("Fov", &panel->transform())->AddComponent<eng::Slider>();
        fov->minValue = 20;
        fov->maxValue = 100;
        fov->SetValueWithoutNotify(60);
        ui->rotation = roll;
        ui->FOV = fov;
        eng::SceneObject* c = world().CreateObject("FreeCamera");
        cam = c->AddComponent<eng::Camera>();
        free = c->AddComponent<game::FreeCam>();
        Frames(1);
    }
    eng::SceneObject* panel = nullptr;
    eng::Slider *roll = nullptr, *fov = nullptr;
    eng::Camera* cam = nullptr;
    game::FreeCam* free = nullptr;
};

TEST_F(FreeCamTest, InsertTurnsItAndItsPanelOnAndOff) {
    Frames(2);
    EXPECT_FALSE(cam->enabled());
    EXPECT_FALSE(panel->activeSelf());
    Tap(eng::Key::Insert);
    Frames(2);
    EXPECT_TRUE(cam->enabled());
    EXPECT_TRUE(panel->activeSelf());
    Tap(eng::Key::Insert);
    Frames(2);
    EXPECT_FALSE(cam->enabled());
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(FreeCamTest, SticksMoveItAlongItsOwnAxesAndSlidersSetRollAndView) {
    // Switches the free camera on directly, without the Insert key that the test above covers.
    free->use = true;
    free->transform().SetPositionAndRotation({0, 10, 0}, eng::Quaternion::Euler(0, 90, 0));
    Frames(1);
    world().input().SetAxis("FreeCamVertical", 0.5f);
    // No change event is sent for these values, so the camera has to read the sliders itself while
    // it runs.
    fov->SetValueWithoutNotify(40);
    roll->SetValueWithoutNotify(20);
    Frames(6);  // five physics steps in six frames of 1/60 s
    world().input().SetAxis("FreeCamVertical", 0);
    const eng::Vector3 p = free->transform().position();
    EXPECT_NEAR(p.z, 0, 0.01f) << "facing +x, forward is +x";
    EXPECT_GT(p.x, 1.0f);
    EXPECT_NEAR(p.y, 10, 0.01f);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 40);
    // The roll is the slider's value with its sign turned: 20 on the slider is -20 degrees about
    // z.
    EXPECT_NEAR(eng::mathf::DeltaAngle(0, free->transform().eulerAngles().z), -20, 0.01f);
}

}  // namespace
}  // namespace ct
