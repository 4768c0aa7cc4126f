/*
 * Runs one HTTPS transfer with libcurl on a thread owned by the HttpDownload object. Start either
 * fails a refused address on the spot or launches Run, which creates the temporary file,
 * configures curl and blocks in curl_easy_perform. Meanwhile curl calls WriteBody and Progress on
 * that same thread; they publish counts through atomics and pick up the cancel flag. Run ends by
 * calling Finish, which publishes the outcome to the polling thread. An empty target makes the
 * transfer a probe that touches no file.
 */
#include "engine/io/http_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace eng::io {
namespace {

void InitCurlOnce() {
    // Concurrent first calls wait here until the one initialisation is complete, so no worker
    // creates its handle before that.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    HttpDownload* owner = nullptr;
    int fd = -1;
    std::uint64_t maxBytes = 0;
    std::uint64_t written = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    std::atomic<std::uint64_t>* received = nullptr;
    std::atomic<std::int64_t>* total = nullptr;
    const std::atomic<bool>* cancel = nullptr;
};

// curl takes a return value other than the size it offered as a write error and ends the transfer,
// so returning 0 is the way to abort; the two flags tell Run which cause it was.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Checked before writing, so the file never grows past maxBytes: with a limit of 100 and 90
    // bytes written, a chunk of 11 is refused whole.
    if (t->written + n > t->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    const char* p = data;
    size_t left = n;
    // write may take fewer bytes than asked, so the loop carries on from where it stopped.
    while (left > 0) {
        ssize_t w = ::write(t->fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            t->writeFailed = true;
            return 0;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    t->written += n;
    t->received->store(t->written);
    return n;
}

int Progress(void* user, curl_off_t dltotal, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // curl passes 0 while the size is unknown; skipping it keeps total() at -1.
    if (dltotal > 0) t->total->store(static_cast<std::int64_t>(dltotal));
    // A nonzero result makes curl_easy_perform return CURLE_ABORTED_BY_CALLBACK, which Run reports
    // as Cancelled.
    return t->cancel->load() ? 1 : 0;
}

}  // namespace

bool HttpDownload::IsHttps(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
}

std::string HttpDownload::HostOf(const std::string& url) {
    std::string host;
    if (CURLU* u = curl_url()) {
        char* part = nullptr;
        if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part)
            host = part;
        curl_free(part);
        curl_url_cleanup(u);
    }
    return host.empty() ? url : host;
}

std::unique_ptr<HttpDownload> HttpDownload::Start(HttpRequest request) {
    std::unique_ptr<HttpDownload> d(new HttpDownload(std::move(request)));
    if (!IsHttps(d->request_.url)) {
        d->Finish(State::Failed, "only https:// addresses are fetched, not " + d->request_.url, false);
        return d;
    }
    InitCurlOnce();
    // The raw pointer stays valid when the unique_ptr is moved, and the destructor joins the
    // thread before any member goes away.
    d->worker_ = std::thread([raw = d.get()] { raw->Run(); });
    return d;
}

HttpDownload::HttpDownload(HttpRequest request) : request_(std::move(request)) {}

HttpDownload::~HttpDownload() {
    // Set before the join, which would otherwise last until the transfer ended by itself.
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

std::string HttpDownload::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void HttpDownload::Finish(State state, std::string error, bool unreachable) {
    {
        std::lock_guard lock(mutex_);
        error_ = std::move(error);
    }
    unreachable_ = unreachable;
    // Stored last, so that a reader who sees finished() finds the error text and the unreachable
    // flag already in place.
    state_ = state;
}

void HttpDownload::Run() {
    const bool probeOnly = request_.target.empty();
    fs::path temporary;
    Transfer transfer;
    transfer.owner = this;
    transfer.maxBytes = request_.maxBytes;
    transfer.received = &received_;
    transfer.total = &total_;
    transfer.cancel = &cancel_;
    if (!probeOnly) {
        const fs::path folder =
            request_.target.parent_path().empty() ? fs::path(".") : request_.target.parent_path();
        // The temporary file sits in the target's own folder because a rename cannot cross file
        // systems. For "maps/a.zip" the pattern is "maps/.a.zip.part-XXXXXX"; mkstemp overwrites
        // the X's in place, hence the writable, null-terminated copy.
        std::string pattern =
            (folder / ("." + request_.target.filename().string() + ".part-XXXXXX")).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        transfer.fd = ::mkstemp(name.data());
        if (transfer.fd < 0) {
            Finish(State::Failed, "cannot create " + pattern + ": " + std::strerror(errno), false);
            return;
        }
        temporary = name.data();
    }

    CURL* curl = curl_easy_init();
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request_.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request_.connectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request_.stallSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request_.totalSeconds);
    // Keeps curl from using signals for its timeouts, which does not work reliably with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "trolleysim");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // curl calls the progress function only with this set to 0; otherwise Cancel would go
    // unnoticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (probeOnly) {
        // Without CURLOPT_FAILONERROR even a 404 reply ends as Done, since the server did answer.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        // Stops a body whose announced size is over the limit; WriteBody covers one whose size is
        // not announced.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request_.maxBytes));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    }
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);

    auto dropTemporary = [&] {
        if (transfer.fd >= 0) ::close(transfer.fd);
        transfer.fd = -1;
        if (!temporary.empty()) {
            std::error_code ec;
            fs::remove(temporary, ec);
        }
    };
    if (code != CURLE_OK) {
        dropTemporary();
        if (code == CURLE_ABORTED_BY_CALLBACK) {
            Finish(State::Cancelled, "cancelled", false);
            return;
        }
        std::string why;
        // A chunk refused by WriteBody reaches this point only as curl's general write error, so
        // the flags are consulted before curl's own text.
        if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            why = "the download is larger than " + std::to_string(request_.maxBytes) + " bytes";
        } else if (transfer.writeFailed) {
            why = "cannot write " + temporary.string();
        } else {
            why = curl_easy_strerror(code);
            if (errorText[0]) why += std::string(": ") + errorText;
        }
        const bool unreachable = code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
                                 code == CURLE_COULDNT_CONNECT;
        Finish(State::Failed, why, unreachable);
        return;
    }
    if (!probeOnly) {
        // The data is flushed before the rename, so that a crash cannot leave the target's name on
        // content that never reached the disk.
        const bool synced = ::fsync(transfer.fd) == 0;
        ::close(transfer.fd);
        // Keeps dropTemporary from closing the same descriptor twice if the rename fails.
        transfer.fd = -1;
        std::error_code ec;
        if (synced) fs::rename(temporary, request_.target, ec);
        if (!synced || ec) {
            dropTemporary();
            Finish(State::Failed, "cannot write " + request_.target.string(), false);
            return;
        }
        // With no announced size, the bytes written become the total, so received() and total()
        // agree at the end.
        if (total_.load() < 0) total_ = static_cast<std::int64_t>(transfer.written);
    }
    Finish(State::Done, {}, false);
}

}  // namespace eng::io
