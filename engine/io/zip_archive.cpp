#include "engine/io/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "engine/core/file_io.h"
#include "engine/io/result.h"

namespace fs = std::filesystem;

namespace eng::io {
namespace {

std::string ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

ZipEntryType TypeOf(::zip* archive, zip_uint64_t index, const std::string& name) {
    if (!name.empty() && name.back() == '/') return ZipEntryType::Directory;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) {
        return ZipEntryType::File;
    }
    if (opsys == ZIP_OPSYS_UNIX) {
        const mode_t mode = static_cast<mode_t>(attributes >> 16);
        if (mode == 0 || S_ISREG(mode)) return ZipEntryType::File;
        if (S_ISLNK(mode)) return ZipEntryType::Symlink;
        if (S_ISDIR(mode)) return ZipEntryType::Directory;
        return ZipEntryType::Other;
    }
    // MS-DOS attribute bit 0x10 marks a folder; other systems store nothing we can trust more.
    if (opsys == ZIP_OPSYS_DOS && (attributes & 0x10) != 0) return ZipEntryType::Directory;
    return ZipEntryType::File;
}

// Makes sure a finished temporary file is on the disk before it is renamed over the target.
bool SyncFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

ZipReader::ZipReader(ZipReader&& other) noexcept
    : zip_(std::exchange(other.zip_, nullptr)), entries_(std::move(other.entries_)) {}

ZipReader& ZipReader::operator=(ZipReader&& other) noexcept {
    if (this != &other) {
        if (zip_) zip_discard(zip_);
        zip_ = std::exchange(other.zip_, nullptr);
        entries_ = std::move(other.entries_);
    }
    return *this;
}

ZipReader::~ZipReader() {
    if (zip_) zip_discard(zip_);
}

Result<ZipReader> ZipReader::Open(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return Result<ZipReader>::Fail("cannot open archive " + path.string() + ": not a file");
    }
    int code = 0;
    ::zip* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        return Result<ZipReader>::Fail("cannot open archive " + path.string() + ": " + ZipErrorText(code));
    }
    ZipReader reader;
    reader.zip_ = archive;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) {
            return Result<ZipReader>::Fail("damaged archive " + path.string() + ": entry " +
                                           std::to_string(i) + ": " + zip_strerror(archive));
        }
        ZipEntry entry;
        entry.index = static_cast<std::uint64_t>(i);
        entry.name = st.name;
        entry.size = st.size;
        entry.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        entry.type = TypeOf(archive, entry.index, entry.name);
        reader.entries_.push_back(std::move(entry));
    }
    return Result<ZipReader>::Ok(std::move(reader));
}

Result<std::string> ZipReader::Read(const ZipEntry& entry, std::uint64_t maxBytes) const {
    if (!zip_) return Result<std::string>::Fail("no archive open");
    zip_file_t* file = zip_fopen_index(zip_, entry.index, 0);
    if (!file) {
        return Result<std::string>::Fail("cannot unpack " + entry.name + ": " + zip_strerror(zip_));
    }
    std::string out;
    std::string failure;
    char buffer[64 * 1024];
    for (;;) {
        zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            failure = "cannot unpack " + entry.name + ": " + zip_file_strerror(file);
            break;
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::uint64_t>(n) > maxBytes) {
            failure = "entry " + entry.name + " unpacks to more than " + std::to_string(maxBytes) + " bytes";
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    int closed = zip_fclose(file);
    if (!failure.empty()) return Result<std::string>::Fail(failure);
    if (closed != 0) {
        return Result<std::string>::Fail("cannot unpack " + entry.name + ": " + ZipErrorText(closed));
    }
    if (out.size() != entry.size) {
        return Result<std::string>::Fail("entry " + entry.name + " unpacks to " + std::to_string(out.size()) +
                                         " bytes, the archive says " + std::to_string(entry.size));
    }
    return Result<std::string>::Ok(std::move(out));
}

void ZipWriter::AddFile(std::string entryName, fs::path source) {
    entries_.push_back({std::move(entryName), std::move(source), {}});
}

void ZipWriter::AddBytes(std::string entryName, std::string bytes) {
    entries_.push_back({std::move(entryName), {}, std::move(bytes)});
}

Status ZipWriter::WriteTo(const fs::path& target) const {
    if (entries_.empty()) {
        // libzip deletes an archive left without entries; an empty archive is just its end record.
        return WriteFileAtomically(target, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    }
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string pattern = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return Status::Fail("cannot create " + pattern + ": " + std::strerror(errno));
    ::close(fd);
    const fs::path temporary = name.data();
    auto fail = [&](std::string why) {
        std::error_code ec;
        fs::remove(temporary, ec);
        return Status::Fail("cannot write archive " + target.string() + ": " + why);
    };

    int code = 0;
    ::zip* archive = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) return fail(ZipErrorText(code));
    for (const Pending& e : entries_) {
        zip_source_t* source = e.source.empty()
                                   ? zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0)
                                   : zip_source_file(archive, e.source.c_str(), 0, -1);
        if (!source) {
            std::string why = e.name + ": " + zip_strerror(archive);
            zip_discard(archive);
            return fail(why);
        }
        zip_int64_t index =
            zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            std::string why = e.name + ": " + zip_strerror(archive);
            zip_source_free(source);
            zip_discard(archive);
            return fail(why);
        }
        // Level 0 is the library's own balance of size and speed.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) != 0) {
        std::string why = zip_strerror(archive);
        zip_discard(archive);
        return fail(why);
    }
    if (!SyncFile(temporary)) return fail("cannot flush the archive to the disk");
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) return fail(ec.message());
    return Status::Ok();
}

}  // namespace eng::io
