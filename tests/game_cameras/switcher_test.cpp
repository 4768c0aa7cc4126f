// The vehicle switcher: Tab and Shift+Tab walk the fleet and wrap, the previous vehicle keeps
// driving as it did, the index a map asks for always becomes a valid one, exactly one vehicle
// is under control, and the speedometer panel follows the vehicle.
#include <ostream>
#include <set>

#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/scene/registry.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/vehicle/Towing.h"
#include "tests/game_cameras/cameras_fixture.h"

namespace ct {
namespace {

// Runs small fleets through the vehicle switcher and reads back which vehicle has control. The
// usual order is MakeFleet(), then Wake(), which turns the starting index into a valid one, then a
// few frames, then input. Settings, the random start and the HUD panels are put in place before
// Wake(). Control() gives one character for each vehicle in fleet order, with '1' for a vehicle
// under control, so "010" means the second of three; Shown() does the same for panels.
TEST_F(CameraTest, TabWalksEveryVehicleAndWrapsBothWays) {
    MakeFleet({"ZiU", "ELAZ", "PAZ"});
    Wake();
    Frames(2);
    EXPECT_EQ(Control(), "100");
    const char* forward[] = {"010", "001", "100"};
    for (const char* want : forward) {
        Tap(eng::Key::Tab);
        EXPECT_EQ(Control(), want);
    }
    // Control is back at the first vehicle here, so the first step backwards already wraps to the
    // last one.
    const char* back[] = {"001", "010", "100"};
    for (const char* want : back) {
        ShiftTab();
        EXPECT_EQ(Control(), want);
    }
}

TEST_F(CameraTest, TheNextButtonSwitchesLikeTab) {
    MakeFleet({"ZiU", "ELAZ"});
    Wake();
    Frames(2);
    world().input().QueueButton("Next", true);
    Frames(1);
    // The release is queued after a frame has taken the press, so the two don't fall into the same
    // frame.
    world().input().QueueButton("Next", false);
    Frames(1);
    EXPECT_EQ(Control(), "01");
}

TEST_F(CameraTest, ViewsFollowControlAndThePreviousVehicleKeepsDriving) {
    MakeFleet({"ZiU", "ELAZ", "PAZ"}, 0, {false, true, false});
    Wake();
    Frames(2);
    EXPECT_TRUE(buses[0].camera->isActiveAndEnabled());
    buses[0].t->motorInput = 0;
    Tap(eng::Key::Tab);  // to the AI bus
    // The views are checked one frame after the tap, while control itself can be read straight
    // after it.
    Frames(1);
    EXPECT_FALSE(buses[0].camera->isActiveAndEnabled()) << "the view left with control";
    EXPECT_TRUE(buses[1].camera->isActiveAndEnabled());
    EXPECT_TRUE(buses[1].t->AI) << "taking a vehicle over does not take it from its AI driver";
    Tap(eng::Key::Tab);
    Frames(1);
    EXPECT_TRUE(buses[1].t->AI) << "the AI bus drives on after control left it";
    EXPECT_FALSE(buses[0].t->AI) << "the stopped manual bus stays a manual one";
    EXPECT_EQ(buses[0].t->motorInput, 0.0f);
    EXPECT_TRUE(buses[2].camera->isActiveAndEnabled());
    EXPECT_FALSE(buses[1].camera->isActiveAndEnabled());
}

TEST_F(CameraTest, TabRestsWhileTheGameIsPausedOrSlowed) {
    MakeFleet({"ZiU", "ELAZ"});
    Wake();
    Frames(2);
    for (float scale : {0.0f, 0.5f, 2.0f}) {
        world().time().timeScale = scale;
        Tap(eng::Key::Tab);
        EXPECT_EQ(Control(), "10") << "time scale " << scale;
    }
    // The same tap works at normal speed, so the taps above failed because of the time scale. Had
    // those three been saved up, four switches between two vehicles would end at "10" again.
    world().time().timeScale = 1;
    Tap(eng::Key::Tab);
    EXPECT_EQ(Control(), "01");
}

TEST_F(CameraTest, TheStickSwitchesOncePerPushWhenChosenInTheSettings) {
    game::FilePrefs::SetInt("UseJoy", 1);
    MakeFleet({"ZiU", "ELAZ", "PAZ"});
    Wake();
    Frames(2);
    world().input().SetAxis("Next", 1);
    Frames(5);
    EXPECT_EQ(Control(), "010") << "held, it switches once";
    // The stick goes back to rest for a frame before the next push, which lets the push the other
    // way count as a new one.
    world().input().SetAxis("Next", 0);
    Frames(1);
    world().input().SetAxis("Next", -1);
    Frames(1);
    EXPECT_EQ(Control(), "100");
    Tap(eng::Key::Tab);
    EXPECT_EQ(Control(), "100") << "in stick mode Tab rests";
}

// The index asked for may lie outside the list. The expected one is valid for the list, and 0 when
// the list is empty.
struct IndexCase {
    const char* name;
    int count;
    int asked;
    int expected;
};
void PrintTo(const IndexCase& c, std::ostream* os) {
    *os << c.name;
}
class SwitcherIndex : public CameraTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(SwitcherIndex, BecomesAValidOneOnWake) {
    const IndexCase& c = GetParam();
    std::vector<std::string> models(static_cast<size_t>(c.count), "ZiU");
    MakeFleet(models, c.asked);
    Wake();
    EXPECT_EQ(switcher->currentTroll, c.expected) << "right at wake, before any frame";
    Frames(3);
    EXPECT_EQ(switcher->currentTroll, c.expected);
    // With an empty fleet there is no character to set in the expected string; the modulo further
    // down is guarded too, as its divisor would be zero.
    if (c.count > 0) {
        std::string want(static_cast<size_t>(c.count), '0');
        want[static_cast<size_t>(c.expected)] = '1';
        EXPECT_EQ(Control(), want);
    }
    Tap(eng::Key::Tab);  // an empty list switches to nothing and does not fail
    if (c.count > 0) {
        EXPECT_EQ(switcher->currentTroll, (c.expected + 1) % c.count);
    }
}

// Only -1 has a meaning of its own, the last vehicle. Other indexes out of range give 0 and are
// not wrapped: 7 in a fleet of three gives 0, not 7 % 3 = 1, and -5 gives 0 as well.
INSTANTIATE_TEST_SUITE_P(
    Switcher, SwitcherIndex,
    ::testing::Values(IndexCase{"FirstAsked", 3, 0, 0}, IndexCase{"MiddleAsked", 3, 1, 1},
                      IndexCase{"MinusOneIsTheLast", 3, -1, 2}, IndexCase{"MinusOneOfOneVehicle", 1, -1, 0},
                      IndexCase{"BeyondTheEndTakesTheFirst", 3, 7, 0},
                      IndexCase{"BelowMinusOneTakesTheFirst", 3, -5, 0}, IndexCase{"EmptyFleet", 0, 0, 0}),
    [](const ::testing::TestParamInfo<IndexCase>& i) { return std::string(i.param.name); });

// A draw that left out the upper end would never yield index 2, so the test collects starts over
// many seeds until it has seen three different ones. Fixed seeds make each run draw the same
// numbers.
TEST_F(CameraTest, ARandomStartCanBeAnyVehicleIncludingTheLast) {
    std::set<int> seen;
    for (int seed = 1; seed <= 60 && seen.size() < 3; ++seed) {
        eng::Random::Seed(static_cast<std::uint64_t>(seed));
        // Each seed gets a new world, so the fleet and the switcher wake afresh and the start is
        // drawn again.
        world_ = std::make_unique<eng::World>();
        MakeFleet({"ZiU", "ELAZ", "PAZ"}, 0);
        switcher->randomTroll = true;
        Wake();
        ASSERT_GE(switcher->currentTroll, 0);
        ASSERT_LT(switcher->currentTroll, 3);
        seen.insert(switcher->currentTroll);
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
}

TEST_F(CameraTest, ARandomStartWithOneVehicleTakesIt) {
    MakeFleet({"ZiU"}, 0);
    switcher->randomTroll = true;
    Wake();
    EXPECT_EQ(switcher->currentTroll, 0);
}

TEST_F(CameraTest, APhysicsStepLeavesExactlyTheCurrentVehicleUnderControl) {
    MakeFleet({"ZiU", "ELAZ", "PAZ"}, 1);
    Wake();
    Frames(2);
    buses[0].t->activeControl = true;  // someone else handed out control too
    Frames(2);
    EXPECT_EQ(Control(), "010");
    // One vehicle is still under control after these two lines, so a check that only counted them
    // would find nothing to correct. The current index has to be compared too.
    buses[1].t->activeControl = false;
    buses[2].t->activeControl = true;  // one vehicle, but the wrong one
    Frames(2);
    EXPECT_EQ(Control(), "010");
}

TEST_F(CameraTest, AskingForTheLastLaterMovesControlThere) {
    MakeFleet({"ZiU", "ELAZ", "PAZ"});
    Wake();
    Frames(2);
    switcher->currentTroll = -1;
    Frames(2);
    EXPECT_EQ(switcher->currentTroll, 2);
    EXPECT_EQ(Control(), "001");
}

// ---- the speedometer panels follow the vehicle under control

class PanelTest : public CameraTest {
protected:
    struct Panel {
        eng::SceneObject* o;
        eng::RectTransform* needle;
        eng::Text* label;
    };
    Panel AddPanel(game::InMapSpeedometers& list, const std::string& model) {
        eng::SceneObject* o = world().CreateObject("Panel " + model, &hud_->transform());
        o->AddComponent<eng::RectTransform>();
        eng::SceneObject* n = world().CreateObject("Needle", &o->transform());
        eng::SceneObject* l = world().CreateObject("Label", &o->transform());
        Panel p{o, n->AddComponent<eng::RectTransform>(), l->AddComponent<eng::Text>()};
        game::SpeedometerProperties props;
        props.trollName = model;
        props.speedometer = o;
        props.arrow = p.needle;
        props.label = p.label;
        list.properties.push_back(props);
        return p;
    }
    // Creates the HUD inactive and leaves it so; the tests turn it on after Wake(). The order of
    // the models is the order of the characters in Shown(). AddPanel() needs hud_ to be set, so
    // the HUD comes first.
    game::InMapSpeedometers* MakePanels(const std::vector<std::string>& models) {
        hud_ = world().CreateObject("HUD");
        hud_->SetActive(false);
        auto* list = hud_->AddComponent<game::InMapSpeedometers>();
        panels.clear();
        for (const std::string& m : models) panels.push_back(AddPanel(*list, m));
        return list;
    }
    // Reads each panel's own active flag, not whether its parent HUD is active.
    std::string Shown() const {
        std::string s;
        for (const Panel& p : panels) s += p.o->activeSelf() ? '1' : '0';
        return s;
    }
    eng::SceneObject* hud_ = nullptr;
    std::vector<Panel> panels;
};

TEST_F(PanelTest, ThePanelOfTheVehicleUnderControlIsTheOnlyOneShown) {
    MakeFleet({"ZiU", "ELAZ", "ZiU", "PAZ"});
    MakePanels({"ELAZ", "ZiU", "Ikarus"});
    Wake();
    hud_->SetActive(true);
    Frames(2);
    // ZiU, ELAZ, ZiU again (two vehicles of a model share its panel), PAZ (no panel), ZiU.
    const char* want[] = {"010", "100", "010", "000", "010"};
    EXPECT_EQ(Shown(), "010");
    // Starts at 1 because want[0] is the state before a switch. The fourth switch wraps from the
    // PAZ to the first ZiU, so the step back afterwards lands on the PAZ, which has no panel.
    for (int i = 1; i < 5; ++i) {
        Tap(eng::Key::Tab);
        EXPECT_EQ(Shown(), want[i]) << "after " << i << " switches";
    }
    ShiftTab();
    EXPECT_EQ(Shown(), "000") << "back to the PAZ";
}

TEST_F(PanelTest, TheVehicleUnderControlDrivesItsModelsNeedleAndReadout) {
    MakeFleet({"ZiU", "ELAZ"});
    MakePanels({"ZiU", "ELAZ"});
    Wake();
    hud_->SetActive(true);
    Frames(2);
    buses[0].rb->SetVelocity({0, 0, -10});
    Frames(20);
    // Angles read back as 0 to 360, so the expected -49.5 degrees for 36 km/h becomes 310.5.
    EXPECT_NEAR(panels[0].needle->transform().localEulerAngles().z, eng::mathf::Repeat(-49.5f, 360), 0.05f);
    EXPECT_EQ(panels[0].label->text.substr(0, 3), "36 ");
    EXPECT_EQ(panels[1].label->text, "") << "the ELAZ is not under control";
    Tap(eng::Key::Tab);
    Frames(2);
    buses[1].rb->SetVelocity({0, 0, -20});
    Frames(20);
    EXPECT_EQ(panels[1].label->text.substr(0, 3), "72 ");
    EXPECT_EQ(panels[0].label->text.substr(0, 3), "36 ") << "the ZiU's panel is left as it was";
}

// onTowBar defaults to true, so only the row with a free towable vehicle has to spell it out.
struct TowCase {
    const char* name;
    int towed;  // index of the towable vehicle of four
    int from;
    bool back;
    int expected;
    bool onTowBar = true;  // its Towed is active: the tow truck pulls it
};
void PrintTo(const TowCase& c, std::ostream* os) {
    *os << c.name;
}
class SwitcherTow : public CameraTest, public ::testing::WithParamInterface<TowCase> {};

// The Towed is added after the switcher has woken and run, so the switcher must find it when it
// switches and cannot rely on a list made at wake.
TEST_P(SwitcherTow, PassesOverAVehicleBeingTowed) {
    const TowCase& c = GetParam();
    MakeFleet({"ZiU", "ELAZ", "PAZ", "UMZ"}, c.from);
    Wake();
    Frames(2);
    // Every towable vehicle carries a Towed; only one on the tow bar is passed over.
    auto* link = buses[static_cast<size_t>(c.towed)].root->AddComponent<game::Towed>();
    link->active = c.onTowBar;
    if (c.back)
        ShiftTab();
    else
        Tap(eng::Key::Tab);
    EXPECT_EQ(switcher->currentTroll, c.expected);
}

// The towed vehicle is stepped over in the direction of travel, across the ends too: from 3
// forward the next is 0, which is towed, so 1 is taken; from 1 back, 0 is towed, so 3 is taken. In
// the last row vehicle 1 is not on the tow bar and is taken as usual.
INSTANTIATE_TEST_SUITE_P(Switcher, SwitcherTow,
                         ::testing::Values(TowCase{"NextIsTowed", 1, 0, false, 2},
                                           TowCase{"FirstIsTowedWrapping", 0, 3, false, 1},
                                           TowCase{"BackToTheLastTowed", 3, 0, true, 2},
                                           TowCase{"BackPastTheFirstTowed", 0, 1, true, 3},
                                           TowCase{"TowedOneElsewhere", 3, 0, false, 1},
                                           TowCase{"TowableButFree", 1, 0, false, 1, false}),
                         [](const ::testing::TestParamInfo<TowCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
}  // namespace ct
