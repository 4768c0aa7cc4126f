/*
 * Drives the statistics store through real files in the fixture's data directory and checks both
 * the values it returns and the bytes it leaves on disk. Two local helpers build and open the
 * encrypted file without the store's code, so a test can plant a file for the store to read or
 * open one it wrote. NewProcess() stands between writing and reading wherever a value has to come
 * from the file and not from memory. The cases cover the format, restarts, damaged files, unusable
 * keys and failed writes. Log counts matter as much as values, so many tests clear the log just
 * before the step they measure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/aes.h"
#include "engine/io/base64.h"
#include "engine/io/text_encoding.h"
#include "engine/io/xml.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/GameConfig.h"
#include "game/persistence/StatisticSystem.h"
#include "tests/game_persistence/store_fixture.h"

using game::StatisticSystem;
using testsupport::ReadAll;
using testsupport::Utf16LeBytes;
using testsupport::WriteAll;
using Elements = std::vector<eng::io::XmlValueElement>;

namespace {

// A rejected file logs the head, then a reason, then the tail. Tests that know the reason compare
// the whole text; the others check both ends and that something stands between them.
const std::string kWarningHead = "Ошибка проверки файла статистики: ";
const std::string kWarningTail = ". Файл будет удалён и создан заново.";
// Appears inside a longer error when the store handles its file, and alone when Encrypt is called
// directly.
const std::string kBadKey = "Некорректный ключ шифрования. Ключ должен быть длиной 16, 24 или 32 символа.";

// The file as the format describes it, built here from the primitives so that the store's own
// code is not its own oracle: plain text -> UTF-8 -> AES-CBC (zero IV) -> Base64 -> UTF-16LE + BOM.
std::string EncryptedFile(const std::string& plain, const std::string& key) {
    // A constant IV makes encryption repeatable: equal text and key give equal bytes, which is
    // what lets tests compare whole files. The IV is 16 bytes because that is the AES block size.
    std::string cipher = eng::io::AesCbcEncrypt(plain, key, std::string(16, '\0')).value();
    return eng::io::EncodeUtf16Le(eng::io::Base64Encode(cipher), true).value();
}

// Undoes the layers of EncryptedFile in reverse order, so expectations can be written as readable
// XML.
std::string PlainOf(const std::string& fileBytes, const std::string& key) {
    std::string base64 = eng::io::DecodeText(fileBytes, eng::io::TextEncoding::Utf16Le).value();
    std::string cipher = eng::io::Base64Decode(base64).value();
    return eng::io::AesCbcDecrypt(cipher, key, std::string(16, '\0')).value();
}

class StatisticSystemTest : public testsupport::StoreTest {
protected:
    // The path is spelled out here instead of being asked of the store;
    // StatisticsAndSettingsAreSeparateStores checks that FilePath() agrees with it.
    std::filesystem::path file() const { return data / "Statistic.xml"; }
    // Holds the most recent rejected file; an older one moves on to a numbered name.
    std::filesystem::path bad() const { return data / "Statistic.xml.bad"; }
};

// Peels the file one layer at a time: BOM, Base64 alphabet, then XML. The value carries no type,
// so an int and a float differ only in their text, 3 against 1.5.
TEST_F(StatisticSystemTest, FileIsTheEncryptedDocumentInUtf16) {
    StatisticSystem::SetInt("Passengers", 3);
    StatisticSystem::SetFloat("Probeg_ZiU-9", 1.5f);
    // There is no save call before this read: a Set must have reached the disk by the time it
    // returns.
    const std::string bytes = ReadAll(file());
    ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::string base64 = eng::io::DecodeText(bytes, eng::io::TextEncoding::Utf16Le).value();
    // The alphabet has no line breaks, so the Base64 must be one unbroken line, and a BOM left
    // over from decoding would fail here too.
    EXPECT_EQ(base64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(PlainOf(bytes, testsupport::kTestKey),
              "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
              "<Statistics>\n"
              "  <Passengers value=\"3\" />\n"
              "  <Probeg_ZiU-9 value=\"1.5\" />\n"
              "</Statistics>");
}

TEST_F(StatisticSystemTest, ARestartReadsTheSameMapInTheSameOrder) {
    StatisticSystem::SetFloat("Probeg_ZiU-9", 12.25f);
    StatisticSystem::SetInt("Passengers", 41);
    StatisticSystem::SetInt("Repainted", 2);
    StatisticSystem::SetInt("Hour", 1);
    StatisticSystem::SetInt("Minute", 59);
    // Overwriting a key must keep its place: Passengers stays second in the file below, with 42
    // instead of 41.
    StatisticSystem::SetInt("Passengers", 42);
    NewProcess();
    EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 42);
    // 12.25 is exact in binary, so the round trip through text can be compared for equality.
    EXPECT_EQ(StatisticSystem::GetFloat("Probeg_ZiU-9"), 12.25f);
    EXPECT_EQ(StatisticSystem::GetFloat("Probeg_Skoda-14Tr"), 0.0f);  // never driven
    EXPECT_EQ(StatisticSystem::GetInt("Second"), 0);
    // A change after the restart rewrites the document from the loaded map, so the text below also
    // proves that reading kept the order.
    StatisticSystem::SetInt("Repainted", 3);
    EXPECT_EQ(
        PlainOf(ReadAll(file()), testsupport::kTestKey),
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<Statistics>\n"
        "  <Probeg_ZiU-9 value=\"12.25\" />\n  <Passengers value=\"42\" />\n  <Repainted value=\"3\" />\n"
        "  <Hour value=\"1\" />\n  <Minute value=\"59\" />\n</Statistics>");
    EXPECT_EQ(log.CountContaining(eng::LogLevel::Warning) + log.CountContaining(eng::LogLevel::Error), 0);
}

TEST_F(StatisticSystemTest, TheSameStatisticsGiveTheSameFile) {
    StatisticSystem::SetInt("Passengers", 7);
    StatisticSystem::SetInt("Hour", 2);
    const std::string first = ReadAll(file());
    StatisticSystem::DeleteAll();
    // Shows that DeleteAll changed the file at once; otherwise the comparison below could pass on
    // a file nobody had touched.
    EXPECT_NE(ReadAll(file()), first);
    StatisticSystem::SetInt("Passengers", 7);
    StatisticSystem::SetInt("Hour", 2);
    EXPECT_EQ(ReadAll(file()), first);
    EXPECT_EQ(first, EncryptedFile("<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<Statistics>\n"
                                   "  <Passengers value=\"7\" />\n  <Hour value=\"2\" />\n</Statistics>",
                                   testsupport::kTestKey));
}

TEST_F(StatisticSystemTest, AFileThatFailsTheCheckIsSetAsideAndCountsStartAtZero) {
    const std::string plainDoc =
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<Statistics>\n"
        "  <Passengers value=\"500\" />\n</Statistics>";
    std::string damagedFinalBlock = EncryptedFile(plainDoc, testsupport::kTestKey);
    {
        // Flip one bit of the last cipher block, in the Base64 text, and write it back.
        std::string base64 = eng::io::DecodeText(damagedFinalBlock, eng::io::TextEncoding::Utf16Le).value();
        std::string cipher = eng::io::Base64Decode(base64).value();
        // In CBC a changed last block garbles only its own plaintext. The document is 95 bytes, so
        // that block starts at byte 80, while the 500 sits at bytes 74 to 76 and still decrypts
        // correctly. The count must be zero all the same: a file failing here is refused whole,
        // not salvaged.
        cipher[cipher.size() - 1] ^= 0x40;
        damagedFinalBlock = eng::io::EncodeUtf16Le(eng::io::Base64Encode(cipher)).value();
    }
    // Each case breaks a different layer. Readable XML is refused because it is not encrypted, a
    // single trailing line break spoils the Base64, and three bytes after the BOM cannot form
    // 16-bit units. The empty text decrypts properly and fails only for being empty, so its
    // message can be given exactly.
    struct Case {
        const char* what;
        std::string bytes;
        std::string exactMessage;  // empty: any reason
    } cases[] = {
        {"plain XML written by hand", Utf16LeBytes(u"<Statistics><Passengers value=\"500\" /></Statistics>"),
         ""},
        {"encrypted empty text", EncryptedFile("", testsupport::kTestKey),
         kWarningHead + "Файл пуст или повреждён после дешифровки." + kWarningTail},
        {"written with another key", EncryptedFile(plainDoc, "AnotherKey0123456789+/ab"), ""},
        {"damaged final block", damagedFinalBlock, ""},
        {"Base64 with a line break",
         EncryptedFile(plainDoc, testsupport::kTestKey) + Utf16LeBytes(u"\n", false), ""},
        {"not UTF-16",
         "\xFF\xFE"
         "abc",
         ""},
        {"empty file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing has been saved before the first case, so the directory may not exist yet.
        std::filesystem::create_directories(data);
        WriteAll(file(), c.bytes);
        // Must follow the write: without it the store would answer from the previous case's counts
        // in memory.
        NewProcess();
        log.Clear();

        // This first read is what loads and checks the file, so the warning has to be looked for
        // after it.
        EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 0);
        std::vector<std::string> warnings = log.Messages(eng::LogLevel::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        if (!c.exactMessage.empty()) {
            EXPECT_EQ(warnings[0], c.exactMessage);
        } else {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(warnings[0].rfind(kWarningHead, 0), 0u) << warnings[0];
            EXPECT_GT(warnings[0].size(), kWarningHead.size() + kWarningTail.size());
            EXPECT_EQ(warnings[0].substr(warnings[0].size() - kWarningTail.size()), kWarningTail)
                << warnings[0];
        }
        EXPECT_EQ(ReadAll(bad()), c.bytes);  // kept aside, not deleted
        // Rejection leaves no replacement behind; a file appears again only with the next change.
        EXPECT_FALSE(std::filesystem::exists(file()));

        // Play goes on: the next change writes a good file holding only what was set since.
        StatisticSystem::SetInt("Passengers", StatisticSystem::GetInt("Passengers") + 1);
        NewProcess();
        EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 1);
        // The log was not cleared since the rejection, so one warning is the old one, and the new
        // file loaded without adding another.
        EXPECT_EQ(log.CountContaining(eng::LogLevel::Warning), 1);
    }
}

// Here decryption succeeds and the XML breaks off inside Hour. Elements completed before the break
// are kept, unlike the cases above, where everything is dropped.
TEST_F(StatisticSystemTest, ADecryptedDocumentThatIsNotWellFormedKeepsWhatCameFirst) {
    std::filesystem::create_directories(data);
    WriteAll(file(),
             EncryptedFile("<Statistics>\n  <Passengers value=\"9\" />\n  <Hour va", testsupport::kTestKey));
    EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 9);
    // GetInt would give 0 for a missing key as well, so only HasKey shows that the half-read
    // element was not stored.
    EXPECT_FALSE(StatisticSystem::HasKey("Hour"));
    EXPECT_EQ(log.CountContaining(eng::LogLevel::Warning), 1);
    EXPECT_TRUE(std::filesystem::exists(bad()));
}

TEST_F(StatisticSystemTest, WithAnUnusableKeyTheFileIsNeitherReadNorWrittenAndOutlivesTheRun) {
    StatisticSystem::SetInt("Passengers", 500);  // a player's file, written with the key
    const std::string original = ReadAll(file());
    const std::string goodConfig = "{\"statisticsKey\": \"" + testsupport::kTestKey + "\"}";
    // Five ways to have no usable key: wrong length, right length with spaces in it, a number
    // instead of a string, no such entry, and a file that does not parse.
    const char* configs[] = {
        "{\"statisticsKey\": \"short\"}",
        "{\"statisticsKey\": \"Test Key 0123456789+/abc\"}",  // 24 characters, but not all from Base64
        "{\"statisticsKey\": 24}",
        "{\"other\": 1}",
        "not json",
    };
    for (const char* config : configs) {
        SCOPED_TRACE(config);
        WriteConfig(config);
        NewProcess();
        log.Clear();
        EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 0);  // cannot be read without the key
        StatisticSystem::SetInt("Passengers", 5);
        StatisticSystem::SetInt("Hour", 1);
        EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 5);  // counted in memory
        std::vector<std::string> errors = log.Messages(eng::LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);  // said once, not at every change
        EXPECT_NE(errors[0].find(kBadKey), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("Statistic.xml"), std::string::npos) << errors[0];
        // Neither replaced nor set aside.
        EXPECT_EQ(ReadAll(file()), original);
        // The full listing also rules out a set-aside copy or a leftover temporary file.
        EXPECT_EQ(testsupport::FileNames(data), std::vector<std::string>{"Statistic.xml"});

        // The next run with the key finds the player's counts as they were.
        WriteConfig(goodConfig);
        NewProcess();
        log.Clear();
        EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 500);
        EXPECT_EQ(log.CountContaining(eng::LogLevel::Warning) + log.CountContaining(eng::LogLevel::Error), 0);
    }

    // Without a file and without a key, nothing is created.
    std::filesystem::remove_all(data);
    WriteConfig(configs[0]);
    NewProcess();
    StatisticSystem::SetInt("Passengers", 5);
    EXPECT_FALSE(std::filesystem::exists(file()));

    std::filesystem::remove(content / "game.json");
    NewProcess();
    log.Clear();
    // Without a key Encrypt still returns a value, the text unchanged, so a caller cannot take
    // success to mean that the text was encrypted.
    EXPECT_EQ(StatisticSystem::Encrypt("text").value(), "text");
    EXPECT_EQ(log.Messages(eng::LogLevel::Error), std::vector<std::string>{kBadKey});
}

// Reading alone, with no Set, must set the damaged file aside and write the salvaged counts back.
// The newest copy takes the .bad name and the earlier one shifts to .bad.1, so neither is
// overwritten.
TEST_F(StatisticSystemTest, ADamagedDocumentIsWrittenBackAndEarlierSetAsidesAreKept) {
    std::filesystem::create_directories(data);
    WriteAll(bad(), "an earlier set-aside copy");
    const std::string damaged =
        EncryptedFile("<Statistics>\n  <Passengers value=\"9\" />\n  <Hour va", testsupport::kTestKey);
    WriteAll(file(), damaged);
    EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 9);
    EXPECT_EQ(ReadAll(bad()), damaged);
    EXPECT_EQ(ReadAll(data / "Statistic.xml.bad.1"), "an earlier set-aside copy");
    // Written back, encrypted, before any change.
    EXPECT_EQ(PlainOf(ReadAll(file()), testsupport::kTestKey),
              "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<Statistics>\n"
              "  <Passengers value=\"9\" />\n</Statistics>");
}

TEST_F(StatisticSystemTest, KeyCheckAcceptsOnlyAesLengthsOfBase64Characters) {
    EXPECT_TRUE(StatisticSystem::IsUsableKey("0123456789abcdef"));
    EXPECT_TRUE(StatisticSystem::IsUsableKey(testsupport::kTestKey));
    EXPECT_TRUE(StatisticSystem::IsUsableKey(std::string(32, '/')));
    EXPECT_FALSE(StatisticSystem::IsUsableKey(""));
    EXPECT_FALSE(StatisticSystem::IsUsableKey(std::string(23, 'a')));
    EXPECT_FALSE(StatisticSystem::IsUsableKey(std::string(25, 'a')));
    // The length is a valid 16, so it is the hyphen, absent from the standard Base64 alphabet,
    // that must cause the refusal.
    EXPECT_FALSE(StatisticSystem::IsUsableKey(std::string(15, 'a') + "-"));
    // 24 bytes, but 12 characters: the key is its bytes, and 24 characters are meant.
    EXPECT_FALSE(
        StatisticSystem::IsUsableKey("\xD0\xB0\xD0\xB0\xD0\xB0\xD0\xB0\xD0\xB0\xD0\xB0"
                                     "\xD0\xB0\xD0\xB0\xD0\xB0\xD0\xB0\xD0\xB0\xD0\xB0"));
}

TEST_F(StatisticSystemTest, TheShippedConfigurationHasAUsableKey) {
    eng::Paths::SetContentDir(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content");
    // The content directory has to change first, so that this reload picks up the shipped
    // configuration and not the fixture's.
    game::GameConfig::ReloadForTests();
    EXPECT_EQ(game::GameConfig::StatisticsKey().size(), 24u);
    EXPECT_TRUE(StatisticSystem::IsUsableKey(game::GameConfig::StatisticsKey()));
    StatisticSystem::SetInt("Passengers", 1);
    NewProcess();
    EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 1);
    EXPECT_EQ(log.CountContaining(eng::LogLevel::Error) + log.CountContaining(eng::LogLevel::Warning), 0);
}

TEST_F(StatisticSystemTest, StatisticsAndSettingsAreSeparateStores) {
    StatisticSystem::SetInt("Passengers", 3);
    game::FilePrefs::SetInt("FOV", 60);
    EXPECT_FALSE(game::FilePrefs::HasKey("Passengers"));
    EXPECT_FALSE(StatisticSystem::HasKey("FOV"));
    StatisticSystem::DeleteKeysBySubstring("Pass");
    EXPECT_FALSE(StatisticSystem::HasKey("Passengers"));
    EXPECT_EQ(game::FilePrefs::GetInt("FOV"), 60);
    EXPECT_EQ(StatisticSystem::FilePath(), file());
}

TEST_F(StatisticSystemTest, AFailedWriteKeepsTheCountsAndTheOldFile) {
    StatisticSystem::SetInt("Passengers", 1);
    const std::string before = ReadAll(file());
    // Makes the write fail at the step that would put the new content in place of the old file.
    eng::io::SetAtomicWriteFaultForTests(eng::io::AtomicWriteFault::Rename);
    log.Clear();
    StatisticSystem::SetInt("Passengers", 2);
    EXPECT_EQ(log.CountContaining(eng::LogLevel::Error), 1);
    EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 2);
    EXPECT_EQ(ReadAll(file()), before);
    // The fault is a global setting and would otherwise go on failing later writes.
    eng::io::SetAtomicWriteFaultForTests(eng::io::AtomicWriteFault::None);
    NewProcess();
    // Memory held 2 but the disk still had 1, so the restart falls back to 1: the failed write is
    // not made up for at shutdown.
    EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 1);
}

}  // namespace
