/*
 * Checks the panel that copies the running log file to the download folder and shows where it
 * goes. The fixture sets up texts, font and logging first, because the panel takes its label from
 * them when it starts. Exporting copies the file and only then logs the outcome, so the report
 * lands in the source and can reach a copy only with the next export.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/localization/LocalizedFont.h"
#include "game/persistence/FilePrefs.h"
#include "game/shell/Logging.h"
#include "game/shell/SendLog.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LogRecorder;
using testing_support::ReadAll;
using testing_support::Table;
using testing_support::TempFolders;

// Start of the success message; the full path of the copy follows it.
const char* const kExported = "Журнал KVR.log был экспортирован по пути: ";

// Builds the whole scene in SetUp, so each test begins with a started panel and a log file that
// already has its header.
class SendLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::SetEcho(false);
        // Called at both ends of a test, so that preferences do not carry over to the next one.
        // The temporary folders still exist in TearDown, since members are destroyed after it.
        game::FilePrefs::ReloadForTests();
        folders.WriteContent("Localization/Russian.xml",
                             Table({{std::string(game::keys::kLogExport), "Экспорт журнала"}}));
        // Has to come before the panel starts, or the label would have no translated text to show.
        game::LocalizationManager::Instance().LoadLocalizedText("Russian.xml");
        auto* fonts = world.CreateObject("Fonts")->AddComponent<game::LocalizedFont>();
        fonts->languageFonts = {{"Russian", "Fonts/Ru.ttf", eng::FontStyle::Bold}};
        // Creates KVR.log; without it there would be nothing to export.
        world.CreateObject("Logging")->AddComponent<game::Logging>();

        eng::SceneObject* panel = world.CreateObject("Panel");
        label = panel->AddComponent<eng::Text>();
        panel->SetActive(false);  // the scene sets the reference before the panel starts
        sendLog = panel->AddComponent<game::SendLog>();
        sendLog->text = label;
        panel->SetActive(true);
        // The frame lets the panel start, which fills in its paths and the label.
        world.Frame(0.02f);
    }
    void TearDown() override {
        game::FilePrefs::ReloadForTests();
        eng::Log::SetEcho(true);
    }

    fs::path Source() const { return folders.data / "KVR.log"; }
    fs::path Copy() const { return folders.download / "KVR.log"; }

    TempFolders folders;
    eng::World world;
    LogRecorder log;
    eng::Text* label = nullptr;
    game::SendLog* sendLog = nullptr;
};

TEST_F(SendLogTest, PanelShowsWhereTheLogGoesInTheLanguagesFont) {
    EXPECT_EQ(sendLog->logFilePath, Source().string());
    EXPECT_EQ(sendLog->outputPath, folders.download.string());
    // The label names the folder only, while the message after an export names the file as well.
    EXPECT_EQ(label->text, "Экспорт журнала: " + folders.download.string());
    EXPECT_EQ(label->font, "Fonts/Ru.ttf");
    EXPECT_EQ(label->fontStyle, eng::FontStyle::Bold);
}

TEST_F(SendLogTest, ExportCopiesFirstThenReportsAndOverwritesItsCopy) {
    eng::Log::Info("before the first export");
    sendLog->SendLogFile();
    ASSERT_TRUE(fs::exists(Copy()));
    std::string copy = ReadAll(Copy());
    EXPECT_NE(copy.find("][LOG] before the first export\n"), std::string::npos);
    // The report comes after the copy: the copy cannot claim its own success.
    EXPECT_EQ(copy.find(kExported), std::string::npos);
    const std::string source = ReadAll(Source());
    EXPECT_NE(source.find(std::string("][LOG] ") + kExported + Copy().string() + "\n"), std::string::npos);
    // The copy equals the beginning of the source, so the export changed nothing already written
    // and the report was added at the end.
    EXPECT_EQ(source.substr(0, copy.size()), copy);

    eng::Log::Info("before the second export");
    sendLog->SendLogFile();
    copy = ReadAll(Copy());
    EXPECT_NE(copy.find("before the second export"), std::string::npos);
    // The second copy contains the first report because that was in the source by then. Its own
    // report is still missing, which leaves exactly one.
    EXPECT_EQ(copy.find(kExported), copy.rfind(kExported));  // the first export's line, once
    EXPECT_GT(ReadAll(Source()).size(), copy.size());        // the source keeps growing
    EXPECT_TRUE(log.Messages(eng::LogLevel::Error).empty());
}

TEST_F(SendLogTest, FailedCopyIsReportedAndClaimsNoSuccess) {
    // A file where the export folder should be: no folder can be made there.
    fs::create_directories(folders.download.parent_path());
    // The parent folder must exist for this file to be created. The temporary stream closes at the
    // end of the statement, so the text is on disk before the export runs.
    std::ofstream(folders.download) << "in the way";
    sendLog->SendLogFile();
    EXPECT_EQ(
        log.CountStartingWith(eng::LogLevel::Error, "Не удалось экспортировать журнал KVR.log по пути: "), 1);
    EXPECT_EQ(log.CountStartingWith(eng::LogLevel::Info, kExported), 0);
    // The failed export leaves the file that is in its way as it was.
    EXPECT_EQ(ReadAll(folders.download), "in the way");
}

}  // namespace
