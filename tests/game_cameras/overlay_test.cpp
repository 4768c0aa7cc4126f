// The status panel and its F2 overlay for the vehicle under control, and the frame-rate counter
// on real time.
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <vector>

#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "game/localization/LocalizationManager.h"
#include "game/shell/DebugInfo.h"
#include "game/shell/FPS.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Battery.h"
#include "tests/game_cameras/cameras_fixture.h"

namespace ct {
namespace {

using game::DebugInfo;

// Adds the status panel to the bus world. The frame-rate counter and the localization table are
// static or shared, so they outlive each test's world and are set up again here.
class OverlayTest : public CameraTest {
protected:
    void SetUp() override {
        // The base goes first because it sets the content directory that the language file is
        // loaded from.
        CameraTest::SetUp();
        game::FPS::Reset();
        game::LocalizationManager::Instance().LoadLocalizedText("English.xml");
    }
    void TearDown() override {
        // Reset while the world still exists, since the counter hooks itself into that world's
        // frame loop.
        game::FPS::Reset();
        CameraTest::TearDown();
    }
    // The fleet, then the panel with its lamps and battery bar.
    DebugInfo* MakePanel() {
        eng::SceneObject* o = world().CreateObject("DebugOverlay");
        // The panel's text field is never assigned here, so DebugInfo has to find this component
        // on its own object; it is added first to be there in time.
        o->AddComponent<eng::Text>();
        auto* d = o->AddComponent<DebugInfo>();
        auto lamp = [&](const char* n) {
            return world().CreateObject(n, &o->transform())->AddComponent<eng::Image>();
        };
        d->control = lamp("Control");
        d->shtangi = lamp("Poles");
        d->doorsOpen = lamp("DoorsOpen");
        d->doorsClose = lamp("DoorsClosed");
        d->leftBlinker = lamp("Left");
        d->rightBlinker = lamp("Right");
        d->brake = lamp("Brake");
        eng::SceneObject* bar = world().CreateObject("Battery", &o->transform());
        auto* slider = bar->AddComponent<eng::Slider>();
        // With a top of 100 the slider value reads directly as a percentage of charge.
        slider->maxValue = 100;
        eng::SceneObject* fill = world().CreateObject("Fill", &bar->transform());
        slider->fillRect = fill->AddComponent<eng::RectTransform>();
        // The panel is handed only the slider and must reach this image through it to colour the
        // bar; the pointer is kept for the tests alone.
        fillImage = fill->AddComponent<eng::Image>();
        d->AX_indicator = slider;
        d->routeLabel = world().CreateObject("Route", &o->transform())->AddComponent<eng::Text>();
        panel = d;
        return d;
    }
    // Expected texts are built from the same keys the panel uses, so rewording a translation does
    // not break the tests.
    static std::string L(std::string_view k) {
        return game::LocalizationManager::Instance().GetLocalizedValue(k);
    }
    // What is really on screen, unlike DebugInfo::OverlayText, which returns the status part
    // without the phase times.
    std::string Overlay() const { return panel->text->text; }

    DebugInfo* panel = nullptr;
    eng::Image* fillImage = nullptr;
};

TEST_F(OverlayTest, F2ShowsAndHidesTheOverlay) {
    MakeFleet({"ZiU"});
    Wake();
    MakePanel();
    Frames(2);
    EXPECT_FALSE(panel->overlayShown()) << "hidden when the scene starts";
    // A tap is a press frame and a release frame, so a panel that also toggled on release would be
    // hidden again by the next check.
    Tap(eng::Key::F2);
    EXPECT_TRUE(panel->overlayShown());
    Tap(eng::Key::F2);
    EXPECT_FALSE(panel->overlayShown());
}

// The dark panel under the lines comes and goes with them and holds every line with a margin round
// it, however many lines the text has.
TEST_F(OverlayTest, TheBackingFollowsTheOverlayAndHoldsItsLines) {
    MakeFleet({"ZiU"});
    Wake();
    MakePanel();
    auto* lines = panel->gameObject().GetComponent<eng::RectTransform>();
    // MakePanel adds no RectTransform itself, so this checks that one came with the other
    // components before it is resized.
    ASSERT_NE(lines, nullptr);
    // Much larger than the lines need, so a backing that copied this box could be told from one
    // fitted to the text.
    lines->sizeDelta = {620, 600};
    eng::SceneObject* b = world().CreateObject("Backing");
    auto* box = b->AddComponent<eng::RectTransform>();
    // Too small for even one line, so the sizes found later can only come from the panel resizing
    // it.
    box->sizeDelta = {10, 10};
    panel->backing = b->AddComponent<eng::Image>();
    Frames(2);
    EXPECT_FALSE(panel->backing->enabled()) << "hidden with the overlay at the start";
    Tap(eng::Key::F2);
    ASSERT_TRUE(panel->overlayShown());
    EXPECT_TRUE(panel->backing->enabled());
    const eng::Text& t = *panel->text;
    // Line breaks separate lines, so there is one more line than there are breaks.
    const float lineCount = static_cast<float>(std::count(t.text.begin(), t.text.end(), '\n') + 1);
    ASSERT_GT(lineCount, 10);
    EXPECT_GE(box->rect().height, t.preferredHeight());
    // A lower bound that does not rely on preferredHeight, so an error in that measurement could
    // not hide a backing that is too short.
    EXPECT_GE(box->rect().height, lineCount * static_cast<float>(t.fontSize));
    // Both margins together may take up to 40, or 20 on each side when the text is centred.
    EXPECT_LE(box->rect().height, t.preferredHeight() + 40) << "fitted, not the whole box";
    EXPECT_GE(box->rect().width, t.preferredWidth());
    EXPECT_LE(box->rect().width, t.preferredWidth() + 40);
    Tap(eng::Key::F2);
    EXPECT_FALSE(panel->backing->enabled());
}

TEST_F(OverlayTest, TheOverlayOfAVehicleWithoutBatteryOrDoors) {
    MakeFleet({"KTG-1"});
    Wake();
    MakePanel();
    // The panel shows the name of the path's object, so this name is expected both in the overlay
    // and on the route label.
    game::Path* path = world().CreateObject("Route 7")->AddComponent<game::Path>();
    buses[0].t->path = path;
    // The nearest float to 12.345 is slightly above it, so two decimals give 12.35; the other
    // values print exactly, padded to 1.00 and -7.50.
    buses[0].root->transform().SetPosition({12.345f, 1, -7.5f});
    // Both blinkers together must be reported as one hazard state and not as left or right.
    buses[0].t->trollLights.LeftBlinkerOn = buses[0].t->trollLights.RightBlinkerOn = true;
    Frames(3);
    // The rate is still 0 because three frames cover only 0.05 s and nothing is published before a
    // full second.
    const std::string want =
        "FPS: 0\n\n" + L("модель") + ": КТГ-1\n" + L("скорость") + ": 0 " + L("кмч") + "\n" +
        L("состояниештанг") + ": " + L("штангиподключены") + "\n" + L("состояниедверей") + ": " +
        L("двериотсутствуют") + "\n" + L("управление") + ": " + L("ручное") + "\n" + L("поворотники") + ": " +
        L("аварийнаясигнализация") + "\n" + L("автономныйход") + ": " + L("недоступен") + "\n" +
        L("маршруттроллейбуса") + ": Route 7\n" + L("координаты") + ": (12.35, 1.00, -7.50)";
    EXPECT_EQ(panel->OverlayText(), want);
    // On screen the times of the frame's phases follow it.
    EXPECT_EQ(Overlay().rfind(want + "\n\n" + L("времякадра") + ": ", 0), 0u) << Overlay();
    EXPECT_EQ(panel->routeLabel->text, "Route 7");
    EXPECT_FLOAT_EQ(panel->AX_indicator->value(), 100) << "no battery: a full bar";
    EXPECT_EQ(fillImage->color, eng::Color(0, 0, 0, 1)) << "in black";
    EXPECT_EQ(panel->leftBlinker->color, eng::Color(0, 1, 0, 1));
    EXPECT_EQ(panel->rightBlinker->color, eng::Color(0, 1, 0, 1));
    EXPECT_EQ(panel->doorsClose->color, eng::Color(0, 0, 0, 1)) << "no doors";
}

TEST_F(OverlayTest, TheOverlayOfABatteryVehicleMovingUnderTheAI) {
    MakeFleet({"Megapolis"}, 0, {true});
    // Added before Wake, so the battery is already there when the bus starts.
    game::Battery* battery = buses[0].root->AddComponent<game::Battery>();
    Wake();
    MakePanel();
    Frames(2);
    // The field counts what has been used up, so 62.5 leaves 37.5. It is set after the bus has
    // started, so start-up cannot overwrite it.
    battery->curTime = 62.5f;  // of 100: 37.5 % left (it charges a little on the wires)
    buses[0].t->isBraking = true;
    buses[0].t->trollLights.LeftBlinkerOn = true;
    // 10 m/s times 3.6 is 36 km/h. Moving along negative z also shows that the panel prints the
    // size of the velocity and not a signed component.
    buses[0].rb->SetVelocity({0, 0, -10});
    Frames(3);
    const std::string o = Overlay();
    // These limits keep the rounded charge at 37 or 38, the two values the next choice covers.
    // They are asserted because the expected text depends on them.
    ASSERT_GT(battery->remainingCharge, 36.5f);  // it drains a little while moving off the wires
    ASSERT_LT(battery->remainingCharge, 38.4f);
    // 37.5 lies on the rounding edge, so a slight drain or charge decides the printed number: 37.4
    // shows 37, while 37.5 and above show 38.
    const int percent = battery->remainingCharge < 37.5f ? 37 : 38;
    EXPECT_NE(o.find(L("автономныйход") + ": " + L("уровеньзаряда") + " " + std::to_string(percent) + "%\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find(L("скорость") + ": 36 " + L("кмч") + "\n"), std::string::npos)
        << "the true km/h the speedometer shows\n"
        << o;
    EXPECT_NE(o.find(L("управление") + ": " + L("автоматическое") + "\n"), std::string::npos) << o;
    EXPECT_NE(o.find(L("поворотники") + ": " + L("левые") + "\n"), std::string::npos) << o;
    EXPECT_NE(o.find(L("маршруттроллейбуса") + ": -\n"), std::string::npos) << o;
    // The bar takes the unrounded charge; the whole number printed in the text could be up to half
    // a percent away.
    EXPECT_NEAR(panel->AX_indicator->value(), 37.5f, 0.1f);
    EXPECT_EQ(panel->control->color, eng::Color(1, 0, 0, 1)) << "AI: red";
    EXPECT_EQ(panel->brake->color, eng::Color(1, 0, 0, 1));
    EXPECT_EQ(panel->rightBlinker->color, eng::Color(0, 0, 0, 1));
}

// Below the status, the average milliseconds of the whole frame and of each phase, in the loop's
// order, each under its own name.
TEST_F(OverlayTest, TheFramePhasesFollowTheStatusInTheLoopsOrder) {
    MakeFleet({"ZiU"});
    Wake();
    MakePanel();
    Frames(3);
    // Taken after the last frame, so its numbers may be newer than those the panel wrote during
    // that frame.
    const std::string text = DebugInfo::PhaseText(world().phases());
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The whole frame stands first without indent, followed by seven phases indented by two
    // spaces, eight lines in total. Reordering the phases in the loop means reordering these keys.
    std::vector<std::string> heads = {L("времякадра")};
    for (const char* key : {"фазаввод", "фазашагифизики", "фазаобновление", "фазазадачи",
                            "фазапозднееобновление", "фазаотрисовка", "фазаконецкадра"})
        heads.push_back("  " + L(key));
    // Has to stop the test on a mismatch, because the loop below indexes both lists together.
    ASSERT_EQ(lines.size(), heads.size()) << text;
    for (std::size_t k = 0; k < heads.size(); ++k) {
        const std::string head = heads[k] + ": ";
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. It is asserted because the number is cut off right behind the prefix.
        ASSERT_EQ(lines[k].rfind(head, 0), 0u) << lines[k];
        const std::string number = lines[k].substr(head.size());
        char* end = nullptr;
        EXPECT_GE(std::strtod(number.c_str(), &end), 0.0) << lines[k];
        // Parsing must end at the end of the line, so a unit or trailing space would fail.
        EXPECT_EQ(*end, '\0') << lines[k];
        // The point and two digits make three characters: for "0.25" the length 4 less position 1
        // is 3.
        EXPECT_EQ(number.size() - number.find('.'), 3u) << "two decimals: " << lines[k];
    }
    // Only the heading before the first colon is looked up, since the averages may have moved on
    // since the panel was drawn.
    EXPECT_NE(Overlay().find(text.substr(0, text.find(':'))), std::string::npos) << Overlay();
}

struct ChargeCase {
    bool battery;
    float charge;
    eng::Color colour;
};
TEST(DebugInfoColours, BatteryBarByCharge) {
    // This yellow is not pure red plus green: its green is 235/255 and its blue 4/255, and the
    // panel must use the same values.
    const eng::Color green{0, 1, 0, 1}, yellow{1, 235.0f / 255, 4.0f / 255, 1}, red{1, 0, 0, 1},
        black{0, 0, 0, 1};
    // The pairs sit at the edges: 50 is still green and 49.9 yellow, 16 is yellow and 15 red.
    // Without a battery the charge is ignored, so 80 gives black.
    for (ChargeCase c :
         {ChargeCase{true, 100, green}, ChargeCase{true, 50.1f, green}, ChargeCase{true, 50, green},
          ChargeCase{true, 49.9f, yellow}, ChargeCase{true, 16, yellow}, ChargeCase{true, 15, red},
          ChargeCase{true, 0, red}, ChargeCase{false, 80, black}})
        EXPECT_EQ(DebugInfo::ChargeColour(c.battery, c.charge), c.colour)
            << c.charge << (c.battery ? "" : " without");
}

TEST(DebugInfoColours, FrameRateLabelByRate) {
    const eng::Color green{0, 1, 0, 1}, yellow{1, 235.0f / 255, 4.0f / 255, 1}, red{1, 0, 0, 1};
    // The edges are 59 against 58 for green and yellow, and 29 against 28 for yellow and red. Only
    // the first entry names the pair type; the others are converted to it.
    for (auto [fps, colour] : {std::pair{120, green},
                               {60, green},
                               {59, green},
                               {58, yellow},
                               {45, yellow},
                               {29, yellow},
                               {28, red},
                               {20, red},
                               {0, red}})
        EXPECT_EQ(DebugInfo::FpsColour(fps), colour) << fps;
}

TEST(DebugInfoNames, ModelsShownByTheirOwnNames) {
    // Names are matched whole: 682G and 682G.016 have separate results, while 682G.0161 comes back
    // unchanged although it begins with both. Unknown names such as ZiU pass through as they are.
    for (auto [object, shown] : {std::pair{"682B", "682Б"},
                                 {"682V", "682В"},
                                 {"682G", "682Г"},
                                 {"682G.016", "682Г 016"},
                                 {"682GSME", "682Г СМЕ"},
                                 {"KTG-1", "КТГ-1"},
                                 {"ZiU", "ZiU"},
                                 {"682G.0161", "682G.0161"}})
        EXPECT_EQ(DebugInfo::DisplayName(object), shown) << object;
}

struct RateCase {
    const char* name;
    float framesPerSecond;
    int published;
};
// GoogleTest finds this overload through the namespace of the type and prints the case name in
// failures instead of its raw bytes.
void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}
class FrameRate : public OverlayTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(FrameRate, AveragesOverOneSecondOfRealTime) {
    const RateCase& c = GetParam();
    // Must come before the first frame, or the frames run until then would be missing from the
    // count.
    game::FPS::GetFramerate();  // hooks into this world's frame loop
    const float dt = 1.0f / c.framesPerSecond;
    int frames = 0;
    // Stops short of one second with room for rounding in the summed times: at 60 a second it runs
    // 58 frames, or 0.967 s, and at 20 a second 19 frames, or 0.95 s.
    while (static_cast<float>(frames + 1) * dt < 0.98f) {
        world().Frame(dt);
        ++frames;
    }
    EXPECT_EQ(game::FPS::GetFramerate(), 0) << "nothing published before a second has passed";
    // Scaled time no longer advances from here, so a counter that summed it would never complete
    // its second.
    world().time().timeScale = 0;  // real time goes on while the game stands still
    // The limit ends the loop if nothing is ever published; the check after it then fails on 0
    // instead of the test hanging.
    while (game::FPS::GetFramerate() == 0 && frames < 1000) {
        world().Frame(dt);
        ++frames;
    }
    EXPECT_EQ(game::FPS::GetFramerate(), c.published);
}

INSTANTIATE_TEST_SUITE_P(FPS, FrameRate,
                         ::testing::Values(RateCase{"Sixty", 60, 60}, RateCase{"FortyFive", 45, 45},
                                           RateCase{"Twenty", 20, 20}, RateCase{"Thirty", 30, 30}),
                         [](const ::testing::TestParamInfo<RateCase>& i) {
                             // The name becomes part of the test's name, so it must be unique and
                             // made of letters, digits or underscores.
                             return std::string(i.param.name);
                         });

// An average of exactly half a frame is published as the even neighbour: 117 and 119 frames over
// two seconds.
TEST(FPS, HalvesRoundToEven) {
    // The exact averages are 58.5, 59.5, 60.5 and 61.5. Rounding halves up would give 59 and 61
    // for the first and third, and cutting off would give 59 and 61 for the second and fourth.
    for (auto [frames, published] : {std::pair{117, 58}, {119, 60}, {121, 60}, {123, 62}}) {
        game::FPS::Reset();
        // One call fewer than the frame count, each adding no time; the last call brings the whole
        // 2 s, so the sum is exact and the average falls precisely on a half.
        for (int i = 1; i < frames; ++i) game::FPS::UpdateFPS(0);
        game::FPS::UpdateFPS(2.0f);
        EXPECT_EQ(game::FPS::fps, published) << frames << " frames in 2 s";
        EXPECT_EQ(game::FPS::frameCount, 0) << "a new interval begins";
    }
    // This test has no fixture to clean up after it, so it clears the static counter for whichever
    // test runs next.
    game::FPS::Reset();
}

}  // namespace
}  // namespace ct
