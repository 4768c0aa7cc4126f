// The speedometer of the vehicle under control: the needle's angle over the dial's range, the
// readout five times a second in whole km/h with the unit, and what it leaves alone.
#include <ostream>

#include "engine/core/world.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/localization/LocalizationManager.h"
#include "tests/game_cameras/cameras_fixture.h"

namespace ct {
namespace {

// Turns a rigid body's velocity into a needle angle and a label text and checks both: the body
// gets a velocity, some frames run, and the tests read the panel. Build() makes a bus and one HUD
// panel, fills the panel list and then calls Init(), which picks the panel by the vehicle's model.
// The bus is a "ZiU" whatever model the panel is for, so passing another name gives a vehicle
// without a panel. Tests change the label, needle or velocity after Build() and before running
// frames.
class SpeedometerTest : public CameraTest {
protected:
    // One bus under control and a panel list with a panel for `panelModel`.
    void Build(const std::string& panelModel, bool control = true) {
        bus = MakeBus("ZiU", nullptr);
        bus.t->activeControl = control;
        eng::SceneObject* hud = world().CreateObject("HUD");
        list = hud->AddComponent<game::InMapSpeedometers>();
        panel = world().CreateObject("Panel", &hud->transform());
        needle = world().CreateObject("Needle", &panel->transform())->AddComponent<eng::RectTransform>();
        label = world().CreateObject("Label", &panel->transform())->AddComponent<eng::Text>();
        game::SpeedometerProperties p;
        p.trollName = panelModel;
        p.speedometer = panel;
        p.arrow = needle;
        p.label = label;
        list->properties.push_back(p);
        bus.t->trollSpeedometer.speedometers = list;
        bus.t->trollSpeedometer.Init(bus.t);
        game::LocalizationManager::Instance().LoadLocalizedText("English.xml");
    }
    float NeedleZ() const { return needle->transform().localEulerAngles().z; }

    Bus bus;
    game::InMapSpeedometers* list = nullptr;
    eng::SceneObject* panel = nullptr;
    eng::RectTransform* needle = nullptr;
    eng::Text* label = nullptr;
};

// The needle angle may be negative while the engine reads angles back as 0 to 360. The comparison
// goes through DeltaAngle, so -49.5 and 310.5 count as the same.
struct SpeedCase {
    const char* name;
    float metresPerSecond;
    float needle;  // degrees
    const char* number;
};
void PrintTo(const SpeedCase& c, std::ostream* os) {
    *os << c.name;
}
class SpeedometerSpeeds : public SpeedometerTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedometerSpeeds, NeedleAndReadoutShowTheSameSpeed) {
    const SpeedCase& c = GetParam();
    Build("ZiU");
    bus.rb->SetVelocity({0, 0, -c.metresPerSecond});
    Frames(20);  // past the first 0.2 s refresh
    EXPECT_NEAR(bus.t->trollSpeedometer.speed, c.metresPerSecond * 3.6f, 0.01f);
    EXPECT_NEAR(eng::mathf::DeltaAngle(NeedleZ(), c.needle), 0.0f, 0.05f);
    const std::string unit = game::LocalizationManager::Instance().GetLocalizedValue("кмч");
    // The expected text below uses this same lookup, so without this check a missing entry would
    // match itself and pass.
    EXPECT_NE(unit, "noloc");
    EXPECT_EQ(label->text, std::string(c.number) + " " + unit);
}

// The dial runs from 15 degrees at 0 km/h to -200 at 120, which is 215 degrees of travel. 10 m/s
// is 36 km/h: 15 - 36 / 120 * 215 = -49.5. 0.25 m/s is 0.9 km/h and reads "0", so the fraction is
// cut off, not rounded. 40 m/s is 144 km/h, where the needle holds at -200 but the number goes on.
INSTANTIATE_TEST_SUITE_P(TrollSpeedometer, SpeedometerSpeeds,
                         ::testing::Values(SpeedCase{"Standing", 0, 15, "0"},
                                           SpeedCase{"TenMetresPerSecond", 10, -49.5f, "36"},
                                           SpeedCase{"JustUnderOneKmh", 0.25f, 15 - 0.9f / 120 * 215, "0"},
                                           SpeedCase{"TopOfTheDial", 120 / 3.6f, -200, "120"},
                                           SpeedCase{"BeyondTheDialTheNeedleStops", 40, -200, "144"}),
                         [](const ::testing::TestParamInfo<SpeedCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(SpeedometerTest, TheReadoutRefreshesFiveTimesASecond) {
    Build("ZiU");
    Frames(20);
    const std::string first = label->text;
    bus.rb->SetVelocity({0, 0, -10});
    Frames(3);  // 0.05 s: the needle moved, the number not yet
    EXPECT_NEAR(eng::mathf::DeltaAngle(NeedleZ(), -49.5f), 0.0f, 0.05f);
    EXPECT_EQ(label->text, first);
    // Twelve more frames are 0.2 s, one whole refresh period, so a refresh falls within them.
    Frames(12);
    EXPECT_EQ(label->text.substr(0, 3), "36 ");
}

TEST_F(SpeedometerTest, AVehicleNotUnderControlLeavesThePanelAlone) {
    Build("ZiU", false);
    label->text = "untouched";
    needle->transform().SetLocalEulerAngles({0, 0, 77});
    bus.rb->SetVelocity({0, 0, -10});
    Frames(30);
    EXPECT_EQ(label->text, "untouched");
    EXPECT_NEAR(eng::mathf::DeltaAngle(NeedleZ(), 77), 0.0f, 0.01f);
}

TEST_F(SpeedometerTest, AModelWithoutAPanelShowsNothingAndRunsNoReadout) {
    Build("Ikarus");
    label->text = "untouched";
    bus.rb->SetVelocity({0, 0, -10});
    Frames(30);
    EXPECT_FALSE(bus.t->trollSpeedometer.readoutRunning());
    EXPECT_FALSE(bus.t->trollSpeedometer.arrow);
    EXPECT_EQ(label->text, "untouched");
}

TEST_F(SpeedometerTest, ALaterPanelOfTheSameModelWins) {
    Build("ZiU");
    eng::SceneObject* second = world().CreateObject("Second");
    game::SpeedometerProperties p;
    p.trollName = "ZiU";
    p.speedometer = second;
    p.label = second->AddComponent<eng::Text>();
    list->properties.push_back(p);
    // Init() runs again to take in the entry just added. That entry has no arrow, so its label
    // replaces the first panel's while the needle is kept.
    bus.t->trollSpeedometer.Init(bus.t);
    bus.rb->SetVelocity({0, 0, -10});
    Frames(20);
    EXPECT_EQ(p.label->text.substr(0, 3), "36 ");
    EXPECT_EQ(bus.t->trollSpeedometer.arrow.get(), needle)
        << "the second panel has no needle: the first one stays";
}

}  // namespace
}  // namespace ct
