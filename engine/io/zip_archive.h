#pragma once
// Zip archives over libzip: reading the entries of an archive someone else made (never trusted:
// sizes, types and names are reported as the archive states them, reads are capped), and writing a
// new archive in one piece.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/result.h"

struct zip;

namespace eng::io {

enum class ZipEntryType { File, Directory, Symlink, Other };

struct ZipEntry {
    std::uint64_t index = 0;
    std::string name;  // as stored, "/" between folders; UTF-8
    ZipEntryType type = ZipEntryType::File;
    std::uint64_t size = 0;            // unpacked size the archive claims
    std::uint64_t compressedSize = 0;  // packed size the archive claims
};

class ZipReader {
public:
    ZipReader() = default;
    ZipReader(ZipReader&& other) noexcept;
    ZipReader& operator=(ZipReader&& other) noexcept;
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    ~ZipReader();

    // Opens an archive and reads its table of entries. Fails for a missing or unreadable file, a
    // file that is not a zip archive, and a damaged or truncated one (the consistency checks run).
    static Result<ZipReader> Open(const std::filesystem::path& path);

    // The entries in archive order.
    const std::vector<ZipEntry>& entries() const { return entries_; }

    // Unpacks one entry. Fails when it unpacks to more than maxBytes (whatever size it claims), when
    // it unpacks to another size than it claims, or when its data is damaged (checksum).
    Result<std::string> Read(const ZipEntry& entry, std::uint64_t maxBytes) const;

private:
    ::zip* zip_ = nullptr;
    std::vector<ZipEntry> entries_;
};

// Collects entries and writes them as one deflated archive. The target is replaced atomically: it
// holds the old archive or the complete new one, never a part.
class ZipWriter {
public:
    // An entry with the content of a file on disk (read when the archive is written).
    void AddFile(std::string entryName, std::filesystem::path source);
    // An entry with the given bytes.
    void AddBytes(std::string entryName, std::string bytes);
    std::size_t size() const { return entries_.size(); }

    // Writes every entry added so far into target (its folder must exist).
    Status WriteTo(const std::filesystem::path& target) const;

private:
    struct Pending {
        std::string name;
        std::filesystem::path source;  // empty for bytes
        std::string bytes;
    };
    std::vector<Pending> entries_;
};

}  // namespace eng::io
