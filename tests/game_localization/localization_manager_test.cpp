/*
 * Checks how the text table is filled from an XML file, how lookups behave, and which component
 * counts as the one instance. A test writes a file through the temporary folders, has the instance
 * load it by bare file name, then compares the table, the looked-up texts and the recorded log
 * messages. The instance belongs to the current world, so a new world gives a new, empty one. A
 * successful load is final for that instance, which is why the order of loads within a test
 * matters. Destruction takes effect in a world frame, so the lifetime tests run a frame before
 * they look.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "game/localization/LocalizationManager.h"
#include "test_support.h"

namespace {

using game::LocalizationManager;
using testing_support::LogRecorder;
using testing_support::Table;
using testing_support::TempFolders;

// googletest builds a new fixture for each test, so folders, world and recorder start fresh every
// time. Echo is switched globally, outside the fixture, and therefore has to be restored in
// TearDown.
class LocalizationManagerTest : public ::testing::Test {
protected:
    void SetUp() override { eng::Log::SetEcho(false); }
    void TearDown() override { eng::Log::SetEcho(true); }

    // The full path as the "Failed to load" message is expected to print it, while
    // LoadLocalizedText is given only the part after the Localization folder.
    std::string PathOf(const std::string& file) const {
        return (folders.content / "Localization" / file).string();
    }

    // Members are destroyed in reverse order: the recorder first, then the world with its
    // components, and the folders last, so no component outlives the folders it may use.
    TempFolders folders;
    eng::World world;
    LogRecorder log;
};

// One row of the load table: the file's bytes, whether the load succeeds, the errors logged in
// order, and the lookups to try afterwards. An empty errorPrefixes means that no error may be
// logged at all.
struct LoadCase {
    const char* name;
    const char* bytes;  // nullptr: no file at all
    // Compared with isInitialized. When false, the table must also be empty, so a file that breaks
    // halfway leaves no rows behind.
    bool loads;
    // Errors expected, by their start; "" stands for the exact "Failed to load" message.
    std::vector<std::string> errorPrefixes;
    std::map<std::string, std::string> texts;  // key -> expected text ("noloc" for absent)
};

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
// Failing and succeeding files are mixed because every row runs in its own world.
const std::vector<LoadCase>& LoadCases() {
    static const std::vector<LoadCase> cases = {
        {"missing file", nullptr, false, {"Error loading localization: "}, {{"a", "noloc"}}},
        {"empty file", "", false, {""}, {}},
        {"byte-order mark only", "\xEF\xBB\xBF", false, {""}, {}},
        {"not well-formed",
         "<localization><entry key=\"a\">x</localization>",
         false,
         {"Error loading localization: "},
         {{"a", "noloc"}}},
        // A DTD could define entities that expand without bound; the file is refused outright.
        {"DTD refused",
         "<!DOCTYPE localization [<!ENTITY e \"boom\">]><localization><entry "
         "key=\"a\">&e;</entry></localization>",
         false,
         {"Error loading localization: "},
         {{"a", "noloc"}}},
        {"invalid UTF-8",
         "<localization><entry key=\"a\">\xFF\xFE</entry></localization>",
         false,
         {"Error loading localization: "},
         {}},
        {"attribute given twice",
         "<localization><entry key=\"a\" key=\"b\">x</entry></localization>",
         false,
         {"Error loading localization: "},
         {}},
        // One bad row keeps the rest of the language.
        {"duplicate key keeps the first",
         "<localization><entry key=\"a\">first</entry><entry key=\"b\">bee</entry>"
         "<entry key=\"a\">second</entry></localization>",
         true,
         {"Duplicate localization key ignored: a"},
         {{"a", "first"}, {"b", "bee"}}},
        {"entry without key is skipped",
         "<localization><entry>orphan</entry><entry key=\"b\">bee</entry></localization>",
         true,
         {"Localization entry without key ignored: "},
         {{"b", "bee"}}},
        {"nested elements joined",
         "<localization><entry key=\"n\">Hello <b>big</b>, <i>wide <u>wide</u></i> world &amp; &#x41;"
         "<![CDATA[ <raw> ]]></entry></localization>",
         true,
         {},
         {{"n", "Hello big, wide wide world & A <raw> "}}},
        {"only direct entry children count",
         "<localization><group><entry key=\"deep\">x</entry></group><other key=\"o\">y</other>"
         "<entry key=\"top\">z</entry></localization>",
         true,
         {},
         {{"top", "z"}, {"deep", "noloc"}, {"o", "noloc"}}},
        {"keys compare exactly",
         "<localization><entry key=\"Кмч\">upper</entry><entry key=\"кмч\">lower</entry></localization>",
         true,
         {},
         {{"Кмч", "upper"}, {"кмч", "lower"}, {"кмч ", "noloc"}}},
        {"byte-order mark honoured",
         "\xEF\xBB\xBF<localization><entry key=\"a\">x</entry></localization>",
         true,
         {},
         {{"a", "x"}}},
        {"texts keep their spaces and line breaks",
         "<localization><entry key=\"a\">Current: </entry><entry key=\"b\">one\r\ntwo</entry></localization>",
         true,
         {},
         {{"a", "Current: "}, {"b", "one\ntwo"}}},
    };
    return cases;
}

TEST_F(LocalizationManagerTest, LoadOutcomes) {
    for (const LoadCase& c : LoadCases()) {
        SCOPED_TRACE(c.name);
        // A shared instance would refuse every load after the first success and the remaining rows
        // would test nothing. This world is destroyed at the end of each pass.
        eng::World caseWorld;  // a fresh instance per case
        LogRecorder caseLog;
        // An empty string is a non-null pointer, so "empty file" writes a file of zero bytes and
        // only the nullptr row takes the other branch.
        if (c.bytes) {
            folders.WriteContent("Localization/Case.xml", c.bytes);
        } else {
            // Rows share one file name, so a file left by an earlier row has to go. Removing a
            // file that does not exist is not an error.
            std::filesystem::remove(folders.content / "Localization" / "Case.xml");
        }

        LocalizationManager& m = LocalizationManager::Instance();
        m.LoadLocalizedText("Case.xml");
        EXPECT_EQ(m.isInitialized, c.loads);

        std::vector<std::string> errors = caseLog.Messages(eng::LogLevel::Error);
        // The sizes must match before the loop below indexes both lists. ASSERT leaves the whole
        // test, so rows after a mismatch do not run.
        ASSERT_EQ(errors.size(), c.errorPrefixes.size()) << (errors.empty() ? "" : errors.front());
        for (size_t i = 0; i < errors.size(); ++i) {
            if (c.errorPrefixes[i].empty()) {
                EXPECT_EQ(errors[i], "Failed to load localization file: " + PathOf("Case.xml"));
            } else {
                // rfind with position 0 can match only at the very start, so a result of 0 means
                // "starts with". The rest of the message may vary.
                EXPECT_EQ(errors[i].rfind(c.errorPrefixes[i], 0), 0u) << errors[i];
            }
        }
        for (auto& [key, text] : c.texts) EXPECT_EQ(m.GetLocalizedValue(key), text) << key;
        if (!c.loads) {
            EXPECT_TRUE(m.localizedText().empty());
        }
    }
}

// With no table loaded, every key gives "noloc" and nothing is logged at any level, in contrast to
// a missing key after a load.
TEST_F(LocalizationManagerTest, LookupBeforeAnyLoadIsSilent) {
    LocalizationManager& m = LocalizationManager::Instance();
    EXPECT_EQ(m.GetLocalizedValue("кмч"), "noloc");
    EXPECT_EQ(m.GetLocalizedValue(""), "noloc");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(LocalizationManagerTest, MissingKeyIsReportedOncePerKey) {
    folders.WriteContent("Localization/English.xml", Table({{"a", "A"}}));
    LocalizationManager& m = LocalizationManager::Instance();
    m.LoadLocalizedText("English.xml");
    // Text may be looked up every frame, so a missing key must not flood the log: ten failed
    // lookups here leave two warnings. The found key in between adds none.
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(m.GetLocalizedValue("abc"), "noloc");
        EXPECT_EQ(m.GetLocalizedValue("def"), "noloc");
        EXPECT_EQ(m.GetLocalizedValue("a"), "A");
    }
    EXPECT_EQ(
        log.Messages(eng::LogLevel::Warning),
        (std::vector<std::string>{"Localization key not found: abc", "Localization key not found: def"}));
}

TEST_F(LocalizationManagerTest, LoadedTableIsNeverReplacedButAFailedLoadCanBeRetried) {
    LocalizationManager& m = LocalizationManager::Instance();
    // The failed attempt must not mark the instance as loaded, or the second call for the same
    // name would be ignored.
    m.LoadLocalizedText("English.xml");  // not there yet
    EXPECT_FALSE(m.isInitialized);

    folders.WriteContent("Localization/English.xml", Table({{"a", "English"}}));
    folders.WriteContent("Localization/German.xml", Table({{"a", "Deutsch"}}));
    m.LoadLocalizedText("English.xml");
    ASSERT_TRUE(m.isInitialized);
    EXPECT_EQ(m.GetLocalizedValue("a"), "English");

    // Loading a missing file normally logs an error, as the first load case shows. An unchanged
    // line count after "Missing.xml" therefore means the call returned before trying the file.
    const size_t logged = log.lines.size();
    m.LoadLocalizedText("German.xml");
    m.LoadLocalizedText("Missing.xml");
    EXPECT_EQ(m.GetLocalizedValue("a"), "English");
    EXPECT_EQ(log.lines.size(), logged);
}

TEST_F(LocalizationManagerTest, FileNameThatLeavesTheContentFolderIsRefused) {
    // The file really exists one level above the Localization folder, where "../secret.xml" leads.
    // The load thus fails because of the path and not because there is nothing to read.
    folders.WriteContent("secret.xml", Table({{"a", "leaked"}}));
    LocalizationManager& m = LocalizationManager::Instance();
    m.LoadLocalizedText("../secret.xml");
    EXPECT_FALSE(m.isInitialized);
    EXPECT_EQ(log.CountStartingWith(eng::LogLevel::Error, "Error loading localization: "), 1);
    EXPECT_EQ(m.GetLocalizedValue("a"), "noloc");
}

TEST_F(LocalizationManagerTest, InstanceIsCreatedOnceAndSurvivesSceneLoads) {
    // The scene is begun first so that the instance is created while one is current. Its scene id
    // of -1 then shows that it was taken out of the scene, which is what lets it outlive
    // UnloadScene.
    const int scene = world.BeginScene();
    LocalizationManager& m = LocalizationManager::Instance();
    EXPECT_EQ(&LocalizationManager::Instance(), &m);
    EXPECT_EQ(m.gameObject().name(), "LocalizationManager");
    EXPECT_EQ(m.gameObject().sceneId(), -1);

    world.UnloadScene(scene);
    world.BeginScene();
    world.Frame(0.02f);
    // InstanceOrNull does not create anything. Instance() would make a replacement and hide the
    // loss of the old one.
    EXPECT_EQ(LocalizationManager::InstanceOrNull(), &m);
    EXPECT_EQ(world.FindObjectsOfType<LocalizationManager>().size(), 1u);
}

TEST_F(LocalizationManagerTest, InstanceFindsOnePlacedInTheScene) {
    eng::SceneObject* placed = world.CreateObject("Managers");
    // Deferred wake, as the scene loader does, so the component is not the instance yet.
    auto* c = static_cast<LocalizationManager*>(
        placed->AttachComponent(std::make_unique<LocalizationManager>(), /*deferWake=*/true));
    // The lookup has to find a component that has not yet woken, and adopting it moves its object
    // out of the scene as well.
    EXPECT_EQ(&LocalizationManager::Instance(), c);
    EXPECT_EQ(placed->sceneId(), -1);
    world.WakeTree(*placed);  // its own wake finds itself the instance and keeps its object
    world.Frame(0.02f);
    EXPECT_EQ(LocalizationManager::InstanceOrNull(), c);
    // An instance made on demand sits on an object of this name, so finding none proves that the
    // placed component was used.
    EXPECT_EQ(world.FindByName("LocalizationManager"), nullptr);
}

TEST_F(LocalizationManagerTest, LaterDuplicateDestroysItsOwnObject) {
    eng::SceneObject* first = world.CreateObject("First");
    // AddComponent wakes the component at once, so the order of these calls decides which one is
    // kept.
    auto* kept = first->AddComponent<LocalizationManager>();
    eng::SceneObject* second = world.CreateObject("Second");
    second->AddComponent<LocalizationManager>();
    // Taken while the object still exists. The raw pointer must not be used after the frame, but
    // the Ref can still be asked whether its object is alive.
    eng::Ref<eng::SceneObject> secondRef(second);

    world.Frame(0.02f);
    EXPECT_FALSE(secondRef.alive());
    EXPECT_EQ(&LocalizationManager::Instance(), kept);
    EXPECT_TRUE(world.FindByName("First"));
}

TEST_F(LocalizationManagerTest, DestroyedInstanceStaysUntilTheEndOfTheFrameThenAFreshOneIsMade) {
    folders.WriteContent("Localization/English.xml", Table({{"a", "A"}}));
    LocalizationManager& old = LocalizationManager::Instance();
    old.LoadLocalizedText("English.xml");
    // Destroy only marks the object. Until the frame ends, the instance and its loaded table keep
    // answering, so code running later in the same frame still gets its texts.
    world.Destroy(&old.gameObject());
    EXPECT_EQ(&LocalizationManager::Instance(), &old);  // still this frame
    EXPECT_EQ(LocalizationManager::Instance().GetLocalizedValue("a"), "A");

    world.Frame(0.02f);
    // From here on "old" refers to a destroyed component and must not be touched. The new instance
    // starts without a table, so whoever needs texts has to load the file again.
    LocalizationManager& fresh = LocalizationManager::Instance();
    EXPECT_FALSE(fresh.isInitialized);
    EXPECT_EQ(fresh.GetLocalizedValue("a"), "noloc");
    EXPECT_EQ(fresh.gameObject().name(), "LocalizationManager");
}

}  // namespace
