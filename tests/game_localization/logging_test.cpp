/*
 * Checks the log file that a Logging component writes while it listens to the engine log. Adding
 * the component writes a header at once, and from then on each engine message is appended as a
 * record with time and tag. The tests read the file back from the temporary data folder and
 * usually cut off the header by its length, since its time varies. Others cover a second
 * component, a listener that goes away and is replaced, and the move to a second file when the
 * first is full.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "game/shell/Logging.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using game::Logging;
using testing_support::ReadAll;
using testing_support::TempFolders;

// Splits at line breaks without adding an empty piece after a final one: "\nA\n\n" gives "", "A",
// "". Blank lines inside the text are kept, so they can be counted.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line break still counts as a line.
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Device model and game version are static and go into the header, so they are set before any test
// adds a Logging component.
class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::SetEcho(false);
        Logging::SetDeviceModel("Test Device 1");
        Logging::SetGameVersion("9.8.7");
    }
    void TearDown() override { eng::Log::SetEcho(true); }

    fs::path LogFile() const { return folders.data / "KVR.log"; }
    std::string Header(const fs::path& file) const {
        // The time in the header is the only part that varies; take it from the file.
        std::string text = ReadAll(file);
        // The header opens with a line break and ends with a blank line. Searching from 1 keeps
        // the opening break out of the match, and the + 2 includes the two closing breaks in the
        // result.
        return text.substr(0, text.find("\n\n", 1) + 2);
    }
    std::string Header() const { return Header(LogFile()); }
    // The header is already in the file when this returns; no frame is needed.
    Logging* StartLogging(const char* name = "Logging") {
        return world.CreateObject(name)->AddComponent<Logging>();
    }

    TempFolders folders;
    eng::World world;
};

TEST_F(LoggingTest, FirstRunCreatesTheDataFolderAndWritesTheHeader) {
    // The folder must be absent beforehand, otherwise the test could not show that starting the
    // log creates it.
    ASSERT_FALSE(fs::exists(folders.data));
    StartLogging();
    const std::string text = ReadAll(LogFile());
    std::vector<std::string> lines = Lines(text);
    // A blank line, three lines of text and a closing blank line make five.
    ASSERT_EQ(lines.size(), 5u) << text;
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1].rfind("Логирование началось: ", 0), 0u);
    EXPECT_GT(lines[1].size(), std::string("Логирование началось: ").size());
    EXPECT_EQ(lines[2], "Модель устройства: Test Device 1");
    EXPECT_EQ(lines[3], "Версия игры: 9.8.7");
    EXPECT_EQ(lines[4], "");
    // Header() depends on this ending to find where the header stops.
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

TEST_F(LoggingTest, EachLevelIsOneLineWithItsTag) {
    StartLogging();
    // Measured before any record is written, so that the substr below leaves records only.
    const size_t headerSize = Header().size();
    struct Case {
        eng::LogLevel level;
        const char* tag;
    };
    const Case cases[] = {
        {eng::LogLevel::Error, "][ERROR] "},         {eng::LogLevel::Assert, "][ASSERT] "},
        {eng::LogLevel::Warning, "][WARNING] "},     {eng::LogLevel::Info, "][LOG] "},
        {eng::LogLevel::Exception, "][EXCEPTION] "},
    };
    // The message is the same for every level, so the lines differ only in time and tag and can be
    // matched to the cases by index.
    for (const Case& c : cases) eng::Log::Write(c.level, "Localization key not found: abc");

    std::vector<std::string> lines = Lines(ReadAll(LogFile()).substr(headerSize));
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].tag);
        const std::string& line = lines[i];
        const std::string tail = std::string(cases[i].tag) + "Localization key not found: abc";
        // Guarantees the opening bracket and at least one character of time, so the lengths below
        // cannot wrap around. For LOG the tail has 38 characters: a line of 40 would leave 40 - 38
        // - 1 = 1 character of time.
        ASSERT_GT(line.size(), tail.size() + 1);
        EXPECT_EQ(line.front(), '[');
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
        // Between "[" and the tag: the local date, a space, the local time.
        const std::string time = line.substr(1, line.size() - tail.size() - 1);
        EXPECT_NE(time.find(' '), std::string::npos) << time;
        // Without a bracket inside the time, the first "]" in a line always ends it.
        EXPECT_EQ(time.find(']'), std::string::npos) << time;
    }
}

// The time is passed in, so the exact record can be compared without a file or a component. An
// empty message still gets its tag and the space after it.
TEST_F(LoggingTest, RecordFormatByLevel) {
    EXPECT_EQ(Logging::FormatRecord(eng::LogLevel::Error, "m", "T"), "[T][ERROR] m\n");
    EXPECT_EQ(Logging::FormatRecord(eng::LogLevel::Warning, "", "T"), "[T][WARNING] \n");
    // A level the file does not know gets neither time nor tag.
    EXPECT_EQ(Logging::FormatRecord(static_cast<eng::LogLevel>(42), "raw", "T"), "raw\n");
}

// Only the start of a record has time and tag. Code that reads the file by lines must therefore
// expect lines without them.
TEST_F(LoggingTest, MultiLineMessageKeepsItsLineBreak) {
    StartLogging();
    const size_t headerSize = Header().size();
    eng::Log::Info("first line\nsecond line");
    std::vector<std::string> lines = Lines(ReadAll(LogFile()).substr(headerSize));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("][LOG] first line"), std::string::npos);
    EXPECT_EQ(lines[1], "second line");
}

TEST_F(LoggingTest, ExceptionEscapingAComponentIsWrittenAsAnExceptionRecord) {
    struct Throws : eng::Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    // The listener has to exist before the component throws. Frame catches the exception and logs
    // it, so the test carries on after the call.
    StartLogging();
    world.CreateObject("Faulty")->AddComponent<Throws>();
    world.Frame(0.02f);
    const std::string text = ReadAll(LogFile());
    EXPECT_NE(text.find("][EXCEPTION] "), std::string::npos) << text;
    EXPECT_NE(text.find("boom\n"), std::string::npos) << text;
}

TEST_F(LoggingTest, SecondLoggingWritesNoHeaderAndDestroysItself) {
    Logging* first = StartLogging("First");
    const int scene = world.BeginScene();
    eng::SceneObject* again = world.CreateObject("Second");
    again->AddComponent<Logging>();
    // Lets the test ask about the second object after the frame has destroyed it.
    eng::Ref<eng::SceneObject> againRef(again);
    world.Frame(0.02f);
    EXPECT_FALSE(againRef.alive());
    world.UnloadScene(scene);  // the first one survives scene loads
    EXPECT_EQ(Logging::InstanceOrNull(), first);

    eng::Log::Warning("once");
    const std::string text = ReadAll(LogFile());
    size_t headers = 0;
    // Moving on by one byte from the last match keeps the search from finding the same header
    // forever.
    for (size_t at = text.find("Логирование началось: "); at != std::string::npos;
         at = text.find("Логирование началось: ", at + 1))
        ++headers;
    EXPECT_EQ(headers, 1u);
    EXPECT_EQ(text.find("][WARNING] once\n"), text.rfind("][WARNING] once\n"));  // one listener only
}

TEST_F(LoggingTest, ListenerTakenOverLaterInTheProcessWritesNoSecondHeader) {
    eng::SceneObject* firstObject = world.CreateObject("First");
    firstObject->AddComponent<Logging>();
    // Takes effect without a frame, so the listener is gone before the next message.
    world.DestroyImmediate(firstObject);
    eng::Log::Info("not written: nobody listens");
    StartLogging("Later");
    eng::Log::Info("written");
    const std::string text = ReadAll(LogFile());
    // The first and the last match are at the same position, so the replacement continued the file
    // without a second header.
    EXPECT_EQ(text.find("Логирование началось: "), text.rfind("Логирование началось: "));
    EXPECT_EQ(text.find("nobody listens"), std::string::npos);
    EXPECT_NE(text.find("][LOG] written\n"), std::string::npos);
}

TEST_F(LoggingTest, WriteToLogFileAppendsUnchangedAndOnlyWithAListener) {
    // Without a listener the text is dropped and not kept for later; the file is not even created.
    Logging::WriteToLogFile("dropped\n");
    EXPECT_FALSE(fs::exists(LogFile()));
    StartLogging();
    Logging::WriteToLogFile("raw");
    Logging::WriteToLogFile(" text");
    const std::string text = ReadAll(LogFile());
    // "raw text" has 8 characters. The two writes join directly, with no time, tag or line break
    // added.
    EXPECT_EQ(text.substr(text.size() - 8), "raw text");
}

TEST_F(LoggingTest, FullFileMovesAsideAndANewOneStarts) {
    StartLogging();
    const std::string chunk(64 * 1024, 'x');
    // The division rounds down, so two extra chunks push the total more than one chunk past the
    // limit. With a limit of 1 MiB this would be 16 + 2 = 18 chunks.
    const int chunks = static_cast<int>(Logging::kRotateBytes / chunk.size()) + 2;
    for (int i = 0; i < chunks; ++i) Logging::WriteToLogFile(chunk);
    fs::path old = folders.data / "KVR.log.1";
    ASSERT_TRUE(fs::exists(old));
    // The moved file may not exceed the limit either, so the size is checked before a write and
    // not after it.
    EXPECT_LE(fs::file_size(old), Logging::kRotateBytes);
    EXPECT_LE(fs::file_size(LogFile()), Logging::kRotateBytes);
    // One cut, and nothing lost across it: the header and every chunk are in one of the two files.
    const std::string header = Header(old);
    EXPECT_EQ(ReadAll(old).substr(0, header.size()), header);
    EXPECT_EQ(fs::file_size(old) + fs::file_size(LogFile()), header.size() + chunks * chunk.size());
    // The new file holds nothing but chunk bytes: the header stays in the old file and is not
    // written again.
    EXPECT_EQ(ReadAll(LogFile()).find_first_not_of('x'), std::string::npos);
}

}  // namespace
