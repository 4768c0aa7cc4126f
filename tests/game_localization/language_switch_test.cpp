/*
 * Tests which language a start uses and how a switch runs while a scene is open, in a world
 * stepped by hand. The fixture writes the text tables and the scene "Menu" to temporary folders; a
 * stored "language" preference must be set before the scene is loaded, since it decides which
 * table fills the widgets. Choosing a language then starts a fade, stores the choice, drops the
 * table and reloads the scene, and the new widgets fill themselves from the new table. The
 * remaining tests cover names that are refused, languages without a font row and texts enabled
 * before there is a table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/text.h"
#include "game/localization/FadeOverlay.h"
#include "game/localization/Lang.h"
#include "game/localization/LocalizationManager.h"
#include "game/localization/LocalizedDropdown.h"
#include "game/localization/LocalizedFont.h"
#include "game/localization/LocalizedText.h"
#include "game/localization/LocalizedWindow.h"
#include "game/localization/Registration.h"
#include "game/persistence/FilePrefs.h"
#include "test_support.h"
#include "tests/support/succeeded.h"

namespace {

using game::FilePrefs;
using game::Lang;
using game::LocalizationManager;
using testing_support::LogRecorder;
using testing_support::Table;
using testing_support::TempFolders;

// Seconds per frame, so 50 frames make a second and the loops of 200 frames below cover 4 seconds.
// The tolerances of the timing test are multiples of it.
constexpr float kDt = 0.02f;

// Stands in for the scene's fade overlay: remembers what it was told and when.
class TestFade : public eng::Component, public game::FadeOverlay {
public:
    // The state is captured at the moment of the call: the fade object starts inactive in the
    // scene, and a later look could not tell whether it was switched on before or after the
    // overlay was told to fade.
    struct Call {
        std::string state;
        bool on;
        double time;
        bool objectActive;
    };
    std::vector<Call> calls;
    void SetAnimState(std::string_view state, bool on) override {
        // The state is copied into a string because a string_view need not outlive the call.
        calls.push_back({std::string(state), on, world().time().frameTime, gameObject().activeSelf()});
    }
};

// Russian and German tables, and one scene "Menu" with every localised widget and a hidden fade.
const char* const kMenuScene = R"({
  "scene": "Menu",
  "objects": [
    {"name": "Lang", "components": [{"type": "Lang"}]},
    {"name": "Fonts", "components": [{"type": "LocalizedFont", "languageFonts": [
        {"languageName": "Russian", "font": "Fonts/Ru.ttf", "style": 0},
        {"languageName": "German", "font": "Fonts/De.ttf", "style": 1}]}]},
    {"name": "Title", "components": [
        {"type": "Text", "text": "authored"},
        {"type": "LocalizedText", "entry": "title", "before": "<", "after": ">"}]},
    {"name": "OwnFont", "components": [
        {"type": "Text", "text": "authored", "font": "Fonts/Own.ttf", "fontStyle": 2},
        {"type": "LocalizedText", "entry": "title", "changeFont": false}]},
    {"name": "GermanOnly", "components": [{"type": "LocalizedWindow", "langs": ["German"]}]},
    {"name": "Everyone", "components": [{"type": "LocalizedWindow"}]},
    {"name": "Quality", "components": [
        {"type": "Dropdown", "options": ["a", "b", "c"], "value": 2, "captionText": {"ref": "caption"}},
        {"type": "LocalizedDropdown", "entry": ["low", "mid", "high"]}],
     "children": [{"id": "caption", "name": "Caption", "components": [{"type": "Text"}]}]},
    {"name": "Fade", "active": false, "components": [{"type": "TestFade"}]}
  ]
})";

class LanguageSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::SetEcho(false);
        // Scene files name components by text, so each type used in Menu has to be registered
        // before the scene is loaded; TestFade exists only here and takes the overlay's place.
        game::RegisterLocalizationComponents();
        eng::ComponentRegistry::Register<eng::Text>("Text");
        eng::ComponentRegistry::Register<eng::Dropdown>("Dropdown");
        eng::ComponentRegistry::Register<TestFade>("TestFade");
        FilePrefs::ReloadForTests();
        folders.WriteContent(
            "Localization/Russian.xml",
            Table({{"title", "Заголовок"}, {"low", "Низко"}, {"mid", "Средне"}, {"high", "Высоко"}}));
        folders.WriteContent(
            "Localization/German.xml",
            Table({{"title", "Titel"}, {"low", "Niedrig"}, {"mid", "Mittel"}, {"high", "Hoch"}}));
        // Polish gets a table but has no row in the scene's font list, which is the case the font
        // fallback test needs.
        folders.WriteContent(
            "Localization/Polish.xml",
            Table({{"title", "Tytuł"}, {"low", "Nisko"}, {"mid", "Średnio"}, {"high", "Wysoko"}}));
        folders.WriteContent("scenes/list.json", R"(["Menu"])");
        folders.WriteContent("scenes/Menu.json", kMenuScene);
        eng::Templates::Clear();
    }
    void TearDown() override {
        FilePrefs::ReloadForTests();
        eng::Log::SetEcho(true);
    }

    // Loads the scene and runs one frame, so the widgets have had an update before a test looks at
    // them. The ASSERT leaves only this helper, not the test.
    void StartMenu() {
        ASSERT_TRUE(trolleysim_test::Succeeded(eng::SceneManager::Of(world).LoadSceneNow("Menu")));
        world.Frame(kDt);
    }
    // Looks up inactive objects too, since the fade and the language windows may be switched off.
    // The result is null both for a missing object and for a missing component. After a reload it
    // must be called again, because the old widgets are gone.
    template <class T>
    T* Find(const char* object) const {
        eng::SceneObject* o = world.FindByName(object, /*includeInactive=*/true);
        return o ? o->GetComponent<T>() : nullptr;
    }
    // Reports the object's own switch, not that of its parents; a missing object counts as
    // inactive.
    bool Active(const char* object) const {
        eng::SceneObject* o = world.FindByName(object, true);
        return o && o->activeSelf();
    }

    // Members are destroyed in reverse order, so the world is gone before the folders it loaded
    // from.
    TempFolders folders;
    eng::World world;
    LogRecorder log;
};

TEST_F(LanguageSwitchTest, FirstStartUsesRussianAndHidesEveryLanguageWindow) {
    StartMenu();
    eng::Text* title = Find<eng::Text>("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, "<Заголовок>");
    EXPECT_EQ(title->font, "Fonts/Ru.ttf");
    EXPECT_EQ(title->fontStyle, eng::FontStyle::Normal);

    // With changeFont false the text is translated, but font and style stay as authored; style 2
    // in the scene is Italic.
    eng::Text* own = Find<eng::Text>("OwnFont");
    EXPECT_EQ(own->text, "Заголовок");
    EXPECT_EQ(own->font, "Fonts/Own.ttf");
    EXPECT_EQ(own->fontStyle, eng::FontStyle::Italic);

    EXPECT_FALSE(Active("GermanOnly"));
    EXPECT_FALSE(Active("Everyone"));  // nothing stored yet

    auto* list = Find<eng::Dropdown>("Quality");
    EXPECT_EQ(list->options, (std::vector<std::string>{"Низко", "Средне", "Высоко"}));
    // Replacing the options must not reset the choice: value 2 is kept, and the caption shows the
    // third entry of the new list.
    EXPECT_EQ(list->value(), 2);
    EXPECT_EQ(Find<eng::Text>("Caption")->text, "Высоко");
    EXPECT_EQ(Find<eng::Text>("Caption")->font, "Fonts/Ru.ttf");
    // The Russian default is used without being stored, so a later start can still tell that the
    // player has not chosen.
    EXPECT_FALSE(FilePrefs::HasKey("language"));
    EXPECT_TRUE(log.Messages(eng::LogLevel::Warning).empty());
    EXPECT_TRUE(log.Messages(eng::LogLevel::Error).empty());
}

// stored is the preference before the start and chosen is what gets passed to SetLanguage; the
// other fields describe the title widget of the reloaded scene.
struct SwitchCase {
    const char* stored;
    const char* chosen;
    const char* title;  // after the reload
    const char* font;
    eng::FontStyle style;
};

class LanguageSwitchTiming : public LanguageSwitchTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(LanguageSwitchTiming, FadesStoresDropsTheTableAndReloadsTheScene) {
    const SwitchCase& c = GetParam();
    FilePrefs::SetString("language", c.stored);
    StartMenu();
    EXPECT_TRUE(Active("Everyone"));
    // These references turn false when their object is destroyed, which is how the loop below
    // notices the dropped table and the replaced scene.
    eng::Ref<eng::SceneObject> oldTitle(world.FindByName("Title"));
    eng::Ref<LocalizationManager> oldTable(LocalizationManager::InstanceOrNull());
    ASSERT_TRUE(oldTable);

    const double t0 = world.time().frameTime;
    Find<Lang>("Lang")->SetLanguage(c.chosen);

    // At once: the fade starts on its (now active) object and the choice is on disk.
    auto* fade = Find<TestFade>("Fade");
    ASSERT_EQ(fade->calls.size(), 1u);
    EXPECT_EQ(fade->calls[0].state, "Out");
    EXPECT_TRUE(fade->calls[0].on);
    EXPECT_TRUE(fade->calls[0].objectActive);
    // The reload discards the values held in memory, so the next check reads what really reached
    // the disk.
    FilePrefs::ReloadForTests();
    EXPECT_EQ(FilePrefs::GetString("language"), c.chosen);

    // -1 means not seen yet. The loop gives up after 200 frames, or 4 seconds, so a switch that
    // never ends fails the lower bounds below instead of hanging.
    double dropped = -1, reloaded = -1;
    for (int frame = 0; frame < 200 && reloaded < 0; ++frame) {
        world.Frame(kDt);
        const double t = world.time().frameTime - t0;
        if (dropped < 0 && !oldTable) dropped = t;
        if (reloaded < 0 && !oldTitle) reloaded = t;
        if (dropped >= 0 && reloaded < 0 && oldTitle) {
            // Between the two: a fresh, empty table answers behind the black screen.
            EXPECT_EQ(LocalizationManager::Instance().GetLocalizedValue("title"), "noloc") << t;
        }
    }
    // Each wait ends in the first frame at or past its time, and the reload itself happens at the
    // start of the frame after the request: at most a frame late per step.
    EXPECT_GE(dropped, 0.6 - 1e-4);
    // One frame of lateness gives an upper bound of 0.6201 seconds here; the reload, with three
    // frames, may take until 1.2601. The 1e-4 absorbs rounding in the summed frame times.
    EXPECT_LE(dropped, 0.6 + kDt + 1e-4);
    EXPECT_GE(reloaded, 1.2 - 1e-4);
    EXPECT_LE(reloaded, 1.2 + 3 * kDt + 1e-4);

    eng::Text* title = Find<eng::Text>("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, std::string("<") + c.title + ">");
    EXPECT_EQ(title->font, c.font);
    EXPECT_EQ(title->fontStyle, c.style);
    EXPECT_EQ(Active("GermanOnly"), std::string(c.chosen) == "German");
    // Exactly one of each: an object left over from before the reload would make two, and widgets
    // could then ask the wrong one.
    EXPECT_EQ(world.FindObjectsOfType<LocalizationManager>().size(), 1u);
    EXPECT_EQ(world.FindObjectsOfType<game::LocalizedFont>().size(), 1u);
    EXPECT_TRUE(log.Messages(eng::LogLevel::Error).empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageSwitchTiming,
                         ::testing::Values(
                             // Russian -> German: the German table and font row after the reload
                             SwitchCase{"Russian", "German", "Titel", "Fonts/De.ttf", eng::FontStyle::Bold},
                             // the language in use: still a fade and a reload
                             SwitchCase{"Russian", "Russian", "Заголовок", "Fonts/Ru.ttf",
                                        eng::FontStyle::Normal}));

// The waits of a switch count scaled time, so a paused game holds the switch where it is and
// resuming lets it go on.
TEST_F(LanguageSwitchTest, SwitchWaitsOnGameTime) {
    StartMenu();
    eng::Ref<LocalizationManager> table(LocalizationManager::InstanceOrNull());
    Find<Lang>("Lang")->SetLanguage("German");
    world.time().timeScale = 0;  // the pause menu
    // 200 frames would be 4 seconds at normal speed, far more than the whole switch takes, but at
    // scale 0 no game time passes and the table must still be there.
    for (int i = 0; i < 200; ++i) world.Frame(kDt);
    EXPECT_TRUE(table);
    world.time().timeScale = 1;
    // 0.7 seconds lies between the drop at 0.6 and the reload at 1.2, so the reference is emptied
    // by the drop itself and not by a new scene.
    world.RunFor(0.7f, kDt);
    EXPECT_FALSE(table);
}

// The name is checked before anything else happens: no fade starts and nothing is stored, and the
// only trace is one warning.
TEST_F(LanguageSwitchTest, NotALanguageNameChangesNothing) {
    StartMenu();
    Find<Lang>("Lang")->SetLanguage("../../Settings");
    EXPECT_TRUE(Find<TestFade>("Fade")->calls.empty());
    EXPECT_FALSE(FilePrefs::HasKey("language"));
    EXPECT_EQ(log.Messages(eng::LogLevel::Warning).size(), 1u);
}

// One stored preference and what a start makes of it. refused also changes how the test stores the
// text, and errors is the exact number of error messages expected.
struct StoredCase {
    const char* stored;  // nullptr: nothing stored
    const char* title;   // the title widget's text afterwards
    bool refused;        // the stored text is not taken as a language name
    int errors;
};

// Separates two failures: text that cannot be a language name falls back to Russian with a
// warning, while a proper name without a table is tried, logs an error and leaves the authored
// text.
TEST_F(LanguageSwitchTest, StoredLanguageIsCheckedBeforeItNamesAFile) {
    const StoredCase cases[] = {
        {nullptr, "<Заголовок>", false, 0},
        {"German", "<Titel>", false, 0},
        {"../../../etc/passwd", "<Заголовок>", true, 0},  // a path, not a name: the default language
        {"Deutsch\n", "<Заголовок>", true, 0},
        {"Klingon", "authored", false, 1},  // a plain name without a table: the load fails, texts stay
    };
    // A refused text is reported once per process; a fresh one per run keeps --gtest_repeat honest.
    static int run = 0;
    ++run;
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // Each case has its own world and recorder, so objects and messages of one case cannot
        // count for the next. StartMenu is not used because it works on the fixture's world.
        eng::World caseWorld;
        LogRecorder caseLog;
        // Clears the preference of the case before; the first case needs nothing to be stored.
        FilePrefs::DeleteAll();
        if (c.stored) {
            // A refused text gets a slash and the run number, so the first run stores
            // "../../../etc/passwd/1". It is new in each repeat and still not a language name.
            FilePrefs::SetString("language",
                                 c.refused ? c.stored + std::string("/") + std::to_string(run) : c.stored);
        }
        ASSERT_TRUE(trolleysim_test::Succeeded(eng::SceneManager::Of(caseWorld).LoadSceneNow("Menu")));
        caseWorld.Frame(kDt);
        eng::SceneObject* title = caseWorld.FindByName("Title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->GetComponent<eng::Text>()->text, c.title);
        EXPECT_EQ(caseLog.CountStartingWith(eng::LogLevel::Warning, "Stored language \""), c.refused ? 1 : 0);
        EXPECT_EQ(static_cast<int>(caseLog.Messages(eng::LogLevel::Error).size()), c.errors);
    }
}

// Table and font row are looked up separately: the title is Polish although its font comes from
// the first row of the list, the Russian one.
TEST_F(LanguageSwitchTest, LanguageWithoutFontRowWarnsOnceAndUsesTheFirstRowInNormalStyle) {
    FilePrefs::SetString("language", "Polish");
    StartMenu();
    eng::Text* title = Find<eng::Text>("Title");
    EXPECT_EQ(title->text, "<Tytuł>");
    EXPECT_EQ(title->font, "Fonts/Ru.ttf");
    EXPECT_EQ(title->fontStyle, eng::FontStyle::Normal);
    // The title, the caption and the drop-down's items all asked; one warning says it.
    EXPECT_EQ(log.Messages(eng::LogLevel::Warning),
              std::vector<std::string>{"Font for language Polish not found, using default font."});
    // The caption gets the fallback font as well, although the warning was not repeated for it.
    EXPECT_EQ(Find<eng::Text>("Caption")->font, "Fonts/Ru.ttf");
}

// No scene is loaded: the font component is added by code and has no rows, so there is no first
// row to fall back on. The widget keeps its font, but its style still goes from Bold to Normal,
// and one warning is logged.
TEST_F(LanguageSwitchTest, NoFontRowsAtAllKeepTheWidgetsFont) {
    eng::SceneObject* fonts = world.CreateObject("Fonts");
    fonts->AddComponent<game::LocalizedFont>();
    eng::SceneObject* label = world.CreateObject("Label");
    auto* text = label->AddComponent<eng::Text>();
    text->font = "Fonts/Own.ttf";
    text->fontStyle = eng::FontStyle::Bold;
    // Called on the class and not on the component added above, which it has to find by itself.
    game::LocalizedFont::ApplyTo(*text);
    EXPECT_EQ(text->font, "Fonts/Own.ttf");
    EXPECT_EQ(text->fontStyle, eng::FontStyle::Normal);
    EXPECT_EQ(log.Messages(eng::LogLevel::Warning).size(), 1u);
}

// The text component copes with both orders: enabled before a table exists it waits, and enabled
// afterwards it fills at once.
TEST_F(LanguageSwitchTest, LocalizedTextWaitsForTheTableAndRefillsOnEveryEnable) {
    eng::SceneObject* label = world.CreateObject("Label");
    auto* text = label->AddComponent<eng::Text>();
    text->text = "authored";
    auto* loc = label->AddComponent<game::LocalizedText>();  // enabled before its fields are set
    loc->entry = "title";
    // Ten frames without a table; the waiting text must neither be cleared nor replaced by a
    // placeholder.
    world.RunFor(0.2f, kDt);
    EXPECT_EQ(text->text, "authored");  // no table yet: the scene's own text stays

    // The table is loaded directly by file name, so no stored language is involved. One frame
    // later the waiting text has to be filled.
    LocalizationManager::Instance().LoadLocalizedText("German.xml");
    world.Frame(kDt);
    EXPECT_EQ(text->text, "Titel");

    // Both the shown text and the suffix are changed, so the result "Titel!" can only come from a
    // fresh fill that uses the current fields. No frame runs between the enable and the check.
    text->text = "changed";
    loc->after = "!";
    label->SetActive(false);
    label->SetActive(true);
    EXPECT_EQ(text->text, "Titel!");  // the table is there: filled inside the enable
}

}  // namespace
