/*
 * Checks how the entry names of a livery archive are judged, how livery folders are listed and how
 * an archive is unpacked into the data folder. The unpacking tests write a zip beside the data
 * folder, call UnpackLiveryArchive and then look at the disk from two sides: the livery folder
 * must match an exact list, and where a snapshot was taken before the call, everything else must
 * equal it. Two outcomes are kept apart. A single bad entry is skipped with a warning while the
 * good ones are installed, but an archive that breaks a limit, is damaged or holds no usable
 * livery is refused whole.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/zip_archive.h"
#include "game/liveries/LiveryFolders.h"
#include "game/liveries/LiveryUnpacker.h"
#include "tests/game_liveries/liveries_fixture.h"
#include "tests/support/log_lines.h"
#include "tests/support/zip_bytes.h"

using namespace game;
using liveries_test::PlayerFiles;
using liveries_test::PngBytes;
using liveries_test::PngClaiming;
using liveries_test::ReadAll;
using liveries_test::WriteAll;
using trolleysim_test::LogLines;
using trolleysim_test::RawZipEntry;
using trolleysim_test::ZipBytes;
namespace fs = std::filesystem;

namespace {

// A name is accepted only as Repaints, a known model and a .png file, compared with case: "ziu"
// and "repaints" are refused. The form is judged as written, not after resolving it, so
// "Repaints/ZiU/../ZiU/a.png" is refused although it would end in a permitted folder. Dots inside
// the file name are fine, as in "a.b.png", but a leading dot is not.
TEST(LiveryEntryName, OnlyPlainPngFilesOfKnownModelsAreLiveries) {
    const struct {
        std::string name;
        const char* model;  // nullptr: refused
        const char* file;
    } cases[] = {
        {"Repaints/ZiU/MyLivery.png", "ZiU", "MyLivery.png"},
        {"Repaints/ZiU-5/городской.png", "ZiU-5", "городской.png"},
        {"Repaints/32100/with space.png", "32100", "with space.png"},
        {"Repaints/BKM_321/a.b.png", "BKM_321", "a.b.png"},
        {"Repaints/ZiU/../../Settings.xml", nullptr, nullptr},
        {"Repaints/ZiU/../ZiU/a.png", nullptr, nullptr},
        {"../Repaints/ZiU/a.png", nullptr, nullptr},
        {"Repaints/../../outside/a.png", nullptr, nullptr},
        {"/etc/Repaints/ZiU/a.png", nullptr, nullptr},
        {"/Repaints/ZiU/a.png", nullptr, nullptr},
        {"C:/Repaints/ZiU/a.png", nullptr, nullptr},
        {"Repaints\\ZiU\\a.png", nullptr, nullptr},
        {"Repaints/ZiU/a\\..\\..\\b.png", nullptr, nullptr},
        {"Settings.xml", nullptr, nullptr},
        {"Saves/NSK/x.xml", nullptr, nullptr},
        {"Repaints/a.png", nullptr, nullptr},
        {"Repaints/Trabant/a.png", nullptr, nullptr},
        {"Repaints/ziu/a.png", nullptr, nullptr},
        {"repaints/ZiU/a.png", nullptr, nullptr},
        {"Repaints/ZiU/sub/a.png", nullptr, nullptr},
        {"Repaints/ZiU/a.txt", nullptr, nullptr},
        {"Repaints/ZiU/a.PNG.exe", nullptr, nullptr},
        {"Repaints/ZiU/.png", nullptr, nullptr},
        {"Repaints/ZiU/.hidden.png", nullptr, nullptr},
        {"Repaints//ZiU/a.png", nullptr, nullptr},
        {"Repaints/./ZiU/a.png", nullptr, nullptr},
        {"Repaints/ZiU/", nullptr, nullptr},
        {"Repaints/ZiU/a.png/", nullptr, nullptr},
        {"Repaints/ZiU/a\x01.png", nullptr, nullptr},
        {"Repaints/ZiU/" + std::string(300, 'x') + ".png", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const eng::Result<LiveryEntryTarget> target = ParseLiveryEntryName(c.name);
        EXPECT_EQ(target.ok(), c.model != nullptr) << target.error();
        // EXPECT_EQ does not stop the test, so the result is tested again before it is
        // dereferenced; a wrongly refused name then fails the check above instead of reading a
        // missing value.
        if (c.model && target) {
            EXPECT_EQ(target->modelFolder, c.model);
            EXPECT_EQ(target->fileName, c.file);
        } else if (!c.model) {
            EXPECT_NE(target.error(), "");
        }
    }
}

TEST(LiveryFolders, ThirteenModelsAndOnlyPngFilesAreListed) {
    EXPECT_EQ(LiveryModelFolders().size(), 13u);
    for (const char* m : {"ZiU-5", "ZiU", "UMZ", "Skoda-14Tr", "Megapolis", "MTB-82", "ELAZ", "O405-GTZ",
                          "Ikarus", "KTG-1", "BKM_321", "32100", "PAZ"})
        EXPECT_TRUE(IsLiveryModelFolder(m)) << m;
    // Starts like two real folders, ZiU and ZiU-5, so a comparison by prefix would wrongly let it
    // through.
    EXPECT_FALSE(IsLiveryModelFolder("ZiU-9"));

    PlayerFiles files;
    const fs::path folder = files.liveries() / "ZiU";
    // b is written before a, so the expected order comes from the listing and not from the order
    // of creation.
    WriteAll(folder / "b.png", "b");
    WriteAll(folder / "a.png", "a");
    WriteAll(folder / "notes.txt", "not a livery");
    // The ending is compared with case, so .PNG is left out of the list.
    WriteAll(folder / "c.PNG", "other ending");
    // A folder whose name ends in .png must not be listed: the entry has to be a file as well.
    fs::create_directories(folder / "sub.png");
    std::vector<std::string> names;
    for (const auto& f : ListLiveryFiles(folder)) names.push_back(LiveryName(f));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    // The PAZ folder was never created; a missing folder gives an empty list, not an error.
    EXPECT_TRUE(ListLiveryFiles(files.liveries() / "PAZ").empty());
}

// Gives each test its own player files, a log recorder and two valid pictures of equal size but
// different colour, so a file's bytes tell which entry it came from.
class Unpack : public ::testing::Test {
protected:
    // Each call overwrites the same pack.zip, so a test may build several archives one after the
    // other. It lies outside the data folder, where Outside() knows to ignore it.
    fs::path WriteArchive(const std::vector<RawZipEntry>& entries) {
        const fs::path p = files.outside() / "pack.zip";
        WriteAll(p, ZipBytes(entries));
        return p;
    }
    // Everything but the archive itself, which the caller put there.
    std::map<std::string, std::string> Outside() {
        auto s = files.OutsideLiveries();
        // Erasing a missing key does nothing, so a snapshot taken before the archive is written
        // can be compared with one taken after.
        s.erase("outside/pack.zip");
        return s;
    }
    // Folders are listed along with files, so an empty model folder or a leftover temporary file
    // shows up in the comparison.
    std::vector<std::string> LiveriesOnDisk() {
        std::vector<std::string> out;
        // The directory iterator throws on a missing folder, and a test that installed nothing may
        // have none.
        if (!fs::exists(files.liveries())) return out;
        for (const auto& e : fs::recursive_directory_iterator(files.liveries()))
            out.push_back(fs::relative(e.path(), files.liveries()).generic_string());
        // Directory iteration has no defined order, so the list is sorted to be comparable.
        std::sort(out.begin(), out.end());
        return out;
    }

    PlayerFiles files;
    LogLines log;
    const std::string red = PngBytes(8, 4, {220, 20, 20, 255});
    const std::string blue = PngBytes(8, 4, {20, 20, 220, 255});
};

TEST_F(Unpack, LiveriesOfAPackAreAddedAndReplaceFilesOfTheSameName) {
    WriteAll(files.liveries() / "ZiU" / "old.png", "old livery");
    WriteAll(files.liveries() / "ZiU" / "red.png", "to be replaced");
    const auto before = Outside();
    // The mode 040755 is octal and marks a Unix directory. Such entries carry no picture and must
    // not turn up among the installed names.
    auto result = UnpackLiveryArchive(WriteArchive({{"Repaints/", "", 040755},
                                                    {"Repaints/ZiU/", "", 040755},
                                                    {"Repaints/ZiU/red.png", red},
                                                    {"Repaints/Ikarus/blue.png", blue}}),
                                      files.data());
    ASSERT_TRUE(result.ok) << result.error;
    // The installed names keep the order of the archive, ZiU before Ikarus, whereas the disk
    // listing below is sorted.
    EXPECT_EQ(result.installed,
              (std::vector<std::string>{"Repaints/ZiU/red.png", "Repaints/Ikarus/blue.png"}));
    EXPECT_EQ(ReadAll(files.liveries() / "ZiU" / "red.png"), red);
    EXPECT_EQ(ReadAll(files.liveries() / "Ikarus" / "blue.png"), blue);
    EXPECT_EQ(ReadAll(files.liveries() / "ZiU" / "old.png"), "old livery");
    EXPECT_EQ(LiveriesOnDisk(),
              (std::vector<std::string>{"Ikarus", "Ikarus/blue.png", "ZiU", "ZiU/old.png", "ZiU/red.png"}));
    EXPECT_EQ(Outside(), before);
    EXPECT_EQ(log.AtLeast(eng::LogLevel::Error), std::vector<std::string>{});
}

// Each case pairs one bad entry with one good livery. The archive as a whole must succeed, with
// the bad name in skipped and the good one in installed, so one bad entry does not cost the player
// the rest of the pack.
TEST_F(Unpack, HostileEntriesAreSkippedWithALogLineAndTouchNothingOutside) {
    // The last column is a piece of the reason expected in the warning. In the link case the mode
    // 0120777 marks a Unix symbolic link, and the entry's content is the link's target. The huge
    // picture is a 2 x 2 image whose header claims 40000 x 40000, so it has to be refused on the
    // header alone.
    const struct {
        const char* what;
        RawZipEntry entry;
        const char* reasonPart;
    } cases[] = {
        {"zip-slip", {"Repaints/ZiU/../../Settings.xml", "owned"}, ".."},
        {"zip-slip out of the data folder", {"../outside/keep.txt", "owned"}, ".."},
        {"absolute name", {"/tmp/Repaints/ZiU/x.png", "owned"}, "абсолютный"},
        {"settings file", {"Settings.xml", "owned"}, "не перекраска"},
        {"a save", {"Saves/NSK/morning.xml", "owned"}, "не перекраска"},
        {"backslashes", {"Repaints\\ZiU\\x.png", "owned"}, "косая"},
        {"link", {"Repaints/ZiU/link.png", "../../Settings.xml", 0120777}, "ссылка"},
        {"unknown model", {"Repaints/Trabant/x.png", "owned"}, "Trabant"},
        {"not a png inside", {"Repaints/ZiU/fake.png", "plain text"}, "PNG"},
        {"huge picture header", {"Repaints/ZiU/huge.png", PngClaiming(40000, 40000)}, "40000 x 40000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Livery folder and log are emptied for each case, so the exact file list and the single
        // warning below belong to this entry.
        fs::remove_all(files.liveries());
        log.lines.clear();
        const auto before = Outside();
        // The bad entry comes first, so the good one is installed only if unpacking goes on after
        // a skip.
        auto result =
            UnpackLiveryArchive(WriteArchive({c.entry, {"Repaints/PAZ/good.png", red}}), files.data());
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.installed, std::vector<std::string>{"Repaints/PAZ/good.png"});
        EXPECT_EQ(result.skipped, std::vector<std::string>{c.entry.name});
        EXPECT_EQ(LiveriesOnDisk(), (std::vector<std::string>{"PAZ", "PAZ/good.png"}));
        EXPECT_EQ(Outside(), before);
        const auto warnings = log.AtLeast(eng::LogLevel::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.entry.name), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(c.reasonPart), std::string::npos) << warnings[0];
    }
}

// Every archive here must be refused with nothing installed, and the reason must be both returned
// and logged.
TEST_F(Unpack, RefusedArchivesAddNothingAndSayWhy) {
    // A real deflate bomb: 16 MB of zeros in a few kilobytes.
    const fs::path bomb = files.outside() / "bomb.zip";
    {
        eng::io::ZipWriter w;
        w.AddBytes("Repaints/ZiU/first.png", red);
        // 16 << 20 is 16777216 bytes, sixteen times the entry limit set below. The valid first.png
        // stands before it, so an unpacker that installed entries as it went would already have
        // written that one.
        w.AddBytes("Repaints/ZiU/bomb.png", std::string(16 << 20, '\0'));
        ASSERT_TRUE(w.WriteTo(bomb).ok());
    }
    const std::string good = ZipBytes({{"Repaints/ZiU/a.png", red}, {"Repaints/ZiU/b.png", blue}});
    std::vector<RawZipEntry> many;
    // All 20 entries are valid liveries, so only their number, twice the limit of 10, can be the
    // reason for refusal.
    for (int i = 0; i < 20; ++i) many.push_back({"Repaints/ZiU/" + std::to_string(i) + ".png", red});

    LiveryUnpackLimits small;
    // 1 << 20 is 1048576, the number the bomb's error message must contain. The total limit is
    // four times that.
    small.maxEntryBytes = 1 << 20;
    small.maxTotalBytes = 4 << 20;
    small.maxEntries = 10;
    const struct {
        const char* what;
        std::string bytes;  // empty: the bomb above
        const char* errorPart;
    } cases[] = {
        {"bomb", "", "1048576"},
        {"truncated", good.substr(0, good.size() - 30), ""},
        {"cut in the data", good.substr(0, 60), ""},
        {"not an archive", red, ""},
        {"too many entries", ZipBytes(many), "20"},
        {"nothing but hostile entries", ZipBytes({{"Settings.xml", "x"}, {"../a.png", red}}),
         "нет перекрасок"},
        {"only a huge picture", ZipBytes({{"Repaints/ZiU/huge.png", PngClaiming(40000, 40000)}}),
         "нет перекрасок"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.lines.clear();
        fs::remove_all(files.liveries());
        // The player's own file has the name of the bomb archive's first entry; its content shows
        // whether that entry was written before the refusal.
        WriteAll(files.liveries() / "ZiU" / "first.png", "players own");
        const fs::path archive = c.bytes.empty() ? bomb : files.outside() / "pack.zip";
        if (!c.bytes.empty()) WriteAll(archive, c.bytes);
        // Taken after the archive is in place, so bomb.zip, which Outside() does not filter out,
        // is in both snapshots.
        const auto before = Outside();
        LiveryUnpackOptions options;
        options.limits = small;
        auto result = UnpackLiveryArchive(archive, files.data(), options);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.installed.empty());
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
        EXPECT_EQ(LiveriesOnDisk(), (std::vector<std::string>{"ZiU", "ZiU/first.png"}));
        EXPECT_EQ(ReadAll(files.liveries() / "ZiU" / "first.png"), "players own");
        EXPECT_EQ(Outside(), before);
        // The logged line has to carry the very text the caller gets, and just once.
        EXPECT_EQ(log.Count(eng::LogLevel::Error, "Ошибка при распаковке архива: " + result.error), 1);
    }
}

// Sizes in the headers are only claims. The second entry says 2000 bytes and inflates to 8388608,
// so the lie comes out only when the bytes are counted during unpacking.
TEST_F(Unpack, AnEntryThatUnpacksToMoreThanItClaimsRefusesTheArchive) {
    eng::io::ZipWriter w;
    w.AddBytes("Repaints/ZiU/a.png", red);
    w.AddBytes("Repaints/ZiU/bomb.png", std::string(8 << 20, '\0'));
    const fs::path archive = files.outside() / "lying.zip";
    ASSERT_TRUE(w.WriteTo(archive).ok());
    std::string bytes = ReadAll(archive);
    // Make the second entry claim 2000 bytes in both its headers.
    auto patch = [&](const char* sig, std::size_t sizeAt) {
        std::size_t at = bytes.find(sig);
        at = bytes.find(sig, at + 4);
        ASSERT_NE(at, std::string::npos);
        for (int i = 0; i < 4; ++i) bytes[at + sizeAt + i] = static_cast<char>((2000u >> (8 * i)) & 0xFF);
    };
    // In the ZIP format the uncompressed size is at offset 22 of a local header and at offset 24
    // of a central directory record. Both are changed so that they agree and a comparison of the
    // two finds nothing.
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    WriteAll(archive, bytes);
    auto result = UnpackLiveryArchive(archive, files.data());
    EXPECT_FALSE(result.ok);
    // a.png is valid and comes before the bad entry, yet it must be absent too.
    EXPECT_FALSE(fs::exists(files.liveries() / "ZiU" / "a.png"));
    EXPECT_FALSE(fs::exists(files.liveries() / "ZiU" / "bomb.png"));
}

TEST_F(Unpack, ProgressCountsEveryLiveryAndCancellingInstallsNothing) {
    std::vector<RawZipEntry> entries;
    for (int i = 0; i < 5; ++i) entries.push_back({"Repaints/UMZ/" + std::to_string(i) + ".png", red});
    const fs::path archive = WriteArchive(entries);

    std::vector<std::pair<std::size_t, std::size_t>> steps;
    LiveryUnpackOptions options;
    // The callback gets the number done so far and the total. With five liveries the steps run
    // from (1, 5) to (5, 5), with no call for zero.
    options.progress = [&](std::size_t done, std::size_t total) { steps.emplace_back(done, total); };
    ASSERT_TRUE(UnpackLiveryArchive(archive, files.data(), options).ok);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps.front(), std::make_pair(std::size_t{1}, std::size_t{5}));
    EXPECT_EQ(steps.back(), std::make_pair(std::size_t{5}, std::size_t{5}));

    fs::remove_all(files.liveries());
    std::atomic<bool> cancel{false};
    // The options hold just a pointer, so the flag has to outlive the call.
    options.cancel = &cancel;
    // The flag is raised while the second of five is reported. The two liveries already handled
    // must not stay on disk either, nor may an empty UMZ folder.
    options.progress = [&](std::size_t done, std::size_t) {
        if (done == 2) cancel = true;
    };
    auto result = UnpackLiveryArchive(archive, files.data(), options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(LiveriesOnDisk(), std::vector<std::string>{});
}

}  // namespace
