// The speedometer dial: its scale stands where the needle points for each speed, it numbers the
// major ticks from 0 to the top of the range, and every vehicle model of the game has a panel
// in the driving interface, in at least three looks.
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/ui/ui_geometry.h"
#include "game/ui/SpeedometerDial.h"
#include "game/vehicle/TrollSpeedometer.h"
#include "tests/game_cameras/cameras_fixture.h"

namespace ct {
namespace {

// Keeps what the dial draws.
class RecordingPainter : public eng::UiPainter {
public:
    // Copies of the text and position, so a label stays valid after the paint call that supplied
    // it has returned.
    struct Label {
        std::string text;
        eng::Vector2 centre;
    };
    void DrawQuad(const eng::UiQuad&, const eng::UiPaint&) override { ++quads; }
    void DrawText(const eng::UiTextRun& r) override {
        // The y axis points up here, so the middle of the line lies half a line height below its
        // top. The x is taken from the run's left corner as it is, so checks on x need some room.
        labels.push_back({std::string(r.utf8), {r.topLeft.x, r.topLeft.y - r.lineHeight / 2}});
    }
    int quads = 0;
    std::vector<Label> labels;
};

// Angles are in degrees, and the maximum lies below the minimum because the needle turns clockwise
// as speed rises: 15 to -200 is a sweep of 215 degrees.
struct RangeCase {
    float maxSpeed, minAngle, maxAngle;
};

TEST(SpeedometerDial, TheScaleStandsWhereTheNeedlePoints) {
    // The cases differ in all three numbers, so a dial that held on to a built-in range or angle
    // would fail at least one of them.
    for (RangeCase r : {RangeCase{120, 15, -200}, RangeCase{80, 30, -210}, RangeCase{160, 0, -180}}) {
        game::SpeedometerDial dial;
        dial.maxSpeed = r.maxSpeed;
        dial.minAngle = r.minAngle;
        dial.maxAngle = r.maxAngle;
        game::TrollSpeedometer needle;
        needle.maxSpeed = r.maxSpeed;
        needle.minSpeedArrowAngle = r.minAngle;
        needle.maxSpeedArrowAngle = r.maxAngle;
        // For the 120 dial this steps by 7.5 km/h from 0 to 142.5. Going past the top matters:
        // needle and scale must also agree on what happens beyond the range.
        for (float kmh = 0; kmh <= r.maxSpeed * 1.2f; kmh += r.maxSpeed / 16) {
            // The unturned needle points left; turned by its angle it must lie on the scale.
            eng::Vector2 pointed = eng::Affine2::Rotate(needle.NeedleAngle(kmh)).ApplyVector({-1, 0});
            eng::Vector2 scale = dial.Direction(kmh);
            // Turning (-1, 0) keeps its length at 1, so Direction has to return a unit vector as
            // well as the right angle.
            EXPECT_NEAR(pointed.x, scale.x, 1e-4f) << kmh << " km/h on a " << r.maxSpeed << " dial";
            EXPECT_NEAR(pointed.y, scale.y, 1e-4f) << kmh << " km/h on a " << r.maxSpeed << " dial";
        }
    }
}

TEST_F(CameraTest, TheDialNumbersItsMajorTicksRoundTheFace) {
    game::SpeedometerDial& dial = *world().CreateObject("Dial")->AddComponent<game::SpeedometerDial>();
    // 0..120, numbered every 20
    RecordingPainter painter;
    eng::FixedTextMetrics metrics;
    eng::UiGeometry g;
    // With the local rectangle below, the face covers x 400 to 600 and y 200 to 400 on screen,
    // which is where the position limits further down come from.
    g.toScreen = eng::Affine2::Translate({500, 300});  // the dial's centre on screen
    g.local = {-100, -100, 200, 200};
    // Paint is called directly and no frame is run, so the recorder holds exactly one drawing
    // pass.
    dial.Paint({painter, metrics, g, {}, 1});
    std::vector<std::string> texts;
    std::map<std::string, eng::Vector2> at;
    for (auto& l : painter.labels) {
        // The list keeps drawing order and would show a number drawn twice; the map would hide
        // that, since a repeated text overwrites the earlier position.
        texts.push_back(l.text);
        at[l.text] = l.centre;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"0", "20", "40", "60", "80", "100", "120"}));
    EXPECT_GT(painter.quads, 100) << "a round face and its ticks";
    // 0 lower left, 60 at the top, 120 lower right: a clockwise scale over the top.
    EXPECT_LT(at["0"].x, 450);
    EXPECT_LT(at["0"].y, 300);
    EXPECT_NEAR(at["60"].x, 500, 6);
    EXPECT_GT(at["60"].y, 350);
    EXPECT_GT(at["120"].x, 550);
    EXPECT_LT(at["120"].y, 300);
}

TEST_F(CameraTest, APlainDiscDialHasNoScale) {
    game::SpeedometerDial& hub = *world().CreateObject("Hub")->AddComponent<game::SpeedometerDial>();
    // Zero range and zero steps must neither hang the tick drawing nor produce a "0" label, while
    // the disc itself is still drawn.
    hub.maxSpeed = 0;
    hub.minorStep = hub.majorStep = 0;
    RecordingPainter painter;
    eng::FixedTextMetrics metrics;
    eng::UiGeometry g;
    g.local = {-5, -5, 10, 10};
    hub.Paint({painter, metrics, g, {}, 1});
    EXPECT_TRUE(painter.labels.empty());
    EXPECT_GT(painter.quads, 0);
}

eng::Json ReadJson(const std::filesystem::path& p) {
    std::ifstream in(p);
    // The two flags make malformed input throw, which fails the test, and let comments in the
    // content files be skipped.
    return eng::Json::parse(in, nullptr, true, true);
}

// Every object of a JSON tree, by id.
void IndexIds(const eng::Json& o, std::map<std::string, const eng::Json*>& out) {
    // The map points into the tree, so the tree must outlive it. An object without an id is still
    // searched for children, and a repeated id keeps the object visited last.
    if (o.contains("id")) out[o["id"].get<std::string>()] = &o;
    if (o.contains("children"))
        for (const eng::Json& c : o["children"]) IndexIds(c, out);
}

TEST(SpeedometerPanels, EveryModelHasAPanelAndThereAreThreeLooksAtLeast) {
    const eng::Json hud = ReadJson(kContent / "templates" / "DrivingHUD.json");
    std::map<std::string, const eng::Json*> ids;
    IndexIds(hud, ids);
    ASSERT_TRUE(ids.count("speedometers"));
    const eng::Json* list = nullptr;
    for (const eng::Json& c : (*ids["speedometers"])["components"])
        if (c["type"] == "InMapSpeedometers") list = &c;
    ASSERT_TRUE(list);
    std::map<std::string, std::string> faceOf;  // model -> face colour
    for (const eng::Json& p : (*list)["properties"]) {
        const std::string model = p["trollName"];
        const std::string panel = p["speedometer"]["ref"];
        ASSERT_TRUE(ids.count(panel)) << model;
        ASSERT_TRUE(ids.count(p["arrow"]["ref"].get<std::string>())) << model;
        ASSERT_TRUE(ids.count(p["label"]["ref"].get<std::string>())) << model;
        // A model is entered only when its panel object itself carries a dial, so a panel without
        // one is reported below as missing.
        for (const eng::Json& c : (*ids[panel])["components"])
            if (c["type"] == "SpeedometerDial") faceOf[model] = c["faceColor"].dump();
    }
    const eng::Json models = ReadJson(kContent / "vehicles" / "models.json");
    ASSERT_TRUE(models.contains("models"));
    int n = 0;
    for (const eng::Json& m : models["models"]) {
        const std::string name = m["name"];
        EXPECT_TRUE(faceOf.count(name)) << name << " has no speedometer panel";
        ++n;
    }
    // Pins the size of the list, so an emptied models file cannot pass by skipping the loop.
    // Adding a model means changing this number.
    EXPECT_EQ(n, 13);
    EXPECT_TRUE(faceOf.count("Trolleybus")) << "the reference model too";
    std::set<std::string> looks;
    // Looks are told apart by face colour alone, compared as serialized text; panels that differ
    // only in range or layout count as one look.
    for (auto& [model, face] : faceOf) looks.insert(face);
    EXPECT_GE(looks.size(), 3u);
}

}  // namespace
}  // namespace ct
