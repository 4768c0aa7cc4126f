// Rear-view mirrors: the pictures go to the vehicle under control only and only while mirrors are
// on, the mirror cameras are drawn at the chosen rate, and the overlay shows in the cab view only.
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/ui/MirrorsUI.h"
#include "game/vehicle/Mirror.h"
#include "tests/game_cameras/cameras_fixture.h"

namespace ct {
namespace {

using Mode = game::Mirror::FrameRateMode;

// Plain pointers to objects owned by the world, so a rig is useless once that world is replaced.
// The rig at an index belongs to the bus at the same index.
struct MirrorRig {
    eng::SceneObject* assembly = nullptr;
    eng::Camera *left = nullptr, *right = nullptr, *cab = nullptr;
    game::Mirror* mirror = nullptr;
};

class MirrorTest : public CameraTest {
protected:
    // Each bus gets a cab view (its second) and a mirror assembly as the vehicle templates make them.
    void Fleet(int n, int mirrorsOn, int frequency = -1) {
        // Preferences are written before the fleet wakes, because the mirrors read them at that
        // point.
        game::FilePrefs::SetInt("Mirrors", mirrorsOn);
        // A negative frequency leaves the preference unset, so those tests run on the default
        // rate.
        if (frequency >= 0) game::FilePrefs::SetInt("MirrorsFrequncy", frequency);
        std::vector<std::string> models;
        for (int i = 0; i < n; ++i) models.push_back("ZiU");
        MakeFleet(models, 0);
        // MakeFleet leaves the fleet inactive, so the cameras and mirror references are all in
        // place before any component on the buses wakes.
        for (Bus& b : buses) {
            MirrorRig r;
            eng::SceneObject* cabObject = world().CreateObject("Cab", &b.views->transform());
            r.cab = cabObject->AddComponent<eng::Camera>();
            r.cab->SetEnabled(false);
            // Appended after the view from MakeBus, which makes the cab view index 1, the number
            // View expects.
            b.t->cameras.emplace_back(r.cab);
            r.assembly = world().CreateObject("Mirrors", &b.root->transform());
            // Starts hidden, so an assembly found active later was switched on by the game code
            // and not by this setup.
            r.assembly->SetActive(false);
            r.mirror = r.assembly->AddComponent<game::Mirror>();
            r.left = world().CreateObject("Left", &r.assembly->transform())->AddComponent<eng::Camera>();
            r.right = world().CreateObject("Right", &r.assembly->transform())->AddComponent<eng::Camera>();
            b.t->trollMirrors.left = r.left;
            b.t->trollMirrors.right = r.right;
            b.t->trollMirrors.mirrors = r.assembly;
            rigs.push_back(r);
        }
        eng::SceneObject* canvas = world().CreateObject("HUD");
        canvas->AddComponent<eng::RectTransform>();
        canvas->AddComponent<eng::Canvas>();
        overlay = world().CreateObject("Mirrors", &canvas->transform());
        overlay->AddComponent<eng::RectTransform>();
        overlay->SetActive(false);
        auto* leftImage = world().CreateObject("Left", &overlay->transform())->AddComponent<eng::Image>();
        // The component sits on the canvas and not on the overlay, so it keeps running while the
        // overlay is inactive and can show it again.
        ui = canvas->AddComponent<game::MirrorsUI>();
        ui->mirrors = overlay;
        ui->leftImage = leftImage;
        Wake();
        // One frame of 1/60 s is shorter than the 0.02 s physics step and may run none; two frames
        // last about 0.033 s and contain at least one.
        Frames(2);
    }
    // Shows the bus's cab view (its second) or its first.
    void View(size_t bus, int index) {
        // Both cameras are set each time, so at most one is on; an index other than 0 or 1 turns
        // both off.
        buses[bus].camera->SetEnabled(index == 0);
        rigs[bus].cab->SetEnabled(index == 1);
        Frames(2);
    }
    long long RendersIn(float seconds, const MirrorRig& r) {
        const long long before = r.left->renderCount();
        // Whole frames at 60 a second: 2 seconds become 120 frames. Only the left camera is
        // counted, so callers compare the right one themselves.
        Frames(static_cast<int>(seconds * 60));
        return r.left->renderCount() - before;
    }

    std::vector<MirrorRig> rigs;
    eng::SceneObject* overlay = nullptr;
    game::MirrorsUI* ui = nullptr;
};

TEST_F(MirrorTest, WithMirrorsOffNothingIsShownOrDrawn) {
    Fleet(2, 0, 3);
    // The cab view is where the overlay would appear with mirrors on, so here only the preference
    // can be keeping it hidden.
    View(0, 1);
    for (const MirrorRig& r : rigs) {
        EXPECT_FALSE(r.assembly->activeSelf());
        EXPECT_EQ(r.left->targetTexture, nullptr);
        EXPECT_EQ(r.right->targetTexture, nullptr);
        EXPECT_EQ(r.left->renderCount(), 0);
    }
    EXPECT_FALSE(overlay->activeSelf()) << "not even in the cab view";
}

TEST_F(MirrorTest, ThePicturesMoveWithControlWithinAStep) {
    Fleet(2, 1);
    ASSERT_TRUE(buses[0].t->activeControl);
    EXPECT_TRUE(rigs[0].assembly->activeSelf());
    ASSERT_NE(rigs[0].left->targetTexture, nullptr);
    // The camera must draw into the very texture the vehicle publishes, as that is the one the
    // overlay displays.
    EXPECT_EQ(rigs[0].left->targetTexture, buses[0].t->trollMirrors.mirrorLeft);
    EXPECT_EQ(rigs[0].right->targetTexture, buses[0].t->trollMirrors.mirrorRight);
    EXPECT_NE(rigs[0].left->targetTexture, rigs[0].right->targetTexture);
    EXPECT_FALSE(rigs[1].assembly->activeSelf());
    EXPECT_EQ(rigs[1].left->targetTexture, nullptr);

    // A tap lasts two frames, so the handover has to be complete about 0.033 s after the key goes
    // down.
    Tap(eng::Key::Tab);
    ASSERT_TRUE(buses[1].t->activeControl);
    EXPECT_TRUE(rigs[1].assembly->activeSelf());
    // The expected texture is read from bus 0 on purpose: the buses share one texture per side
    // instead of each owning a pair.
    EXPECT_EQ(rigs[1].left->targetTexture, buses[0].t->trollMirrors.mirrorLeft) << "one picture per side";
    EXPECT_FALSE(rigs[0].assembly->activeSelf());
    EXPECT_EQ(rigs[0].left->targetTexture, nullptr);
    EXPECT_EQ(rigs[0].right->targetTexture, nullptr);
    // Bus 0 has already drawn while in control, so the count is compared with this value and not
    // with zero. Thirty frames are half a second, long enough for two pictures at the slowest rate
    // of 5 a second.
    const long long was = rigs[0].left->renderCount();
    Frames(30);
    EXPECT_EQ(rigs[0].left->renderCount(), was) << "the bus left behind draws no more mirrors";
    EXPECT_GT(rigs[1].left->renderCount(), 0);
}

TEST_F(MirrorTest, EachStoredRateDrawsThatManyPicturesASecond) {
    const struct {
        int stored;
        Mode mode;
        int perSecond;
    } cases[] = {{0, Mode::Economy, 5},
                 {1, Mode::Medium, 15},
                 {2, Mode::High, 30},
                 {9, Mode::Economy, 5},
                 {-4, Mode::Economy, 5}};
    // The last two cases are out of range, one above and one below, and both must fall back to
    // Economy.
    for (const auto& c : cases) {
        SCOPED_TRACE("stored " + std::to_string(c.stored));
        // The old rigs point into the world about to be destroyed. The bus list is emptied by
        // MakeFleet, but this list has to be cleared here.
        rigs.clear();
        world_ = std::make_unique<eng::World>();
        Fleet(1, 1, 0);
        // Written directly because Fleet ignores negative frequencies, so -4 would never reach the
        // preference through it.
        game::FilePrefs::SetInt("MirrorsFrequncy", c.stored);
        rigs[0].assembly->SetActive(false);  // read when the mirror wakes
        rigs[0].assembly->SetActive(true);
        EXPECT_EQ(rigs[0].mirror->currentMode, c.mode);
        EXPECT_FALSE(rigs[0].left->enabled()) << "drawn by hand below the highest rate";
        EXPECT_TRUE(rigs[0].mirror->refreshRunning());
        // At 5 a second, 2 seconds should give 10 pictures. One more or less is allowed because
        // the window can start anywhere between two refreshes.
        EXPECT_NEAR(static_cast<double>(RendersIn(2, rigs[0])), 2.0 * c.perSecond, 1.0);
        // Equal totals since waking show that each refresh draws both sides.
        EXPECT_EQ(rigs[0].left->renderCount(), rigs[0].right->renderCount());
    }
}

TEST_F(MirrorTest, RealtimeLeavesTheCamerasOnAndSettingTheSameModeKeepsTheRhythm) {
    // A stored 1 means Medium, so the first call below asks for the mode already running.
    Fleet(1, 1, 1);
    game::Mirror& m = *rigs[0].mirror;
    // No frame runs between these calls, so a change in the counter comes from the call itself and
    // not from the timer.
    const long long before = m.refreshes();
    m.SetToMedium();
    EXPECT_EQ(m.refreshes(), before) << "a restart would draw at once";
    m.SetToEconomy();
    EXPECT_EQ(m.refreshes(), before + 1) << "a new mode draws at once";
    m.SetToRealtime();
    EXPECT_FALSE(m.refreshRunning());
    EXPECT_TRUE(rigs[0].left->enabled());
    EXPECT_TRUE(rigs[0].right->enabled());
    // Leaving Realtime has to turn the cameras off again, or they would be drawn by the frame as
    // well as by the refresh loop.
    m.SetToHigh();
    EXPECT_TRUE(m.refreshRunning());
    EXPECT_FALSE(rigs[0].left->enabled());
}

TEST_F(MirrorTest, TheOverlayShowsInTheCabViewOnly) {
    Fleet(2, 1);
    EXPECT_FALSE(overlay->activeSelf()) << "chase view";
    View(0, 1);
    EXPECT_TRUE(overlay->activeSelf());
    auto* image = overlay->transform().Find("Left")->gameObject().GetComponent<eng::Image>();
    // The image holds a plain pointer and does not own the texture, which stays alive through the
    // shared handles on the vehicle and cameras.
    EXPECT_EQ(image->texture, buses[0].t->trollMirrors.mirrorLeft.get()) << "the left mirror's picture";
    View(0, 0);
    EXPECT_FALSE(overlay->activeSelf());
    View(0, 1);
    // Changed while the cab view is open: overlay and assembly must both follow within two frames,
    // without the bus being woken again.
    game::FilePrefs::SetInt("Mirrors", 0);
    Frames(2);
    EXPECT_FALSE(overlay->activeSelf()) << "switched off in the pause menu";
    EXPECT_FALSE(rigs[0].assembly->activeSelf());
}

}  // namespace
}  // namespace ct
