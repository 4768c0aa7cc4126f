#pragma once
// Fetching one HTTPS address on a worker thread, over libcurl, so the frame never waits for the
// network. The game polls state(), received() and total() each frame and shows them.
//
// Only "https://" addresses are fetched, redirects included; the server's certificate and name are
// checked. A body larger than maxBytes (as announced or as received), a connection that stalls for
// stallSeconds, and a transfer longer than totalSeconds fail. The body goes to a temporary file
// beside target that is renamed over target only when the whole body has arrived, so target is
// never a part of a download.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace eng::io {

struct HttpRequest {
    std::string url;
    std::filesystem::path target;  // empty: only ask whether the server answers (no body fetched)
    std::uint64_t maxBytes = 256ull << 20;
    long connectSeconds = 15;
    long stallSeconds = 20;   // aborted when fewer than 1 byte a second arrive for this long
    long totalSeconds = 900;  // a whole transfer never takes longer
    // Certificate authorities to trust instead of the system's (tests trust their own server only).
    std::filesystem::path caFile;
};

class HttpDownload {
public:
    enum class State { Running, Done, Failed, Cancelled };

    // Starts the transfer at once; a refused address (not HTTPS) fails before any connection.
    static std::unique_ptr<HttpDownload> Start(HttpRequest request);
    // Cancels and waits for the worker: a running download ends within a fraction of a second.
    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    State state() const { return state_.load(); }
    bool finished() const { return state() != State::Running; }
    std::uint64_t received() const { return received_.load(); }
    // The size the server announced; -1 until known or when it does not say.
    std::int64_t total() const { return total_.load(); }
    // Why it failed (English, from the transport); empty otherwise. Read after finished().
    std::string error() const;
    // True when the failure was reaching the server at all (no name, no route, refused, timed out
    // while connecting), as opposed to a failure during the transfer.
    bool unreachable() const { return unreachable_.load(); }

    // Asks the worker to stop; state() turns Cancelled soon after.
    void Cancel() { cancel_ = true; }

    // True for "https://" addresses (any letter case in the scheme).
    static bool IsHttps(std::string_view url);
    // The host an address names (no scheme, user, port or path), for telling a player which server
    // did not answer; the address itself when it names none.
    static std::string HostOf(const std::string& url);

private:
    explicit HttpDownload(HttpRequest request);
    void Run();
    void Finish(State state, std::string error, bool unreachable);

    HttpRequest request_;
    std::atomic<State> state_{State::Running};
    std::atomic<std::uint64_t> received_{0};
    std::atomic<std::int64_t> total_{-1};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> unreachable_{false};
    mutable std::mutex mutex_;
    std::string error_;
    std::thread worker_;
};

}  // namespace eng::io
