/*
 * Installs the PNG pictures of a zip archive in the livery folders in three passes. The first
 * judges entry names and claimed sizes without unpacking; the second unpacks each accepted entry,
 * checks its PNG header and writes it to a staging folder; the third creates the model folders and
 * moves the staged files into place. A problem with one entry's kind, name or picture only skips
 * that entry, while a broken limit, a read or write error or a cancel ends the run with an error.
 */
#include "game/liveries/LiveryUnpacker.h"

#include <stdlib.h>

#include <system_error>
#include <vector>

#include "engine/core/file_io.h"
#include "engine/core/log.h"
#include "engine/io/png_header.h"
#include "engine/io/result.h"
#include "engine/io/zip_archive.h"
#include "engine/render/texture.h"
#include "game/liveries/LiveryFolders.h"

namespace fs = std::filesystem;

namespace game {
namespace {

// Counted in bytes, not letters: a Cyrillic name at two bytes a letter in UTF-8 has room for 125
// letters before ".png".
constexpr std::size_t kMaxFileNameBytes = 255;

// Empty parts are kept, so "a//b" gives "a", "" and "b" and the caller can refuse them. The parts
// are views into name and must not outlive it.
std::vector<std::string_view> SplitPath(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = name.find('/', start);
        parts.push_back(
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

// The private folder entries are unpacked into before they are renamed into place; removed with
// everything in it whichever way unpacking ends.
class StagingFolder {
public:
    explicit StagingFolder(const fs::path& root) {
        // Placed inside the livery root, so that moving a file out of it is normally a plain
        // rename on one disk.
        std::string pattern = (root / ".unpacking-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        // mkdtemp writes the real name over the X's, so it needs a writable buffer ending in a
        // null character.
        buf.push_back('\0');
        if (::mkdtemp(buf.data())) path_ = buf.data();
    }
    ~StagingFolder() {
        // An empty path means mkdtemp failed, so there is no folder to remove.
        if (path_.empty()) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, and while the other one still uses it.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    bool ok() const { return !path_.empty(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string PictureTooLarge(const eng::io::PngSize& size) {
    return "изображение " + std::to_string(size.width) + " x " + std::to_string(size.height) +
           " пикселей, допускается не больше " + std::to_string(eng::Texture2D::kMaxSize) + " x " +
           std::to_string(eng::Texture2D::kMaxSize);
}

// Moves a staged livery over its destination; a rename where the folders share a disk, a copy
// written atomically where a player has put a model folder on another disk.
eng::io::Status Install(const fs::path& staged, const fs::path& destination) {
    std::error_code ec;
    fs::rename(staged, destination, ec);
    if (!ec) return eng::io::Status::Ok();
    // Only a move between disks is worth a copy; any other error, such as a missing permission, is
    // reported as it is. The staged original is left for StagingFolder to remove.
    if (ec != std::errc::cross_device_link) {
        return eng::io::Status::Fail("не удалось записать " + destination.string() + ": " + ec.message());
    }
    auto bytes = eng::io::ReadFileBytes(staged, ~std::size_t{0});
    if (!bytes) return eng::io::Status::Fail(bytes.error());
    return eng::io::WriteFileAtomically(destination, bytes.value());
}

}  // namespace

// The checks run from general to specific and the first that fails gives the logged reason. The
// target holds its own strings, so it doesn't depend on entryName afterwards.
eng::Result<LiveryEntryTarget> ParseLiveryEntryName(std::string_view name) {
    using R = eng::Result<LiveryEntryTarget>;
    if (name.empty()) return R::Fail("пустое имя");
    for (char c : name) {
        // Where char is signed, the bytes of a Cyrillic UTF-8 name are negative; without the cast
        // they would all pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return R::Fail("управляющие символы в имени");
    }
    if (name.find('\\') != std::string_view::npos) return R::Fail("обратная косая черта в имени");
    // The second test catches drive letters: "C:x.png" has ':' at index 1.
    if (name.front() == '/' || (name.size() >= 2 && name[1] == ':')) return R::Fail("абсолютный путь");
    if (name.back() == '/') return R::Fail("папка");
    const std::vector<std::string_view> parts = SplitPath(name);
    // Runs before the count of parts, so "../a.png" is reported as leaving the folder and not
    // merely as no livery.
    for (std::string_view part : parts) {
        if (part == "..") return R::Fail("выход из папки (\"..\")");
        if (part.empty() || part == ".") return R::Fail("пустая часть пути");
    }
    if (parts.size() != 3 || parts[0] != kLiveryRootName)
        return R::Fail("не перекраска (ожидается Repaints/<модель>/<имя>.png)");
    if (!IsLiveryModelFolder(parts[1]))
        return R::Fail("неизвестная модель \"" + std::string(parts[1]) + "\"");
    std::string_view file = parts[2];
    // A bare ".png" has four characters and no name, so at least five are needed, as in "a.png".
    if (file.size() <= 4 || file.substr(file.size() - 4) != ".png") return R::Fail("не файл .png");
    if (file.front() == '.') return R::Fail("скрытый файл");
    if (file.size() > kMaxFileNameBytes) return R::Fail("слишком длинное имя файла");
    return LiveryEntryTarget{std::string(parts[1]), std::string(file)};
}

LiveryUnpackResult UnpackLiveryArchive(const fs::path& archive, const fs::path& dataDir,
                                       const LiveryUnpackOptions& options) {
    const LiveryUnpackLimits& limits = options.limits;
    LiveryUnpackResult result;
    // Returns a copy of result, so entries skipped before the refusal are still listed for the
    // caller.
    auto refuse = [&](std::string why) {
        result.ok = false;
        result.error = std::move(why);
        eng::Log::Error("Ошибка при распаковке архива: " + result.error);
        return result;
    };
    auto skip = [&](const std::string& entry, const std::string& why) {
        result.skipped.push_back(entry);
        eng::Log::Warning("Пропущен элемент архива перекрасок \"" + entry + "\": " + why);
    };

    auto opened = eng::io::ZipReader::Open(archive);
    if (!opened) return refuse(opened.error());
    const eng::io::ZipReader& reader = opened.value();
    const auto& entries = reader.entries();
    if (entries.size() > limits.maxEntries) {
        return refuse("в архиве " + std::to_string(entries.size()) + " элементов, допускается не больше " +
                      std::to_string(limits.maxEntries));
    }

    // What the archive claims is checked in full before a byte is unpacked.
    struct Accepted {
        // Points into the reader's entry list, so opened has to stay alive until the last entry is
        // read.
        const eng::io::ZipEntry* entry;
        LiveryEntryTarget target;
    };
    std::vector<Accepted> accepted;
    std::uint64_t claimedTotal = 0;
    for (const eng::io::ZipEntry& e : entries) {
        // Here continue moves on to the next archive entry, while break only leaves the switch and
        // lets a regular file go on to the name check.
        switch (e.type) {
            case eng::io::ZipEntryType::Directory:
                skip(e.name, "папка");
                continue;
            case eng::io::ZipEntryType::Symlink:
                skip(e.name, "ссылка");
                continue;
            case eng::io::ZipEntryType::Other:
                skip(e.name, "не обычный файл");
                continue;
            case eng::io::ZipEntryType::File:
                break;
        }
        eng::Result<LiveryEntryTarget> target = ParseLiveryEntryName(e.name);
        if (!target) {
            skip(e.name, target.error());
            continue;
        }
        // Reached only by entries with a valid livery name, so a huge file that is skipped anyway
        // counts toward neither size limit.
        if (e.size > limits.maxEntryBytes) {
            return refuse("элемент " + e.name + " распаковывается в " + std::to_string(e.size) +
                          " байт, допускается не больше " + std::to_string(limits.maxEntryBytes));
        }
        claimedTotal += e.size;
        // Tested after each addition. With the default limits, sixteen entries of 64 MiB make
        // exactly 1024 MiB and pass; one more byte is refused.
        if (claimedTotal > limits.maxTotalBytes) {
            return refuse("архив распаковывается в больше чем " + std::to_string(limits.maxTotalBytes) +
                          " байт");
        }
        accepted.push_back({&e, std::move(target).value()});
    }
    if (accepted.empty()) return refuse("в архиве нет перекрасок");

    const fs::path root = LiveryRoot(dataDir);
    std::error_code ec;
    fs::create_directories(root, ec);
    // The result of create_directories is not looked at: what matters is that a folder is there
    // now, whether new or old.
    if (!fs::is_directory(root, ec)) return refuse("нет папки перекрасок " + root.string());
    // Lives until the function returns, so each return below also clears the staged files.
    StagingFolder staging(root);
    if (!staging.ok()) return refuse("не удалось создать временную папку в " + root.string());

    struct Staged {
        fs::path file;
        fs::path destination;
        std::string entryName;
    };
    std::vector<Staged> staged;
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        // Looked at once before each entry, so a cancel waits for the entry in hand; after this
        // loop it is no longer looked at.
        if (options.cancel && options.cancel->load()) return refuse("распаковка прервана");
        const eng::io::ZipEntry& e = *accepted[i].entry;
        // Reading stops as soon as an entry gives more than it claims.
        auto bytes = reader.Read(e, e.size);
        if (!bytes) return refuse(bytes.error());
        auto size = eng::io::ReadPngSize(bytes.value());
        if (!size) {
            skip(e.name, "не PNG-файл");
        } else if (size.value().width == 0 || size.value().height == 0 ||
                   size.value().width > static_cast<std::uint32_t>(eng::Texture2D::kMaxSize) ||
                   size.value().height > static_cast<std::uint32_t>(eng::Texture2D::kMaxSize)) {
            skip(e.name, PictureTooLarge(size.value()));
        } else {
            // Named by index and not by livery, so two entries for the same livery don't overwrite
            // each other here.
            fs::path file = staging.path() / (std::to_string(i) + ".png");
            if (auto written = eng::io::WriteFileAtomically(file, bytes.value()); !written) {
                return refuse(written.error());
            }
            staged.push_back(
                {file, root / accepted[i].target.modelFolder / accepted[i].target.fileName, e.name});
        }
        // Pictures skipped in this loop count as done too, so the last call reports equal numbers.
        if (options.progress) options.progress(i + 1, accepted.size());
    }
    if (staged.empty()) return refuse("в архиве нет перекрасок");

    // All folders are made before the first move, so a folder that can't be created stops the run
    // while the old liveries are still untouched. One level is enough because root exists, and
    // is_directory follows links, so a model folder linked to another disk is accepted.
    for (const Staged& s : staged) {
        const fs::path folder = s.destination.parent_path();
        fs::create_directory(folder, ec);
        if (!fs::is_directory(folder, ec)) return refuse("не удалось создать папку " + folder.string());
    }
    // Goes in archive order, which is what lets the later of two entries with the same name win;
    // both are then listed in installed.
    for (const Staged& s : staged) {
        if (auto moved = Install(s.file, s.destination); !moved) return refuse(moved.error());
        result.installed.push_back(s.entryName);
    }
    result.ok = true;
    return result;
}

}  // namespace game
