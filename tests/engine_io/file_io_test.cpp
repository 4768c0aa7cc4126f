#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/core/file_io.h"
#include "engine/io/json_file.h"
#include "engine/io/result.h"
#include "tests/engine_io/test_support.h"

using namespace eng::io;
using testsupport::FileNames;
using testsupport::ReadAll;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

class AtomicWrite : public ::testing::Test {
protected:
    void TearDown() override { SetAtomicWriteFaultForTests(AtomicWriteFault::None); }
    testsupport::TempDir dir;
    fs::path target = dir.path() / "Settings.xml";
};

TEST_F(AtomicWrite, CreatesAndReplacesTheFileAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(WriteFileAtomically(target, "first").ok());
    EXPECT_EQ(ReadAll(target), "first");
    ASSERT_TRUE(WriteFileAtomically(target, std::string("second\0with zero", 16)).ok());
    EXPECT_EQ(ReadAll(target), std::string("second\0with zero", 16));
    ASSERT_TRUE(WriteFileAtomically(target, "").ok());
    EXPECT_EQ(ReadAll(target), "");
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"Settings.xml"});
}

TEST_F(AtomicWrite, AFailureAtAnyStepLeavesTheOldFileWhole) {
    const AtomicWriteFault steps[] = {AtomicWriteFault::CreateTemp, AtomicWriteFault::WriteData,
                                      AtomicWriteFault::Sync, AtomicWriteFault::Rename};
    WriteAll(target, "old settings");
    for (AtomicWriteFault step : steps) {
        SetAtomicWriteFaultForTests(step);
        Status s = WriteFileAtomically(target, "new settings");
        EXPECT_FALSE(s.ok()) << static_cast<int>(step);
        EXPECT_FALSE(s.error().empty());
        EXPECT_EQ(ReadAll(target), "old settings") << static_cast<int>(step);
        EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"Settings.xml"}) << static_cast<int>(step);
    }
    SetAtomicWriteFaultForTests(AtomicWriteFault::None);
    EXPECT_TRUE(WriteFileAtomically(target, "new settings").ok());
    EXPECT_EQ(ReadAll(target), "new settings");
}

TEST_F(AtomicWrite, ARenameThatTheSystemRefusesLeavesTheTargetAndNoTemporaryFile) {
    // A folder in the target's place cannot be replaced by a file: a real failure of the last step.
    fs::create_directory(target);
    WriteAll(target / "inside", "kept");
    Status s = WriteFileAtomically(target, "new");
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.error().find("Settings.xml"), std::string::npos) << s.error();
    EXPECT_EQ(ReadAll(target / "inside"), "kept");
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"Settings.xml"});
}

TEST_F(AtomicWrite, MissingFolderIsReported) {
    Status s = WriteFileAtomically(dir.path() / "no" / "such" / "Settings.xml", "x");
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.error().find("no/such"), std::string::npos) << s.error();
}

TEST_F(AtomicWrite, KeepsThePermissionsOfTheFileItReplaces) {
    WriteAll(target, "old");
    ::chmod(target.c_str(), 0600);
    ASSERT_TRUE(WriteFileAtomically(target, "new").ok());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    fs::remove(target);
    ASSERT_TRUE(WriteFileAtomically(target, "fresh").ok());
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);  // not mkstemp's owner-only mode
}

TEST_F(AtomicWrite, LeftoversOfAnInterruptedWriteAreRemovedAndNothingElse) {
    WriteAll(target, "settings");
    WriteAll(dir.path() / ".Settings.xml.tmp-a1B2c3", "half written");
    WriteAll(dir.path() / ".Statistic.xml.tmp-a1B2c3", "another file's");
    WriteAll(dir.path() / ".Settings.xml.tmp-keep", "not ours: wrong length");
    RemoveStaleTemporaryFiles(target);
    EXPECT_EQ(FileNames(dir.path()), (std::vector<std::string>{".Settings.xml.tmp-keep",
                                                               ".Statistic.xml.tmp-a1B2c3", "Settings.xml"}));
    RemoveStaleTemporaryFiles(dir.path() / "missing" / "Settings.xml");  // no folder: nothing to do
}

TEST(ReadFile, ReadsWholeFilesAndRefusesWhatItCannotTrust) {
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "f.bin";
    WriteAll(file, std::string(1000, 'x'));
    Result<std::string> r = ReadFileBytes(file, 1000);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value().size(), 1000u);

    EXPECT_FALSE(ReadFileBytes(file, 999).ok());
    EXPECT_FALSE(ReadFileBytes(dir.path() / "missing", 1000).ok());
    EXPECT_FALSE(ReadFileBytes(dir.path(), 1000).ok());
}

TEST(MoveReplacing, ReplacesAnEarlierCopy) {
    testsupport::TempDir dir;
    WriteAll(dir.path() / "a", "newer");
    WriteAll(dir.path() / "a.bad", "older");
    ASSERT_TRUE(MoveReplacing(dir.path() / "a", dir.path() / "a.bad").ok());
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"a.bad"});
    EXPECT_EQ(ReadAll(dir.path() / "a.bad"), "newer");
    EXPECT_FALSE(MoveReplacing(dir.path() / "a", dir.path() / "b").ok());
}

TEST(SetAsideNumbered, KeepsTheLastCopiesNewestFirstAndDropsTheOldest) {
    testsupport::TempDir dir;
    const auto file = dir.path() / "s.xml";
    // Six set-asides with three kept: the three newest survive, in order, under fixed names.
    for (int i = 1; i <= 6; ++i) {
        WriteAll(file, "copy " + std::to_string(i));
        auto moved = SetAsideNumbered(file, 3);
        ASSERT_TRUE(moved.ok()) << moved.error();
        EXPECT_EQ(moved.value(), dir.path() / "s.xml.bad");
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    EXPECT_EQ(FileNames(dir.path()), (std::vector<std::string>{"s.xml.bad", "s.xml.bad.1", "s.xml.bad.2"}));
    EXPECT_EQ(ReadAll(dir.path() / "s.xml.bad"), "copy 6");
    EXPECT_EQ(ReadAll(dir.path() / "s.xml.bad.1"), "copy 5");
    EXPECT_EQ(ReadAll(dir.path() / "s.xml.bad.2"), "copy 4");
}

TEST(SetAsideNumbered, AGapIsKeptAndAFailureReplacesNothing) {
    testsupport::TempDir dir;
    const auto file = dir.path() / "s.xml";
    WriteAll(dir.path() / "s.xml.bad.1", "older");
    WriteAll(file, "newest");
    ASSERT_TRUE(SetAsideNumbered(file, 3).ok());
    EXPECT_EQ(ReadAll(dir.path() / "s.xml.bad"), "newest");
    EXPECT_EQ(ReadAll(dir.path() / "s.xml.bad.2"), "older");

    // The oldest slot cannot be cleared (a folder with content): everything stays where it was.
    std::filesystem::remove(dir.path() / "s.xml.bad.2");
    std::filesystem::create_directories(dir.path() / "s.xml.bad.2" / "inside");
    WriteAll(file, "another");
    EXPECT_FALSE(SetAsideNumbered(file, 3).ok());
    EXPECT_EQ(ReadAll(file), "another");
    EXPECT_EQ(ReadAll(dir.path() / "s.xml.bad"), "newest");
    EXPECT_FALSE(SetAsideNumbered(dir.path() / "missing", 3).ok());
}

TEST(JsonFile, ReadsADocumentAndReportsEveryFailure) {
    testsupport::TempDir dir;
    WriteAll(dir.path() / "ok.json", "\xEF\xBB\xBF{\"statisticsKey\": \"abc\", \"n\": 2}");
    Result<eng::Json> ok = ReadJsonFile(dir.path() / "ok.json");
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok.value()["statisticsKey"], "abc");

    WriteAll(dir.path() / "cut.json", "{\"statisticsKey\": \"ab");
    Result<eng::Json> cut = ReadJsonFile(dir.path() / "cut.json");
    EXPECT_FALSE(cut.ok());
    EXPECT_NE(cut.error().find("cut.json"), std::string::npos) << cut.error();

    EXPECT_FALSE(ReadJsonFile(dir.path() / "missing.json").ok());
    EXPECT_FALSE(ReadJsonFile(dir.path() / "ok.json", 10).ok());
    WriteAll(dir.path() / "latin1.json", "{\"k\": \"\xE9\"}");
    EXPECT_FALSE(ReadJsonFile(dir.path() / "latin1.json").ok());
}

}  // namespace
