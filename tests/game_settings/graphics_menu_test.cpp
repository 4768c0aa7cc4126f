// The graphics section: presets act at once, the single options with apply (and are stored), revert
// shows the preset again, and an edited file's nonsense falls back with a log line.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/render/quality.h"
#include "engine/render/screen.h"
#include "engine/runner/headless.h"
#include "engine/ui/selectable.h"
#include "game/persistence/FilePrefs.h"
#include "game/settings/QualitySettingsMenu.h"
#include "game/shell/GameSetup.h"
#include "tests/game_settings/settings_fixture.h"
#include "tests/support/succeeded.h"

using eng::QualitySettings;
using game::FilePrefs;

namespace {

// The directory macro must be a string literal, since it is joined to the rest of the path when
// compiling.
constexpr const char* kMenu = TROLLEYSIM_SOURCE_DIR "/content/scenes/SettingsMenu.json";

// Loads the real settings scene without a window and works its graphics section through the menu's
// own lists and buttons. The renderer's choices, the audio device and the stored settings are
// static and outlive a test, so the set-up and the tear-down both put them back.
class GraphicsMenu : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // A function's static is set up once per process, so the game is registered for the first
        // test and later ones reuse it. The lambda returns a value only to have something to
        // initialise with.
        static bool once = [] {
            game::SetupGame("test");
            return true;
        }();
        (void)once;
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        QualitySettings::Reset();
    }
    void TearDown() override {
        // The world goes first, while the settings it was opened with still stand. From here on
        // the menu pointer dangles.
        run.reset();
        QualitySettings::Reset();
        SettingsTest::TearDown();
    }
    // The store and the renderer have to be prepared before this call, because the menu takes up
    // stored values as it opens. Calling it again replaces the run, and with it the object behind
    // the menu pointer.
    void Open() {
        run = std::make_unique<eng::HeadlessRun>();
        ASSERT_TRUE(trolleysim_test::Succeeded(run->LoadScene(kMenu)));
        run->RunFrames(2);
        // The second argument lets the search find inactive objects too.
        eng::SceneObject* tab = run->world().FindByName("TabGraphics", true);
        ASSERT_NE(tab, nullptr);
        tab->GetComponent<eng::Button>()->Press();
        run->RunFrames(1);
        menu = run->world().FindObjectOfType<game::QualitySettingsMenu>();
        ASSERT_NE(menu, nullptr);
    }
    // Counts lines, not occurrences: a warning that holds the text twice adds one. The comparison
    // is case-sensitive, and lines of other levels are passed over.
    int Warnings(const std::string& part) const {
        int n = 0;
        for (auto& l : log.lines)
            n += l.level == eng::LogLevel::Warning && l.message.find(part) != std::string::npos;
        return n;
    }
    std::unique_ptr<eng::HeadlessRun> run;
    // Owned by the world in run, so it is valid only until that run is reset or replaced.
    game::QualitySettingsMenu* menu = nullptr;
};

}  // namespace

TEST_F(GraphicsMenu, APresetActsAtOnceAndStoresNothing) {
    Open();
    struct Case {
        int preset;
        eng::ShadowQuality shadows;
        int textureLimit, aa;
    };
    // Presets are named by their index in the list. A texture limit counts halvings, so 3 draws
    // from an eighth of the picture size and 0 from the full one.
    const Case cases[] = {{0, eng::ShadowQuality::Disable, 3, 0},
                          {1, eng::ShadowQuality::HardOnly, 2, 0},
                          {3, eng::ShadowQuality::All, 0, 0},
                          {5, eng::ShadowQuality::All, 0, 4}};
    // The presets follow each other on one open menu with no reset between them, so each has to
    // overwrite what the last one left. Preset 1 leaves a texture limit of 2, for example, and
    // preset 3 must bring it back to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        // No frame runs between this and the checks, so the preset has to act inside the call
        // itself.
        menu->qualityPreset->SetValue(c.preset);
        EXPECT_EQ(QualitySettings::GetQualityLevel(), c.preset);
        EXPECT_EQ(QualitySettings::shadows(), c.shadows);
        EXPECT_EQ(QualitySettings::masterTextureLimit(), c.textureLimit);
        EXPECT_EQ(QualitySettings::antiAliasing(), c.aa);
        EXPECT_EQ(QualitySettings::anisotropicFiltering(), eng::AnisotropicFiltering::Disable);
        // The lists show what the renderer now does.
        EXPECT_EQ(menu->shadowQuality->value(), static_cast<int>(c.shadows));
        // For textures the index in the list is the limit itself; for shadows it is the enum's
        // integer.
        EXPECT_EQ(menu->textureRes->value(), c.textureLimit);
    }
    // Checked once after all the presets, as a key written by one of them would still be there.
    for (const char* key : {"aliasing", "texRes", "shadowRes", "shadowQuality", "aniso", "vSync"})
        EXPECT_FALSE(FilePrefs::HasKey(key)) << key;
}

TEST_F(GraphicsMenu, SingleOptionsActWithApplyAreStoredAndRevertShowsThePresetAgain) {
    Open();
    // Going by way of 2 makes the choice of 3 a real change, whatever the list showed before.
    // Preset 3 is what revert must return to: no multisampling, all shadows and a texture limit of
    // 0.
    menu->qualityPreset->SetValue(2);
    menu->qualityPreset->SetValue(3);
    // The lists take positions, not values: position 2 is 4x here, and position 3 of the next list
    // is 8x.
    menu->antiAliasing->SetValue(2);  // 4x
    menu->anisotropic->SetValue(3);   // 8x
    menu->shadowQuality->SetValue(1);
    menu->shadowRes->SetValue(3);
    menu->textureRes->SetValue(2);
    EXPECT_EQ(QualitySettings::antiAliasing(), 0);  // nothing yet
    menu->applyButton->Press();
    EXPECT_EQ(QualitySettings::antiAliasing(), 4);
    // One choice sets two renderer values: filtering is forced on and 8 becomes its minimum.
    EXPECT_EQ(QualitySettings::anisotropicFiltering(), eng::AnisotropicFiltering::ForceEnable);
    EXPECT_EQ(QualitySettings::anisotropicMinimum(), 8);
    EXPECT_EQ(QualitySettings::shadows(), eng::ShadowQuality::HardOnly);
    EXPECT_EQ(QualitySettings::shadowResolution(), eng::ShadowResolution::VeryHigh);
    EXPECT_EQ(QualitySettings::masterTextureLimit(), 2);
    // Drops the store's memory, so the reads below prove that apply wrote the file. The open menu
    // and the renderer keep their state. The fallback of -1 is no valid choice and would show a
    // missing key.
    Restart();
    // Stored is the value 4, not the list position 2, so the file does not depend on the order of
    // the list.
    EXPECT_EQ(FilePrefs::GetInt("aliasing", -1), 4);
    EXPECT_EQ(FilePrefs::GetInt("aniso", -1), 8);
    EXPECT_EQ(FilePrefs::GetInt("texRes", -1), 2);
    // The two shadow options are stored by name, the other three as numbers.
    EXPECT_EQ(FilePrefs::GetString("shadowQuality"), "HardOnly");
    EXPECT_EQ(FilePrefs::GetString("shadowRes"), "VeryHigh");

    // Revert changes the renderer and the lists but leaves the stored keys alone, which the
    // reopening further down relies on.
    menu->revertButton->Press();
    EXPECT_EQ(QualitySettings::antiAliasing(), 0);
    EXPECT_EQ(QualitySettings::shadows(), eng::ShadowQuality::All);
    EXPECT_EQ(QualitySettings::masterTextureLimit(), 0);
    EXPECT_EQ(menu->anisotropic->value(), 0);

    // Opening the section again lays the stored values over the preset.
    QualitySettings::Reset();
    // The renderer was just reset and the lists show the preset since revert, so the 4 expected
    // below has to come from the store. It is then turned back into position 2, and the 8 into
    // position 3.
    menu->gameObject().SetActive(false);
    menu->gameObject().SetActive(true);
    EXPECT_EQ(QualitySettings::antiAliasing(), 4);
    EXPECT_EQ(menu->antiAliasing->value(), 2);
    EXPECT_EQ(menu->anisotropic->value(), 3);
    EXPECT_EQ(QualitySettings::shadows(), eng::ShadowQuality::HardOnly);
}

TEST_F(GraphicsMenu, RenderScaleFollowsTheListAndTheDisplaysSizeWhenNoneIsStored) {
    // Each position takes 5 % off the scale: position 4 gives 1 - 4 x 0.05 = 0.8 and position 15
    // gives 0.25. So 2400 x 1080 becomes 1920 x 864, and the display's 1280 x 720 becomes 320 x
    // 180 at the last one.
    struct Case {
        int width, height, index;
        int expectW, expectH;
        float scale;
    };
    // 0 x 0 stored: the display's size (1280 x 720 headless).
    const Case cases[] = {
        {2400, 1080, 4, 1920, 864, 0.8f}, {0, 0, 4, 1024, 576, 0.8f}, {0, 0, 15, 320, 180, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        eng::Screen::SetResolution(1280, 720, false);  // the display, as headless runs have it
        FilePrefs::SetInt("OriginalWidth", c.width);
        FilePrefs::SetInt("OriginalHeight", c.height);
        // Starts from full scale, so that picking the case's position is a change. All three keys
        // are set before the menu opens and reads them.
        FilePrefs::SetInt("Resolution", 0);
        Open();
        menu->resolutionScale->SetValue(c.index);
        EXPECT_EQ(menu->renderWidth, c.expectW);
        EXPECT_EQ(menu->renderHeight, c.expectH);
        EXPECT_FLOAT_EQ(QualitySettings::renderScale(), c.scale);
        // Unlike the other single options, the scale acts and is stored without the apply button.
        EXPECT_EQ(FilePrefs::GetInt("Resolution", -1), c.index);
        run.reset();
    }
}

TEST_F(GraphicsMenu, AnEditedFileOpensWithTheRenderersValuesAndALogLineEach) {
    WriteSettingsFile(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Settings>\n"
        "  <Resolution value=\"99\" />\n  <aliasing value=\"3\" />\n  <texRes value=\"-1\" />\n"
        "  <aniso value=\"64\" />\n  <shadowRes value=\"Gigantic\" />\n  <shadowQuality value=\"Soft\" />\n"
        "</Settings>\n");
    // Taken before the menu opens and compared afterwards, so the test holds whatever values the
    // renderer starts with.
    const int aa = QualitySettings::antiAliasing();
    const auto shadows = QualitySettings::shadows();
    const auto res = QualitySettings::shadowResolution();
    const int tex = QualitySettings::masterTextureLimit();
    Open();
    // Position 99 is beyond the list, so the first entry is shown, which is full scale.
    EXPECT_EQ(menu->resolutionScale->value(), 0);
    EXPECT_FLOAT_EQ(QualitySettings::renderScale(), 1.0f);
    EXPECT_EQ(QualitySettings::antiAliasing(), aa);
    EXPECT_EQ(QualitySettings::shadows(), shadows);
    EXPECT_EQ(QualitySettings::shadowResolution(), res);
    EXPECT_EQ(QualitySettings::masterTextureLimit(), tex);
    EXPECT_EQ(menu->anisotropic->value(), 0);
    // A bad number is looked for by its key, a bad name by the name itself. At least one line is
    // asked for, since other warnings may hold the same text.
    for (const char* what : {"Resolution", "aliasing", "texRes", "aniso", "Gigantic", "Soft"})
        EXPECT_GE(Warnings(what), 1) << what;
}

// A later start: the stored choices hold from the first frame, before the menu is ever opened, and
// an unknown one leaves the level's value as the menu does.
TEST_F(GraphicsMenu, StoredChoicesAreLaidOverTheLevelAtStart) {
    struct Case {
        const char* file;
        int aa, texLimit, aniso;
        eng::ShadowQuality shadows;
        float scale;
    };
    // The expected fallbacks are read from the level itself, so retuning level 2 does not break
    // the table.
    QualitySettings::SetQualityLevel(2);
    const int levelAa = QualitySettings::antiAliasing(), levelTex = QualitySettings::masterTextureLimit();
    const auto levelShadows = QualitySettings::shadows();
    // The rows are a file with known values, one where each value is unknown, and one with no
    // settings at all. The last two must end alike, with the level's values and full scale.
    const Case cases[] = {
        {"<aliasing value=\"4\" /><texRes value=\"2\" /><aniso value=\"8\" /><shadowQuality "
         "value=\"HardOnly\" />"
         "<Resolution value=\"4\" />",
         4, 2, 8, eng::ShadowQuality::HardOnly, 0.8f},
        {"<aliasing value=\"5\" /><texRes value=\"9\" /><aniso value=\"3\" /><shadowQuality value=\"Soft\" />"
         "<Resolution value=\"40\" />",
         levelAa, levelTex, 0, levelShadows, 1.0f},
        {"", levelAa, levelTex, 0, levelShadows, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The renderer's state is static: without this, the 4x and the 0.8 scale of the first row
        // would still be there in the second.
        QualitySettings::SetQualityLevel(2);
        QualitySettings::SetRenderScale(1);
        WriteSettingsFile(std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Settings>") + c.file +
                          "</Settings>\n");
        // Needs neither a world nor a menu. It returns the anisotropic minimum it took from the
        // store, or 0 when there is none to use.
        EXPECT_EQ(game::QualitySettingsMenu::ApplyStored(), c.aniso);
        EXPECT_EQ(QualitySettings::antiAliasing(), c.aa);
        EXPECT_EQ(QualitySettings::masterTextureLimit(), c.texLimit);
        EXPECT_EQ(QualitySettings::shadows(), c.shadows);
        EXPECT_FLOAT_EQ(QualitySettings::renderScale(), c.scale);
        EXPECT_EQ(QualitySettings::anisotropicFiltering() == eng::AnisotropicFiltering::ForceEnable,
                  c.aniso > 0);
        if (c.aniso > 0) {
            EXPECT_EQ(QualitySettings::anisotropicMinimum(), c.aniso);
        }
    }
}

// The display's own size among the modes it offers, each size once and largest first; one stored on
// another display heads the list. The list is for reading: the render scale sets the view's size.
TEST_F(GraphicsMenu, TheResolutionListShowsTheDisplaysModesWithItsOwnSizeChosen) {
    struct Case {
        int width, height;
        std::vector<std::string> options;
        int chosen;
    };
    // The size stored as the original one decides the choice, not the display's current 1920 x
    // 1080. In the second row 3000 x 2000 is no mode of this display, so it is put in front and
    // chosen at index 0.
    const Case cases[] = {
        {1920, 1080, {"2560 x 1440", "1920 x 1080", "1280 x 720", "800 x 600"}, 1},
        {3000, 2000, {"3000 x 2000", "2560 x 1440", "1920 x 1080", "1280 x 720", "800 x 600"}, 0},
    };
    eng::Screen::Backend display;
    display.nativeResolution = [] { return eng::Resolution{1920, 1080, 60}; };
    // Six unsorted modes become four entries: 1920 x 1080 counts once for both refresh rates, and
    // the mode of 0 x 0 is left out.
    display.displayModes = [] {
        return std::vector<eng::Resolution>{{1920, 1080, 60}, {1920, 1080, 144}, {1280, 720, 60},
                                            {2560, 1440, 60}, {800, 600, 60},    {0, 0, 0}};
    };
    eng::Screen::Connect(display);
    // The connected display is static state, so a destructor takes it away however the test's
    // scope is left.
    struct Unplug {
        ~Unplug() { eng::Screen::Disconnect(); }
    } unplug;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        FilePrefs::SetInt("OriginalWidth", c.width);
        FilePrefs::SetInt("OriginalHeight", c.height);
        Open();
        EXPECT_EQ(menu->resolutions->options, c.options);
        EXPECT_EQ(menu->resolutions->value(), c.chosen);
        EXPECT_FALSE(menu->resolutions->interactable);
        run.reset();
    }
}
