/*
 * Tests writing and reading zip archives on disk, plus reading an image size from the first bytes
 * of a PNG. ZipWriter collects entries and does its work in WriteTo; ZipReader::Open then lists
 * the entries, and Read unpacks one under a byte limit given by the caller. Archives that
 * ZipWriter would not produce, such as ones with links or altered bytes, are built with ZipBytes
 * or by patching a finished file. The zip tests share a fixture that gives each its own temporary
 * directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/io/png_header.h"
#include "engine/io/zip_archive.h"
#include "tests/engine_io/test_support.h"
#include "tests/support/zip_bytes.h"

using namespace eng::io;
using testsupport::FileNames;
using testsupport::ReadAll;
using testsupport::WriteAll;
using trolleysim_test::RawZipEntry;
using trolleysim_test::ZipBytes;
namespace fs = std::filesystem;

namespace {

// Offsets of the unpacked-size fields, to make an archive lie about an entry.
void PatchUnpackedSizes(std::string& archive, std::uint32_t size) {
    // Zip fields are little-endian: 1000, or 0x3E8, is stored as E8 03 00 00.
    auto put32 = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i) archive[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    };
    // An entry's size is recorded twice, at offset 22 of its local header and at offset 24 of its
    // central directory record. Both are changed so that they agree on the false size. The search
    // goes over raw bytes, so the packed data must not contain either signature.
    for (std::size_t at = archive.find("PK\x03\x04"); at != std::string::npos;
         at = archive.find("PK\x03\x04", at + 4))
        put32(at + 22);
    for (std::size_t at = archive.find("PK\x01\x02"); at != std::string::npos;
         at = archive.find("PK\x01\x02", at + 4))
        put32(at + 24);
}

class Zip : public ::testing::Test {
protected:
    // Must stay declared before archive, whose initialiser calls dir.path(); members are
    // initialised in order of declaration.
    testsupport::TempDir dir;
    fs::path archive = dir.path() / "pack.zip";
};

TEST_F(Zip, WrittenEntriesReadBackWithNamesSizesTypesAndBytes) {
    // The length is given because the content holds a zero byte, where a string built from the
    // bare literal would end.
    WriteAll(dir.path() / "on disk.png", std::string("\x89PNG file on disk\0\xff", 20));
    ZipWriter writer;
    writer.AddFile("Repaints/ZiU/on disk.png", dir.path() / "on disk.png");
    writer.AddBytes("Repaints/Ikarus/Жёлтый.png", std::string(100000, 'y'));
    writer.AddBytes("empty.txt", "");
    ASSERT_TRUE(writer.WriteTo(archive).ok());
    // Nothing but the source file and the archive may remain, so any temporary file used by
    // WriteTo has to be gone.
    EXPECT_EQ(FileNames(dir.path()), (std::vector<std::string>{"on disk.png", "pack.zip"}));

    auto reader = ZipReader::Open(archive);
    ASSERT_TRUE(reader.ok()) << reader.error();
    const auto& entries = reader.value().entries();
    ASSERT_EQ(entries.size(), 3u);
    const struct {
        std::string name;
        std::string bytes;
    } expected[] = {{"Repaints/ZiU/on disk.png", std::string("\x89PNG file on disk\0\xff", 20)},
                    {"Repaints/Ikarus/Жёлтый.png", std::string(100000, 'y')},
                    {"empty.txt", ""}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].type, ZipEntryType::File);
        EXPECT_EQ(entries[i].size, expected[i].bytes.size());
        auto bytes = reader.value().Read(entries[i], 1 << 20);
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        EXPECT_EQ(bytes.value(), expected[i].bytes);
    }
    // Deflated: a long run of one letter packs into far less than it unpacks to.
    EXPECT_LT(entries[1].compressedSize, 1000u);
}

// A second write starts afresh and does not append: only b.png is left. A writer without entries
// still has to produce an archive that opens and lists nothing.
TEST_F(Zip, WritingReplacesTheOldArchiveAndAnEmptyOneStillOpens) {
    ZipWriter first;
    first.AddBytes("a.png", "first");
    ASSERT_TRUE(first.WriteTo(archive).ok());
    ZipWriter second;
    second.AddBytes("b.png", "second");
    ASSERT_TRUE(second.WriteTo(archive).ok());
    auto reader = ZipReader::Open(archive);
    ASSERT_TRUE(reader.ok());
    ASSERT_EQ(reader.value().entries().size(), 1u);
    EXPECT_EQ(reader.value().entries()[0].name, "b.png");

    ASSERT_TRUE(ZipWriter().WriteTo(archive).ok());
    auto empty = ZipReader::Open(archive);
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_TRUE(empty.value().entries().empty());
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"pack.zip"});
}

TEST_F(Zip, AFailedWriteKeepsTheOldArchiveAndLeavesNoTemporaryFile) {
    WriteAll(archive, "old archive");
    // The missing source file is noticed by WriteTo, not reported by AddFile. The old content is
    // not a zip, which shows that it is kept byte for byte whatever it is.
    ZipWriter writer;
    writer.AddFile("missing.png", dir.path() / "no such file.png");
    EXPECT_FALSE(writer.WriteTo(archive).ok());
    EXPECT_EQ(ReadAll(archive), "old archive");
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"pack.zip"});
}

TEST_F(Zip, EntryTypesComeFromTheStoredModeAndTheName) {
    // The third field is a Unix mode in octal whose leading digits give the type: 0120000 is a
    // symbolic link, 040000 a directory and 010000 a named pipe. A link's bytes are its target
    // path.
    WriteAll(archive, ZipBytes({{"file.png", "x"},
                                {"link.png", "../../Settings.xml", 0120777},
                                {"folder/", "", 040755},
                                {"fifo", "", 010644}}));
    auto reader = ZipReader::Open(archive);
    ASSERT_TRUE(reader.ok()) << reader.error();
    const auto& e = reader.value().entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].type, ZipEntryType::File);
    EXPECT_EQ(e[1].type, ZipEntryType::Symlink);
    EXPECT_EQ(e[2].type, ZipEntryType::Directory);
    EXPECT_EQ(e[3].type, ZipEntryType::Other);
}

TEST_F(Zip, BrokenArchivesAreRefusedWithAReason) {
    ZipWriter writer;
    writer.AddBytes("Repaints/ZiU/a.png", std::string(5000, 'a'));
    ASSERT_TRUE(writer.WriteTo(archive).ok());
    // A zip is found through the records at its end, so both cuts below destroy what Open needs
    // even though the start of the file is intact.
    const std::string good = ReadAll(archive);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut in half", good.substr(0, good.size() / 2)},
        {"end record cut off", good.substr(0, good.size() - 10)},
        {"not an archive", "\x89PNG\r\n\x1a\n not a zip at all"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(archive, c.bytes);
        auto reader = ZipReader::Open(archive);
        EXPECT_FALSE(reader.ok());
        EXPECT_NE(reader.error(), "");
    }
    EXPECT_FALSE(ZipReader::Open(dir.path() / "missing.zip").ok());
    // A directory exists at this path but cannot be read as an archive, and must give an error
    // like a missing file does.
    EXPECT_FALSE(ZipReader::Open(dir.path()).ok());
}

TEST_F(Zip, ReadsAreCappedByWhatComesOutNotByWhatTheArchiveClaims) {
    ZipWriter writer;
    // 4 MiB of zeros packs into very little, so the file's size on disk says nothing about what
    // Read would have to hold in memory.
    writer.AddBytes("bomb.png", std::string(4 << 20, '\0'));
    ASSERT_TRUE(writer.WriteTo(archive).ok());
    {
        auto reader = ZipReader::Open(archive);
        ASSERT_TRUE(reader.ok());
        EXPECT_FALSE(reader.value().Read(reader.value().entries()[0], 1 << 20).ok());
        // A limit equal to the real size is enough; Read fails only when the output would go
        // beyond it.
        EXPECT_TRUE(reader.value().Read(reader.value().entries()[0], 4 << 20).ok());
    }
    // The same entry claiming to be 1000 bytes: reading with that claim as the cap stops early.
    std::string lying = ReadAll(archive);
    // The packed data is untouched and still unpacks to 4194304 bytes. A reader that trusted the
    // stated 1000 would run past the limit it was given.
    PatchUnpackedSizes(lying, 1000);
    WriteAll(archive, lying);
    auto reader = ZipReader::Open(archive);
    // Refusing it at the door is as good as refusing it while reading.
    const bool refused =
        !reader.ok() ||
        !reader.value().Read(reader.value().entries()[0], reader.value().entries()[0].size).ok();
    EXPECT_TRUE(refused);
}

TEST_F(Zip, ADamagedEntryFailsItsChecksum) {
    std::string bytes = ZipBytes({{"a.png", std::string(300, 'a')}});
    // The local header takes 30 bytes and the name a.png 5, so the data starts at 35 and this
    // changes byte 135. Its length stays the same, leaving the checksum to reveal the change.
    bytes[30 + 5 + 100] = 'b';  // inside the stored data of the only entry
    WriteAll(archive, bytes);
    auto reader = ZipReader::Open(archive);
    // Opening succeeds because the entry's data is checked only when it is read.
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_FALSE(reader.value().Read(reader.value().entries()[0], 1000).ok());
}

// The 24 bytes are the signature, the chunk length 13 with the type IHDR, then width and height,
// high byte first: 0x9C40 is 40000 and 0x0100 is 256. The remainder of the chunk is not needed.
TEST(PngHeader, SizeComesFromTheHeaderAndOtherBytesAreRefused) {
    std::string header = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8) +
                         std::string("\0\0\x9c\x40\0\0\x01\x00", 8);
    auto size = ReadPngSize(header);
    ASSERT_TRUE(size.ok()) << size.error();
    EXPECT_EQ(size.value().width, 40000u);
    EXPECT_EQ(size.value().height, 256u);
    // The 20-byte cut still has the width but lacks the height. The last case has a valid
    // signature and differs only in the chunk type at offset 12.
    for (std::string bad : {std::string(""), std::string("GIF89a........................"),
                            header.substr(0, 20), std::string(header).replace(12, 4, "IDAT")}) {
        EXPECT_FALSE(ReadPngSize(bad).ok()) << bad.size();
    }
}

}  // namespace
