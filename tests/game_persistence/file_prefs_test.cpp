/*
 * Checks the settings store from both ends: through the static FilePrefs calls, and by reading the
 * XML file on disk without the store. The store loads its file once, on first use, then answers
 * from memory and rewrites the whole file on a change. A test that plants a file must therefore do
 * so before the first call, or call NewProcess() to make the next call load again. The fixture
 * supplies the data folder and the log whose warnings and errors are counted. Damaged input,
 * refused keys and failed writes are covered besides the normal path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/file_io.h"
#include "engine/io/text_encoding.h"
#include "engine/io/xml.h"
#include "game/persistence/DataFolder.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/KeyValueStore.h"
#include "tests/game_persistence/store_fixture.h"

using game::FilePrefs;
using testsupport::ReadAll;
using testsupport::Utf16LeBytes;
using testsupport::WriteAll;
using Elements = std::vector<eng::io::XmlValueElement>;

namespace {

class FilePrefsTest : public testsupport::StoreTest {
protected:
    std::filesystem::path file() const { return data / "Settings.xml"; }
    // Where the newest set-aside copy lies; older copies carry a number after ".bad".
    std::filesystem::path bad() const { return data / "Settings.xml.bad"; }

    // What the file says, read without the store.
    Elements FileEntries() const {
        // The Utf8 argument does not force the encoding: the store's own files are UTF-16LE with a
        // byte-order mark and are read through this same call.
        auto text = eng::io::DecodeText(ReadAll(file()), eng::io::TextEncoding::Utf8);
        EXPECT_TRUE(text.ok()) << text.error();
        auto read = eng::io::ReadValueElements(text.value());
        EXPECT_TRUE(read.ok()) << read.error;
        // The root has no value attribute, so every element read is a key.
        return read.elements;
    }
    // Has to run before the first FilePrefs call of a test, because the store does not look at the
    // file again once it is loaded. The folder is created here since the store, which would
    // otherwise make it, has not been used yet.
    void WriteSettingsFile(std::u16string_view xml) {
        std::filesystem::create_directories(data);
        WriteAll(file(), Utf16LeBytes(xml));
    }
};

// Reads hand back the caller's default and do not store it, so HasKey stays false after
// GetInt("FOV", 60). The first Set is what creates the file.
TEST_F(FilePrefsTest, WithoutAFileReadsGiveDefaultsAndNothingIsCreated) {
    EXPECT_EQ(FilePrefs::GetInt("FOV", 0), 0);
    EXPECT_EQ(FilePrefs::GetInt("FOV", 60), 60);
    EXPECT_FALSE(FilePrefs::HasKey("FOV"));
    EXPECT_EQ(FilePrefs::GetString("language", "Russian"), "Russian");
    EXPECT_EQ(FilePrefs::GetFloat("TiltSens", 1.0f), 1.0f);
    FilePrefs::DeleteKey("FOV");                       // absent: nothing to write
    EXPECT_TRUE(std::filesystem::is_directory(data));  // the data folder is made on first use
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(FilePrefs::FilePath(), file());

    FilePrefs::SetInt("FOV", 60);
    EXPECT_TRUE(std::filesystem::exists(file()));
}

// Fixes the details a parser would not notice: line feeds without carriage returns, two-space
// indents, a space before "/>" and no line break after the closing root tag.
TEST_F(FilePrefsTest, FileIsByteForByteTheSpecifiedLayout) {
    FilePrefs::SetInt("FOV", 60);
    FilePrefs::SetString("language", "English.xml");
    const std::string expected = Utf16LeBytes(
        u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
        u"<Settings>\n"
        u"  <FOV value=\"60\" />\n"
        u"  <language value=\"English.xml\" />\n"
        u"</Settings>");
    const std::string actual = ReadAll(file());
    EXPECT_EQ(actual, expected);
    // The first bytes spelled out: byte-order mark, then "<?" in UTF-16LE.
    EXPECT_EQ(actual.substr(0, 6), std::string("\xFF\xFE<\0?\0", 6));
}

TEST_F(FilePrefsTest, EmptyStoreIsTheDeclarationAndAnEmptyRoot) {
    // DeleteAll writes a file even when the store was empty and no file existed, unlike DeleteKey
    // with an absent key.
    FilePrefs::DeleteAll();
    EXPECT_EQ(ReadAll(file()), Utf16LeBytes(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<Settings />"));
}

TEST_F(FilePrefsTest, ValuesSurviveARestart) {
    FilePrefs::SetInt("FOV", 60);
    // Cyrillic text followed by the characters that XML needs escaped in an attribute. The line
    // feed matters too: an XML parser turns a raw one inside an attribute into a space, so it
    // comes back only if written as a character reference.
    FilePrefs::SetString("language", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9 <&\"'>\n");
    FilePrefs::SetFloat("Volume_Doors", 0.25f);
    // Without this the reads below would be answered from memory and prove nothing about the file.
    NewProcess();
    EXPECT_EQ(FilePrefs::GetInt("FOV", 0), 60);
    EXPECT_EQ(FilePrefs::GetString("language"),
              "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9 <&\"'>\n");
    EXPECT_EQ(FilePrefs::GetFloat("Volume_Doors"), 0.25f);
    EXPECT_EQ(FileEntries(),
              (Elements{{"FOV", "60"},
                        {"language", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9 <&\"'>\n"},
                        {"Volume_Doors", "0.25"}}));
}

TEST_F(FilePrefsTest, KeysKeepTheirFirstPlaceAndNewKeysGoLast) {
    FilePrefs::SetInt("A", 1);
    FilePrefs::SetInt("B", 2);
    FilePrefs::SetInt("C", 3);
    // Setting an existing key replaces its value in place, so B stays second.
    FilePrefs::SetInt("B", 20);
    EXPECT_EQ(FileEntries(), (Elements{{"A", "1"}, {"B", "20"}, {"C", "3"}}));
    // After the restart the order comes from the file, so the next steps show that loading keeps
    // it as well.
    NewProcess();
    FilePrefs::SetInt("D", 4);
    FilePrefs::SetInt("A", 10);
    EXPECT_EQ(FileEntries(), (Elements{{"A", "10"}, {"B", "20"}, {"C", "3"}, {"D", "4"}}));
    FilePrefs::DeleteKey("B");
    FilePrefs::SetInt("B", 5);  // a removed key comes back at the end
    EXPECT_EQ(FileEntries(), (Elements{{"A", "10"}, {"C", "3"}, {"D", "4"}, {"B", "5"}}));
}

// A key is an element with a value attribute, at whatever depth and under whatever root. NoValue,
// Plain and Group lack the attribute and are no keys, but Nested inside Group is one.
TEST_F(FilePrefsTest, ReadsEveryValueElementOfAHandWrittenFile) {
    WriteSettingsFile(
        u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
        u"<Anything value=\"root\">\n"
        u"  <X value=\"\" />\n"
        u"  <NoValue other=\"1\" />\n"
        u"  <Plain />\n"
        u"  <Group><Nested value=\"n\" /></Group>\n"
        u"  <Dup value=\"1\" />\n"
        u"  <Frac value=\"12.5\" />\n"
        u"  <Ten value=\" 10 \" />\n"
        u"  <Dup value=\"2\" />\n"
        u"</Anything>");
    EXPECT_TRUE(FilePrefs::HasKey("X"));
    // An empty value is present, so the default is not used for the text. Read as a number it
    // cannot be parsed, and there the default does apply.
    EXPECT_EQ(FilePrefs::GetString("X", "default"), "");
    EXPECT_EQ(FilePrefs::GetInt("X", 5), 5);
    EXPECT_FALSE(FilePrefs::HasKey("NoValue"));
    EXPECT_FALSE(FilePrefs::HasKey("Plain"));
    EXPECT_FALSE(FilePrefs::HasKey("Group"));
    EXPECT_EQ(FilePrefs::GetString("Nested"), "n");
    EXPECT_EQ(FilePrefs::GetString("Anything"), "root");  // the root counts, whatever its name
    EXPECT_EQ(FilePrefs::GetInt("Dup", 0), 2);            // the later element wins
    EXPECT_EQ(FilePrefs::GetInt("Frac", 7), 7);
    EXPECT_EQ(FilePrefs::GetFloat("Frac", 7.0f), 12.5f);
    EXPECT_EQ(FilePrefs::GetInt("Ten", 0), 10);
    EXPECT_EQ(FilePrefs::GetFloat("Ten", 0.0f), 10.0f);
    // A foreign root, elements without a value and duplicates are not damage, so nothing is logged
    // or set aside.
    EXPECT_EQ(log.CountContaining(eng::LogLevel::Warning), 0);

    // The next write uses our root and keeps the order of first appearance.
    FilePrefs::SetInt("FOV", 60);
    // Rewriting flattens the tree: the old root and the nested element become plain entries. Dup
    // stands where it first appeared but holds the later value, and Ten keeps its spaces, since
    // trimming happens only when it is read as a number.
    EXPECT_EQ(FileEntries(), (Elements{{"Anything", "root"},
                                       {"X", ""},
                                       {"Nested", "n"},
                                       {"Dup", "2"},
                                       {"Frac", "12.5"},
                                       {"Ten", " 10 "},
                                       {"FOV", "60"}}));
    // The false argument leaves out the byte-order mark. The mark stands at the start of the file,
    // so a piece from the middle would not be found with it.
    EXPECT_NE(ReadAll(file()).find(Utf16LeBytes(u"<Settings>\n  <Anything value=\"root\" />", false)),
              std::string::npos);
}

TEST_F(FilePrefsTest, AcceptsAFileSavedAsUtf8ByAnEditor) {
    std::filesystem::create_directories(data);
    // No byte-order mark, no declared encoding and Windows line ends: the bytes are taken as
    // UTF-8.
    WriteAll(file(), "<?xml version=\"1.0\"?>\r\n<Settings>\r\n  <FOV value=\"75\" />\r\n</Settings>\r\n");
    EXPECT_EQ(FilePrefs::GetInt("FOV", 0), 75);
}

TEST_F(FilePrefsTest, NumbersUseOneFixedConvention) {
    FilePrefs::SetFloat("TiltSens", 1.0f);
    FilePrefs::SetFloat("Half", 0.5f);
    FilePrefs::SetFloat("Tiny", 1e-5f);
    // Floats are stored with seven significant digits. The float nearest to 0.3333333 lies one
    // step below that of 1/3, so this store does not promise exact floats after a restart, as the
    // save file does.
    FilePrefs::SetFloat("Third", 1.0f / 3.0f);
    FilePrefs::SetInt("Neg", -12);
    FilePrefs::SetFloat("Two", 2.0f);
    FilePrefs::SetFloat("TwoAndHalf", 2.5f);
    EXPECT_EQ(FilePrefs::GetString("TiltSens"), "1");
    EXPECT_EQ(FilePrefs::GetString("Half"), "0.5");
    EXPECT_EQ(FilePrefs::GetString("Tiny"), "1E-05");
    EXPECT_EQ(FilePrefs::GetString("Third"), "0.3333333");
    EXPECT_EQ(FilePrefs::GetString("Neg"), "-12");
    EXPECT_EQ(FilePrefs::GetFloat("Neg"), -12.0f);     // an int reads as a float
    EXPECT_EQ(FilePrefs::GetInt("Two", 9), 2);         // a whole float reads as an int
    EXPECT_EQ(FilePrefs::GetInt("TwoAndHalf", 9), 9);  // a fraction does not
    EXPECT_EQ(FilePrefs::GetFloat("Tiny"), 1e-5f);
    FilePrefs::SetString("Comma", "0,5");
    // The comma is dropped before parsing: "0,5" becomes "05", which is 5.
    EXPECT_EQ(FilePrefs::GetFloat("Comma", -1.0f), 5.0f);  // ',' groups digits, it is not a decimal point
    EXPECT_EQ(FilePrefs::GetString("Comma"), "0,5");       // and the text stays as it was
}

TEST_F(FilePrefsTest, DeleteKeyRewritesOnlyWhenSomethingWasRemoved) {
    FilePrefs::SetInt("FOV", 60);
    // The store never reads the file again, so a marker in it shows whether it was rewritten.
    WriteAll(file(), "marker");
    FilePrefs::DeleteKey("Absent");
    EXPECT_EQ(ReadAll(file()), "marker");
    // Unlike DeleteKey, the delete by substring writes the file even when no key matched, so the
    // marker is replaced by the store's one entry.
    FilePrefs::DeleteKeysBySubstring("nothing matches this");
    EXPECT_EQ(FileEntries(), (Elements{{"FOV", "60"}}));
    WriteAll(file(), "marker");
    FilePrefs::DeleteKey("FOV");
    EXPECT_EQ(FileEntries(), Elements{});
    EXPECT_FALSE(FilePrefs::HasKey("FOV"));
}

// "Volume_" removes Volume_Doors, Volume_Horn and MyVolume_X, where it stands in the middle.
// volume_lower stays because of its small letter.
TEST_F(FilePrefsTest, DeleteKeysBySubstringIsCaseSensitiveAndMatchesAnywhere) {
    for (const char* k :
         {"Volume_Doors", "FOV", "Volume_Horn", "volume_lower", "MyVolume_X", "RenderDistance"}) {
        FilePrefs::SetInt(k, 1);
    }
    FilePrefs::DeleteKeysBySubstring("Volume_");
    EXPECT_EQ(FileEntries(), (Elements{{"FOV", "1"}, {"volume_lower", "1"}, {"RenderDistance", "1"}}));
    EXPECT_FALSE(FilePrefs::HasKey("MyVolume_X"));
    FilePrefs::DeleteAll();
    EXPECT_FALSE(FilePrefs::HasKey("FOV"));
    // Shows that DeleteAll reached the file and did not just empty the memory.
    NewProcess();
    EXPECT_FALSE(FilePrefs::HasKey("FOV"));
}

TEST_F(FilePrefsTest, KeysThatCannotBeElementNamesAreRefusedAndTheStoreGoesOn) {
    FilePrefs::SetInt("FOV", 60);
    const std::string before = ReadAll(file());
    // Keys become element names, so XML's rules apply: no space, tab or "<", no digit or hyphen in
    // front, not empty. The colon is refused because it marks a namespace prefix.
    const char* badKeys[] = {"Volume_Trolley 1", "1st", "a:b", "", "-x", "tab\tkey", "a<b"};
    for (const char* key : badKeys) {
        log.Clear();
        FilePrefs::SetInt(key, 1);
        EXPECT_FALSE(FilePrefs::HasKey(key)) << key;
        EXPECT_EQ(log.CountContaining(eng::LogLevel::Error), 1) << key;
        // A refused key changes neither memory nor file. That differs from a failed write, after
        // which the value stays in memory.
        EXPECT_EQ(ReadAll(file()), before) << key;
    }
    log.Clear();
    // XML 1.0 has no way to hold the control character 1, not even as a reference, and 0xC3 alone
    // is a UTF-8 sequence without its second byte.
    FilePrefs::SetString("Text", "bad\x01value");
    FilePrefs::SetString("Text", "bad\xC3");
    EXPECT_FALSE(FilePrefs::HasKey("Text"));
    EXPECT_EQ(log.CountContaining(eng::LogLevel::Error), 2);
    EXPECT_EQ(ReadAll(file()), before);

    FilePrefs::SetInt("Volume_Trolley_1", 1);
    EXPECT_EQ(FileEntries(), (Elements{{"FOV", "60"}, {"Volume_Trolley_1", "1"}}));
}

TEST_F(FilePrefsTest, DamagedFileIsSetAsideAndWhatCameBeforeTheFaultIsWrittenBackAtOnce) {
    // A write cut short, as an older writer without a temporary file could leave it.
    const std::string damaged = Utf16LeBytes(
        u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<Settings>\n  <FOV value=\"60\" />\n"
        u"  <RenderDistance value=\"500\" />\n  <Sensiti");
    std::filesystem::create_directories(data);
    WriteAll(file(), damaged);

    // This first read does the whole recovery: it loads what precedes the fault, sets the damaged
    // file aside, logs one warning and writes the recovered entries to a new file.
    EXPECT_EQ(FilePrefs::GetInt("FOV", 0), 60);
    EXPECT_EQ(FilePrefs::GetInt("RenderDistance", 0), 500);
    EXPECT_FALSE(FilePrefs::HasKey("Sensiti"));
    EXPECT_EQ(log.CountContaining(eng::LogLevel::Warning), 1);
    EXPECT_EQ(ReadAll(bad()), damaged);
    // The recovered entries are in place before anything is changed, so a run that writes nothing
    // still leaves them for the next start.
    EXPECT_EQ(FileEntries(), (Elements{{"FOV", "60"}, {"RenderDistance", "500"}}));
    NewProcess();
    log.Clear();
    EXPECT_EQ(FilePrefs::GetInt("RenderDistance", 0), 500);
    // The rewritten file is sound, so the second start has nothing to warn about.
    EXPECT_EQ(log.CountContaining(eng::LogLevel::Warning), 0);

    FilePrefs::SetInt("Sensitivity", 10);
    EXPECT_EQ(FileEntries(), (Elements{{"FOV", "60"}, {"RenderDistance", "500"}, {"Sensitivity", "10"}}));
}

TEST_F(FilePrefsTest, EverySetAsideKeepsTheEarlierCopiesUpToTheLimit) {
    // More damaged files than copies are kept: the newest is ".bad", the ones before it are
    // numbered from 1, and only the oldest beyond the limit is gone.
    const int files = game::kSetAsideCopiesKept + 2;
    // The mismatched end tag comes after the value was read, so FOV is recovered and each file
    // still counts as damaged. The digit tells the copies apart; being a single character, it
    // needs i to stay below 10.
    auto damaged = [](int i) {
        return Utf16LeBytes(u"<Settings><FOV value=\"" + std::u16string(1, char16_t(u'0' + i)) +
                            u"\"></Settings>");
    };
    std::filesystem::create_directories(data);
    for (int i = 0; i < files; ++i) {
        WriteAll(file(), damaged(i));
        NewProcess();
        // The read triggers the load, and with it the setting aside; NewProcess() alone leaves the
        // file where it is.
        EXPECT_TRUE(FilePrefs::HasKey("FOV"));
    }
    for (int n = 0; n < game::kSetAsideCopiesKept; ++n) {
        SCOPED_TRACE(n);
        const auto copy = eng::io::SetAsideName(file(), n);
        EXPECT_EQ(copy.filename().string(),
                  n == 0 ? "Settings.xml.bad" : "Settings.xml.bad." + std::to_string(n));
        // Copies run from newest to oldest. With a limit of 3, five files are written: n = 0 holds
        // number 4, n = 2 holds number 2, and numbers 0 and 1 are gone.
        EXPECT_EQ(ReadAll(copy), damaged(files - 1 - n));
    }
    EXPECT_FALSE(std::filesystem::exists(eng::io::SetAsideName(file(), game::kSetAsideCopiesKept)));
}

// Here no entry can be recovered. The DTD case would contain FOV, yet the document is refused as a
// whole, so HasKey is false there too.
TEST_F(FilePrefsTest, FilesThatAreNotTextOrRefusedXmlStartEmptyAndAreKept) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"odd UTF-16 length", Utf16LeBytes(u"<Settings />") + "x"},
        {"empty file", ""},
        {"binary", std::string("\x00\x01\x02\xFF\xFE\x00", 6)},
        {"a DTD",
         Utf16LeBytes(u"<!DOCTYPE Settings [<!ENTITY a \"b\">]><Settings><FOV value=\"&a;\" /></Settings>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(data);
        WriteAll(file(), c.bytes);
        NewProcess();
        log.Clear();
        EXPECT_FALSE(FilePrefs::HasKey("FOV"));
        EXPECT_EQ(log.CountContaining(eng::LogLevel::Warning), 1);
        EXPECT_EQ(ReadAll(bad()), c.bytes);
        EXPECT_FALSE(std::filesystem::exists(file()));  // nothing was recovered: nothing written
        FilePrefs::SetInt("FOV", 60);
        EXPECT_EQ(FileEntries(), (Elements{{"FOV", "60"}}));
    }
}

// A prefixed name and a control character can be read but not written. Keeping them would make
// later writes of the whole file fail, so they are dropped on load, with one warning for both.
TEST_F(FilePrefsTest, EntriesThatCouldNotBeWrittenBackAreLeftOut) {
    WriteSettingsFile(
        u"<Settings><p:FOV value=\"1\" /><Ctl value=\"a&#1;b\" /><Ok value=\"2\" /></Settings>");
    EXPECT_EQ(FilePrefs::GetInt("Ok", 0), 2);
    EXPECT_FALSE(FilePrefs::HasKey("p:FOV"));
    EXPECT_FALSE(FilePrefs::HasKey("Ctl"));
    EXPECT_EQ(log.CountContaining(eng::LogLevel::Warning), 1);
    FilePrefs::SetInt("New", 3);  // and the file stays writable
    EXPECT_EQ(FileEntries(), (Elements{{"Ok", "2"}, {"New", "3"}}));
}

TEST_F(FilePrefsTest, AFailedWriteKeepsTheValueInMemoryAndTheOldFile) {
    FilePrefs::SetInt("FOV", 60);
    const std::string before = ReadAll(file());
    log.Clear();
    // The fault stays set until it is reset, so both writes below fail.
    eng::io::SetAtomicWriteFaultForTests(eng::io::AtomicWriteFault::WriteData);
    FilePrefs::SetInt("FOV", 70);
    FilePrefs::SetInt("RenderDistance", 800);
    EXPECT_EQ(log.CountContaining(eng::LogLevel::Error), 2);  // one per failed write
    EXPECT_EQ(FilePrefs::GetInt("FOV", 0), 70);
    EXPECT_EQ(FilePrefs::GetInt("RenderDistance", 0), 800);
    EXPECT_EQ(ReadAll(file()), before);
    // The failed writes leave no temporary file behind either.
    EXPECT_EQ(testsupport::FileNames(data), std::vector<std::string>{"Settings.xml"});

    eng::io::SetAtomicWriteFaultForTests(eng::io::AtomicWriteFault::None);
    // A write saves the whole store, so this one also brings the two values to disk whose own
    // writes failed.
    FilePrefs::SetInt("Sensitivity", 10);
    EXPECT_EQ(FileEntries(), (Elements{{"FOV", "70"}, {"RenderDistance", "800"}, {"Sensitivity", "10"}}));
}

TEST_F(FilePrefsTest, FirstUseClearsTheLeftoverOfAWriteThatACrashInterrupted) {
    FilePrefs::SetInt("FOV", 60);
    WriteAll(data / ".Settings.xml.tmp-Ab12Cd", "half written");
    NewProcess();
    EXPECT_EQ(FilePrefs::GetInt("FOV", 0), 60);
    EXPECT_EQ(testsupport::FileNames(data), std::vector<std::string>{"Settings.xml"});
}

// The clean-up works on file names alone, without loading a store. It covers both temporary name
// patterns, the hidden ".tmp-" files and the plain ".tmp" one, and leaves other files such as the
// log.
TEST_F(FilePrefsTest, StartUpClearsTheLeftoversOfEveryStoreWithoutUsingOne) {
    std::filesystem::create_directories(data);
    WriteAll(data / ".Settings.xml.tmp-Ab12Cd", "half written");
    WriteAll(data / ".Statistic.xml.tmp-Zz99Yy", "half written");
    WriteAll(data / "engine-prefs.json.tmp", "half written");
    WriteAll(data / "KVR.log", "kept");
    game::ClearInterruptedWrites();
    EXPECT_EQ(testsupport::FileNames(data), std::vector<std::string>{"KVR.log"});
}

TEST_F(FilePrefsTest, AnUnreadableFileThatCannotBeSetAsideIsNeverOverwritten) {
    // A folder named like the file cannot be read; the oldest set-aside slot is a folder with
    // content, which cannot be cleared to make room, so the file cannot be set aside either.
    std::filesystem::create_directories(file());
    // Kept copies are numbered from 0, so the limit minus one is the oldest slot, the one that
    // must be emptied before the others can move up.
    std::filesystem::create_directories(eng::io::SetAsideName(file(), game::kSetAsideCopiesKept - 1) /
                                        "inside");
    FilePrefs::SetInt("FOV", 60);
    EXPECT_EQ(FilePrefs::GetInt("FOV", 0), 60);
    EXPECT_TRUE(std::filesystem::is_directory(file()));
    EXPECT_GE(log.CountContaining(eng::LogLevel::Error), 1);
}

// The store settles on its path at first use. Changing the data folder takes effect at the next
// start, where the other folder holds no file and FOV is unknown.
TEST_F(FilePrefsTest, LaterDataFolderIsUsedAfterARestartOnly) {
    FilePrefs::SetInt("FOV", 60);
    testsupport::TempDir other;
    eng::Paths::SetDataDir(other.path());
    FilePrefs::SetInt("FOV", 61);  // same process: same file
    EXPECT_EQ(FileEntries(), (Elements{{"FOV", "61"}}));
    NewProcess();
    EXPECT_FALSE(FilePrefs::HasKey("FOV"));
    // The data folder is a process-wide setting, so it is put back before `other` goes out of
    // scope.
    eng::Paths::SetDataDir(data);
}

}  // namespace
