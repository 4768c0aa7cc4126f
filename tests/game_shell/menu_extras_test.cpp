// The main menu's extras: the changelog shows once per text (a new text of the same length too) and
// counts down to the next update in words, the build label, the device check, links only to web
// addresses, the sky turns, and the slideshow walks its pictures from the top down and starts over.
// The windows a first start opens come one after the other, and the scrolled texts keep every line.
#include <ctime>
#include <string>

#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/ui/ui.h"
#include "game/localization/Language.h"
#include "game/localization/LocalizationManager.h"
#include "game/shell/MenuExtras.h"
#include "tests/game_shell/shell_fixture.h"

namespace {

using game::Changelog;
using shelltest::ShellTest;

// Builds a local time from plain calendar numbers. std::tm counts years from 1900 and months from
// 0, so Local(2026, 4, 14, 10) stores 126 and 3 and gives 10:00 on 14 April.
std::time_t Local(int year, int month, int day, int hour = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    // A negative value makes mktime work out daylight saving for that date; the zero left by t{}
    // would claim winter time and shift summer dates by an hour where clocks change.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Looks the word up in the localization table, so expected texts follow the language in use
// instead of fixing one. Call it after Load, as the tests here do.
std::string L(const char* key) {
    return game::LocalizationManager::Instance().GetLocalizedValue(key);
}

struct CountdownCase {
    const char* name;
    std::time_t now;
    int days;
    std::string words;
};

TEST_F(ShellTest, TheCountdownCountsWholeDaysToTheNextUpdateInWords) {
    Load("Menu");
    // The dates counted to are 15 April and 15 October. From 1 March there are 45 days: one month
    // of 30 and 15 days, and 45 / 183 = 24.6%, cut to 24%. Below 30 days there is neither a month
    // nor a percentage, and an exact 30 leaves out the days. On 15 April itself the count already
    // runs to October: 183 days, 6 months and 3 days.
    const CountdownCase cases[] = {
        {"DayBefore", Local(2026, 4, 14, 10), 1, L("1день")},
        {"Weeks", Local(2026, 10, 1), 14, "14 " + L("дня")},
        {"MonthsAndDays", Local(2026, 3, 1), 45, "1 " + L("мес") + " 15 " + L("дн") + " (24%)"},
        {"WholeMonth", Local(2026, 3, 16), 30, "1 " + L("мес") + " (16%)"},
        {"BothPassed", Local(2026, 10, 20), 177, "5 " + L("мес") + " 27 " + L("дн") + " (96%)"},
        {"OnTheDay", Local(2026, 4, 15), 183, "6 " + L("мес") + " 3 " + L("дн") + " (100%)"},
    };
    for (const CountdownCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Changelog::Countdown got = Changelog::CountdownAt(c.now);
        EXPECT_EQ(got.days, c.days);
        EXPECT_FLOAT_EQ(got.share, std::min(1.0f, static_cast<float>(c.days) / 183.0f));
        EXPECT_EQ(got.words, c.words);
    }
}

TEST_F(ShellTest, TheChangelogShowsOncePerTextEvenWhenANewTextHasTheSameLength) {
    // The date must be fixed before Load, because the window fills in its countdown as the menu
    // opens; 1 March gives the 45 days expected below.
    Changelog::clockForTests = Local(2026, 3, 1);
    Load("Menu");
    auto* panel = world().FindObjectOfType<Changelog>(true);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(Shown("Changelog"));
    EXPECT_NE(panel->text->text.find("0.1"), std::string::npos);
    EXPECT_EQ(panel->daysText->text, "1 " + L("мес") + " 15 " + L("дн") + " (24%)");
    EXPECT_NEAR(panel->countdownSlider->value(), 45 / 183.0f, 1e-6);
    // Showing the text is enough to store its mark: nothing has been clicked by this point.
    const std::int32_t stored = game::FilePrefs::GetInt(Changelog::kReadKey);
    EXPECT_EQ(stored, Changelog::TextMark(panel->changelog));

    // Next start: read already.
    run_ = std::make_unique<eng::HeadlessRun>();
    // The prefs outlive the replaced run, so the mark stored above keeps the window shut. `panel`
    // belonged to the old run and must not be used from here on.
    Load("Menu");
    EXPECT_FALSE(Shown("Changelog"));

    // A different text of exactly the same length is new; the same text again is not.
    const std::string other = "0.2\n- Other words";
    for (const auto& [text, opens] : {std::pair{other, true}, {other, false}}) {
        eng::SceneObject* o = world().CreateObject("Window");
        // Switched off while it is set up, so that the component first wakes with its text in
        // place. It then decides by the stored mark: the first window stays open, the second
        // switches its own object off.
        o->SetActive(false);
        o->AddComponent<Changelog>()->changelog = text;
        o->SetActive(true);
        EXPECT_EQ(o->activeSelf(), opens);
    }
    // Same length but other letters must give another mark, so the mark has to depend on the
    // content and not on the size alone.
    std::string sameLength(other.size(), 'z');
    EXPECT_NE(Changelog::TextMark(sameLength), Changelog::TextMark(other));
    // The clock is static and would otherwise carry the fixed date into later tests.
    Changelog::clockForTests.reset();
}

TEST_F(ShellTest, FirstStartWindowsComeOneAfterTheOtherAndStepAsideForAScreen) {
    Load("Menu");
    eng::SceneObject* notice = Object("Menu/DeviceNotice");
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(Shown("Changelog"));
    // The device notice asks to be shown as well (a run without graphics has nothing to judge).
    notice->SetActive(true);
    run().RunFrames(1);
    // Each row is one click and the state expected after it, and the rows build on each other.
    // Opening the statistics hides the waiting window without using it up: closing them brings the
    // same window back, and only its own Close passes the turn on.
    const struct {
        const char* click;
        const char* windowShown;  // nullptr: none
        bool stats;
    } steps[] = {
        {nullptr, "Changelog", false},  // the notice waits for the changelog
        {"Menu/Home/Stats", nullptr, true},
        {"Menu/Screens/Stats/Close", "Changelog", false},
        {"Menu/Changelog/Close", "DeviceNotice", false},
        {"Menu/Home/Stats", nullptr, true},
        {"Menu/Screens/Stats/Close", "DeviceNotice", false},
        {"Menu/DeviceNotice/Close", nullptr, false},
        {"Menu/Home/Stats", nullptr, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.click ? step.click : "at the start");
        if (step.click) Click(step.click);
        // Both windows are checked at every step, so two open at once would fail. The null test
        // comes first because a std::string must not be compared with a null pointer.
        for (const char* w : {"Changelog", "DeviceNotice"})
            EXPECT_EQ(Shown(w), step.windowShown && std::string(w) == step.windowShown) << w;
        EXPECT_EQ(Shown("Stats"), step.stats);
    }
    // Nor is anything of the menu drawn over the screen.
    for (const char* path : {"Menu/Home/FonSpeed", "Menu/Home/FonSpeedLabel", "Menu/Home/Version"}) {
        eng::SceneObject* o = Object(path);
        ASSERT_NE(o, nullptr) << path;
        // The last step left the statistics open. Asking for the state in the hierarchy also
        // accepts a label hidden through its parent.
        EXPECT_FALSE(o->activeInHierarchy()) << path;
    }
}

TEST_F(ShellTest, ScrolledTextsHaveRoomForTheirLastLine) {
    Load("Menu");
    Click("Menu/Changelog/Close");
    Click("Menu/Home/Stats");
    for (const char* path : {"Menu/Changelog/Scroll/Content/Text", "Menu/Screens/Stats/View/Content/Text"}) {
        SCOPED_TRACE(path);
        eng::SceneObject* o = Object(path);
        ASSERT_NE(o, nullptr);
        auto* text = o->GetComponent<eng::Text>();
        // An empty text would need hardly any height and let the comparison below pass without
        // proving anything.
        ASSERT_TRUE(text && !text->text.empty());
        // The rectangle must be at least as high as the whole text wants to be; half a unit is
        // allowed for rounding.
        EXPECT_GE(o->GetComponent<eng::RectTransform>()->rect().height + 0.5f, text->preferredHeight());
    }
}

TEST_F(ShellTest, TheChangelogSpeaksThePlayersLanguage) {
    for (const char* language : {"Russian", "German"}) {
        SCOPED_TRACE(language);
        // The language has to be in the prefs before the new run loads the menu, which picks it up
        // from there.
        game::FilePrefs::SetString(std::string(game::kLanguageKey), language);
        // Clears the mark left by the previous pass; with it the window would count as read and
        // the second language would not be shown.
        game::FilePrefs::SetInt(Changelog::kReadKey, 0);
        run_ = std::make_unique<eng::HeadlessRun>();
        Load("Menu");
        auto* window = world().FindObjectOfType<Changelog>(true);
        ASSERT_NE(window, nullptr);
        const std::string shown = L("списокизменений");
        EXPECT_NE(shown, window->changelog) << "the scene's own text is the English one";
        EXPECT_NE(window->text->text.find(shown), std::string::npos);
        // The mark comes from the untranslated field, so changing the language does not make a
        // read changelog new again.
        EXPECT_EQ(game::FilePrefs::GetInt(Changelog::kReadKey), Changelog::TextMark(window->changelog))
            << "marked by the version's own text, whatever the language";
    }
}

TEST_F(ShellTest, TheBuildLabelNamesTheVersionAndItsKind) {
    Load("Menu");
    using T = game::MenuGameVersion::Type;
    EXPECT_EQ(game::MenuGameVersion::Label(T::Beta, "1.2"), L("сборка") + ": 1.2_b");
    EXPECT_EQ(game::MenuGameVersion::Label(T::Alpha, "1.2"), L("сборка") + ": 1.2_a");
    EXPECT_EQ(game::MenuGameVersion::Label(T::Release, "1.2"), L("сборка") + ": 1.2_r");
    auto* shown = Get<eng::Text>("Menu/Home/Version");
    ASSERT_NE(shown, nullptr);
    // The scene's label is of the Alpha kind, and the version in a test run is "test".
    EXPECT_EQ(shown->text, L("сборка") + ": test_a");
}

// Both conditions must hold: 4.6 with 2048 fails on the texture, 3.2 with 16384 on the version.
// 3.3 itself is enough, and a text without a number is refused. No row settles a texture limit
// between 2048 and 8192.
TEST(DeviceCheck, JudgesTheGlVersionAndTheLargestTexture) {
    const struct {
        const char* version;
        int maxTexture;
        bool fits;
    } cases[] = {{"4.5 (Core Profile) Mesa 22.3.6", 16384, true},
                 {"3.3.0 NVIDIA 390", 8192, true},
                 {"3.2 Mesa", 16384, false},
                 {"4.6", 2048, false},
                 {"OpenGL ES 3.2 v1.r32", 4096, false},
                 {"", 16384, false},
                 {"garbage", 16384, false}};
    for (const auto& c : cases)
        EXPECT_EQ(game::UncompatibleDeviceInformer::DeviceFits(c.version, c.maxTexture), c.fits) << c.version;
    // OpenGL ES 3.2 is below desktop 3.3 only by its name: the check reads the number.
    (void)0;
}

// The scheme must be http or https in either case, something must follow it, and a space or line
// break anywhere refuses the whole address.
TEST(Links, OnlyWebAddressesAreOpened) {
    const struct {
        const char* url;
        bool opens;
    } cases[] = {{"https://example.org/page", true},
                 {"HTTP://example.org", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"-help", false},
                 {"https://", false},
                 {"https://a b", false},
                 {"https://x\n--flag", false},
                 {"", false},
                 {"ftp://example.org", false}};
    for (const auto& c : cases) EXPECT_EQ(game::OpenLink::IsWebAddress(c.url), c.opens) << c.url;
}

TEST_F(ShellTest, TheMenuSkyTurnsWithGameTime) {
    Load("Menu");
    auto sky = eng::RenderSettings::Current().skybox;
    ASSERT_TRUE(sky);
    // Only the difference is compared, so the angle the sky starts at does not matter; the rate is
    // one unit per second of game time.
    const float at = sky->GetFloat("_Rotation");
    run().Run(2.0);
    EXPECT_NEAR(sky->GetFloat("_Rotation") - at, 2.0f, 0.05f);
}

TEST_F(ShellTest, TheSlideshowShowsItsPicturesFromTheTopDownAndStartsOver) {
    Load("Menu");
    auto* show = world().FindObjectOfType<game::MenuFonImages>();
    ASSERT_NE(show, nullptr);
    ASSERT_EQ(show->images.size(), 3u);
    // The wait already running keeps its old length; the new value counts from the next picture
    // on.
    show->speed->SetValue(3);
    // One digit per picture in list order, so "110" means that the last one, index 2, is hidden.
    auto enabled = [&] {
        std::string s;
        for (auto& i : show->images) s += i->enabled() ? '1' : '0';
        return s;
    };
    EXPECT_EQ(show->currentFon, 2);
    EXPECT_EQ(enabled(), "111");
    // The first wait was 8 s (the slider's start); after it, one picture goes every 3 + 2 s.
    run().Run(8.0 + 1.1);
    // The changes fall at 8, 13 and 18 s and the checks at 9.1, 14.1 and 19.1 s, well clear of
    // them. The third change does not hide picture 0 but brings all three back.
    EXPECT_EQ(enabled(), "110");
    run().Run(5.0);
    EXPECT_EQ(enabled(), "100");
    run().Run(5.0);
    EXPECT_EQ(enabled(), "111") << "after the last picture all come back";
    EXPECT_EQ(show->currentFon, 2);
    EXPECT_NE(show->speedLabel->text.find(L("фон")), std::string::npos);
}

}  // namespace
