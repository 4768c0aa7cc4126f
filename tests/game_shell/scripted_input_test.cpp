// Input scripts reach the interface as a player's hands do: a click by object path presses the
// mouse where the object is, touches are pixels from the bottom left, and both land on whatever is
// there, also while the scene's fade is still clearing.
#include <cstring>
#include <string>

#include "engine/runner/input_script.h"
#include "engine/ui/ui.h"
#include "game/localization/Language.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_shell/shell_fixture.h"

namespace {

using shelltest::ShellTest;

struct BadLine {
    const char* text;
    const char* says;
};

class ClickLines : public ::testing::TestWithParam<BadLine> {};

TEST_P(ClickLines, ABadClickLineNamesItsLine) {
    eng::InputScript s;
    eng::Result<> parsed = s.Parse(std::string("0.5 key T down\n") + GetParam().text);
    EXPECT_FALSE(parsed);
    EXPECT_EQ(parsed.error().rfind("line 2: ", 0), 0u) << parsed.error();
    EXPECT_NE(parsed.error().find(GetParam().says), std::string::npos) << parsed.error();
}

INSTANTIATE_TEST_SUITE_P(Lines, ClickLines,
                         ::testing::Values(BadLine{"1 click", "click <ObjectPath>"},
                                           BadLine{"1 click Menu/Home Extra", "click <ObjectPath>"},
                                           BadLine{"x click Menu", "bad time"}));

TEST(ClickScript, AGoodLineIsAClickOnItsPath) {
    eng::InputScript s;
    ASSERT_TRUE(s.Parse("2.5 click Menu/Home/Quit  # leave\n").ok());
    ASSERT_EQ(s.events().size(), 1u);
    EXPECT_EQ(s.events()[0].kind, eng::InputEvent::Kind::Click);
    EXPECT_EQ(s.events()[0].name, "Menu/Home/Quit");
    EXPECT_DOUBLE_EQ(s.events()[0].time, 2.5);
}

// What a scripted touch or click on the street's buttons must do, at once after the scene opened
// (its fade still clearing) and later.
struct Hit {
    const char* name;
    double at;
    const char* script;  // %s: nothing; events at `at`
    bool english;        // the language button was hit
    bool polesUp;        // the T button was hit
};

class ScriptedHits : public ShellTest, public ::testing::WithParamInterface<Hit> {};

TEST_P(ScriptedHits, ReachTheButtonUnderThem) {
    const Hit& h = GetParam();
    Load("TestStreet");
    eng::RectTransform* english = Get<eng::RectTransform>("HUD/LangEnglish");
    eng::RectTransform* poles = Get<eng::RectTransform>("HUD/MobileControls/ManualControls/Shtangi");
    ASSERT_TRUE(english && poles);
    auto centre = [](eng::RectTransform* r) {
        eng::Rect s = r->screenRect();
        return std::to_string(s.x + s.width / 2) + " " + std::to_string(s.y + s.height / 2);
    };
    std::string script = h.script;
    for (auto [mark, rt] : {std::pair{"@EN", english}, {"@T", poles}})
        for (size_t p; (p = script.find(mark)) != std::string::npos;)
            script.replace(p, strlen(mark), centre(rt));
    for (size_t p; (p = script.find("@t")) != std::string::npos;) script.replace(p, 2, std::to_string(h.at));
    Script(script);
    run().Run(h.at + 0.3);
    EXPECT_EQ(game::FilePrefs::GetString(std::string(game::kLanguageKey), ""), h.english ? "English" : "");
    auto* bus = world().FindObjectOfType<game::Trolleybus>();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->shtangi[0]->_contact, h.polesUp);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedHits,
    ::testing::Values(
        Hit{"TapOnLanguageWhileTheFadeClears", 0.05, "@t touch 0 @EN began\n@t touch 0 @EN ended", true,
            false},
        Hit{"TapOnLanguageLater", 1.5, "@t touch 0 @EN began\n@t touch 0 @EN ended", true, false},
        Hit{"ClickOnLanguage", 0.05, "@t click HUD/LangEnglish", true, false},
        Hit{"HeldTouchOnPoles", 0.05, "@t touch 3 @T began\n1.0 touch 3 @T ended", false, true},
        Hit{"ClickOnPoles", 1.5, "@t click HUD/MobileControls/ManualControls/Shtangi", false, true},
        Hit{"ClickOnAHiddenButtonDoesNothing", 0.5, "@t click HUD/NoSuchButton", false, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(ShellTest, AClickOnNothingShownIsLoggedAndSkipped) {
    Load("TestStreet");
    Script("0.1 click HUD/NoSuchButton");
    run().Run(0.3);
    bool warned = false;
    for (const std::string& m : log.AtLeast(eng::LogLevel::Warning))
        warned = warned || m.find("HUD/NoSuchButton") != std::string::npos;
    EXPECT_TRUE(warned);
}

}  // namespace
