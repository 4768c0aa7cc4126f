/*
 * Reads, replaces and moves whole files through system calls, returning failures of those
 * operations as Result messages. WriteFileAtomically creates a temporary file, writes, flushes and
 * closes it, renames it over the target and then flushes the folder; its guarantee rests on that
 * order. RemoveStaleTemporaryFiles recognises leftovers by the prefix the writer uses, so the
 * naming must change in both together. SetAsideNumbered shifts older copies up with moves that
 * refuse to overwrite. The only shared state is g_fault, which the writer consults before its
 * steps.
 */
#include "engine/core/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace eng::io {
namespace {

AtomicWriteFault g_fault = AtomicWriteFault::None;

std::string ErrnoText(int err) {
    return std::strerror(err);
}

std::string Describe(const char* what, const fs::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + ErrnoText(err);
}

std::string TemporaryPrefix(const fs::path& target) {
    return "." + target.filename().string() + ".tmp-";
}

// None matches no step, since the callers ask only about real ones.
bool Simulated(AtomicWriteFault step) {
    return g_fault == step;
}

// Closes a descriptor once, whichever way the function leaves.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the error close gives (a delayed write error shows up here on some
    // file systems).
    int CloseNow() {
        // The descriptor is given up even when close fails, because Linux has released the number
        // by then and a second close could hit a file opened since.
        int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// One write may take only part of the bytes, so the loop continues from where it stopped. An
// interrupted call is repeated. err is set only when the result is false, and empty input succeeds
// without a write.
bool WriteAll(int fd, std::string_view bytes, int& err) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void FlushFolder(const fs::path& folder) {
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    // A folder that cannot be flushed (some file systems refuse) still has the renamed file in it;
    // the write itself succeeded, so this is not reported as a failure.
    ::fsync(dfd);
    ::close(dfd);
}

// A rename that never replaces what is at to: a file system without the no-replace flag falls back
// to a check, which is enough for the one process that owns the data folder.
Result<void> MoveWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Result<void>::Ok();
    int err = errno;
    // EINVAL means the file system lacks the flag, ENOSYS that the kernel lacks the call; other
    // errors, EEXIST among them, are final.
    if (err == EINVAL || err == ENOSYS) {
        std::error_code ec;
        // symlink_status looks at the link itself, so even a dangling link counts as occupying the
        // name.
        if (fs::exists(fs::symlink_status(to, ec)))
            err = EEXIST;
        else if (::rename(from.c_str(), to.c_str()) == 0)
            return Result<void>::Ok();
        else
            err = errno;
    }
    return Result<void>::Fail("cannot move " + from.string() + " to " + to.string() + ": " + ErrnoText(err));
}

}  // namespace

void SetAtomicWriteFaultForTests(AtomicWriteFault fault) {
    g_fault = fault;
}

Result<std::string> ReadFileBytes(const fs::path& path, std::size_t maxBytes) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (ec) return Result<std::string>::Fail("cannot read " + path.string() + ": " + ec.message());
    if (!fs::is_regular_file(status)) {
        return Result<std::string>::Fail("cannot read " + path.string() + ": not a regular file");
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Result<std::string>::Fail(Describe("cannot open", path, errno));
    Fd file(fd);
    std::string out;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Result<std::string>::Fail(Describe("cannot read", path, errno));
        }
        if (n == 0) break;
        // The limit is checked while reading, so a file that grows after it was opened is caught
        // too. With maxBytes 100000, a first chunk of 65536 leaves room for 34464 more; one byte
        // beyond that fails.
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            return Result<std::string>::Fail("cannot read " + path.string() + ": larger than " +
                                             std::to_string(maxBytes) + " bytes");
        }
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return Result<std::string>::Ok(std::move(out));
}

Result<void> WriteFileAtomically(const fs::path& target, std::string_view bytes) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // Hidden, unique, and in the same folder: a rename across file systems would not be atomic.
    std::string pattern = (folder / (TemporaryPrefix(target) + "XXXXXX")).string();
    // mkstemp overwrites the six X characters in place and therefore needs a writable,
    // NUL-terminated copy.
    std::vector<char> tmpName(pattern.begin(), pattern.end());
    tmpName.push_back('\0');

    // Nothing exists yet to clean up, so this step returns directly, while later failures go
    // through fail.
    if (Simulated(AtomicWriteFault::CreateTemp)) {
        return Result<void>::Fail("cannot create a temporary file in " + folder.string() +
                                  ": simulated failure");
    }
    int fd = ::mkstemp(tmpName.data());
    if (fd < 0) return Result<void>::Fail(Describe("cannot create a temporary file in", folder, errno));
    Fd file(fd);
    const fs::path tmpPath(tmpName.data());
    // The message is built before this body runs, so closing and unlinking cannot disturb the
    // errno it reports. After CloseNow the descriptor is -1 and is not closed again.
    auto fail = [&](std::string message) {
        if (file.get() >= 0) file.CloseNow();
        ::unlink(tmpPath.c_str());
        return Result<void>::Fail(std::move(message));
    };

    // mkstemp makes the file private to the owner; keep the permissions the old file had, else the
    // usual ones for a data file.
    struct stat old {};
    // st_mode also carries the file type; the mask turns 0100600 into 0600.
    mode_t mode = (::stat(target.c_str(), &old) == 0) ? (old.st_mode & 07777) : 0644;
    ::fchmod(file.get(), mode);

    int err = 0;
    if (Simulated(AtomicWriteFault::WriteData)) return fail(Describe("cannot write", tmpPath, ENOSPC));
    if (!WriteAll(file.get(), bytes, err)) return fail(Describe("cannot write", tmpPath, err));
    if (Simulated(AtomicWriteFault::Sync)) return fail(Describe("cannot flush", tmpPath, EIO));
    // The data must reach the disk before the rename does, or a power cut could leave the target's
    // name on an incomplete file.
    if (::fsync(file.get()) != 0) return fail(Describe("cannot flush", tmpPath, errno));
    // Closed before the rename so that a late write error still leaves the old file in place.
    if (int closeErr = file.CloseNow(); closeErr != 0)
        return fail(Describe("cannot close", tmpPath, closeErr));
    if (Simulated(AtomicWriteFault::Rename)) return fail(Describe("cannot replace", target, EACCES));
    if (::rename(tmpPath.c_str(), target.c_str()) != 0)
        return fail(Describe("cannot replace", target, errno));
    FlushFolder(folder);
    return Result<void>::Ok();
}

void RemoveStaleTemporaryFiles(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string prefix = TemporaryPrefix(target);
    std::error_code ec;
    // Names are collected first and removed afterwards, because deleting entries during iteration
    // may or may not affect what the iterator returns.
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The 6 is the length of mkstemp's suffix. For "a.json" the prefix ".a.json.tmp-" has 12
        // characters, so only names of 18 characters match.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            stale.push_back(it->path());
    }
    for (const auto& p : stale) fs::remove(p, ec);
}

Result<void> MoveReplacing(const fs::path& from, const fs::path& to) {
    // rename works within one file system only; across two it fails and the source stays where it
    // was.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        int err = errno;
        return Result<void>::Fail("cannot move " + from.string() + " to " + to.string() + ": " +
                                  ErrnoText(err));
    }
    FlushFolder(to.parent_path().empty() ? fs::path(".") : to.parent_path());
    return Result<void>::Ok();
}

fs::path SetAsideName(const fs::path& file, int n) {
    fs::path p = file;
    p += ".bad";
    if (n > 0) p += "." + std::to_string(n);
    return p;
}

Result<fs::path> SetAsideNumbered(const fs::path& file, int keep) {
    // At least one copy is kept. With keep 1 the oldest name is "NAME.bad" itself, and the loop
    // below does not run.
    if (keep < 1) keep = 1;
    std::error_code ec;
    // Room first: the oldest copy goes, every other one moves one number up, newest last.
    const fs::path oldest = SetAsideName(file, keep - 1);
    if (fs::exists(fs::symlink_status(oldest, ec)) && !fs::remove(oldest, ec)) {
        return Result<fs::path>::Fail("cannot remove the oldest copy " + oldest.string() + ": " +
                                      (ec ? ec.message() : std::string("not removable")));
    }
    // Runs from high to low so that each target name is already free. With keep 3, ".bad.2" is
    // removed, ".bad.1" becomes ".bad.2", ".bad" becomes ".bad.1", and the file then takes ".bad".
    // The other way round, the first move would meet an existing ".bad.1" and fail.
    for (int n = keep - 2; n >= 0; --n) {
        const fs::path from = SetAsideName(file, n);
        if (!fs::exists(fs::symlink_status(from, ec))) continue;
        Result<void> moved = MoveWithoutReplacing(from, SetAsideName(file, n + 1));
        if (!moved) return Result<fs::path>::Fail(moved.error());
    }
    const fs::path newest = SetAsideName(file, 0);
    Result<void> moved = MoveWithoutReplacing(file, newest);
    if (!moved) return Result<fs::path>::Fail(moved.error());
    // All the names share one folder, so a single flush covers every move.
    FlushFolder(file.parent_path().empty() ? fs::path(".") : file.parent_path());
    return Result<fs::path>::Ok(newest);
}

}  // namespace eng::io
