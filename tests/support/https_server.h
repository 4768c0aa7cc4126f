#pragma once
// A small web server on 127.0.0.1 for download tests: HTTPS with a certificate made when the server
// starts (written to a file the client can trust), or plain HTTP. It serves one body to every
// request, or misbehaves on purpose (stalls, closes early). It only listens on the loopback address,
// handles one connection at a time and stops by itself after `lifetimeSeconds` at the latest.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace trolleysim_test {

class TestWebServer {
public:
    enum class Mode {
        Serve,     // the whole body
        Stall,     // headers and a few bytes, then nothing
        Truncate,  // half the announced body, then the connection closes
        Trickle,   // the whole body, a piece every 20 ms, so that a client's progress can be watched
    };

    TestWebServer(bool tls, Mode mode, std::string body, const std::filesystem::path& certFolder,
                  int lifetimeSeconds = 30)
        : tls_(tls), mode_(mode), body_(std::move(body)) {
        // A client that gives up mid-transfer must not end the test program with SIGPIPE.
        ::signal(SIGPIPE, SIG_IGN);
        caFile_ = certFolder / "test-ca.pem";
        if (tls_ && !MakeCertificate()) return;
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(lifetimeSeconds);
        thread_ = std::thread([this] { Loop(); });
    }
    ~TestWebServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
        if (ctx_) SSL_CTX_free(ctx_);
    }
    TestWebServer(const TestWebServer&) = delete;
    TestWebServer& operator=(const TestWebServer&) = delete;

    bool ok() const { return port_ > 0; }
    std::string url(const std::string& path = "/Repaints.zip") const {
        return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    const std::filesystem::path& caFile() const { return caFile_; }
    int requests() const { return requests_.load(); }

private:
    bool MakeCertificate() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        if (!key || !cert) return false;
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair<int, const char*>{NID_subject_alt_name, "IP:127.0.0.1"},
                                  {NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(cert, key, EVP_sha256());
        FILE* f = std::fopen(caFile_.c_str(), "w");
        if (!f) return false;
        PEM_write_X509(f, cert);
        std::fclose(f);
        ctx_ = SSL_CTX_new(TLS_server_method());
        const bool ok = SSL_CTX_use_certificate(ctx_, cert) == 1 && SSL_CTX_use_PrivateKey(ctx_, key) == 1;
        X509_free(cert);
        EVP_PKEY_free(key);
        return ok;
    }

    bool Expired() const { return stop_ || std::chrono::steady_clock::now() > deadline_; }

    void Loop() {
        while (!Expired()) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            timeval tv{2, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            SSL* ssl = nullptr;
            if (tls_) {
                ssl = SSL_new(ctx_);
                SSL_set_fd(ssl, fd);
                if (SSL_accept(ssl) != 1) {
                    SSL_free(ssl);
                    ::close(fd);
                    continue;
                }
            }
            Serve(fd, ssl);
            if (ssl) {
                SSL_shutdown(ssl);
                SSL_free(ssl);
            }
            ::close(fd);
        }
    }

    // At most n bytes, so the count fits the int that SSL_read answers with.
    int Read(int fd, SSL* ssl, char* buf, int n) {
        return ssl ? SSL_read(ssl, buf, n) : static_cast<int>(::read(fd, buf, static_cast<std::size_t>(n)));
    }
    bool Write(int fd, SSL* ssl, const std::string& s) {
        std::size_t done = 0;
        while (done < s.size()) {
            int n = ssl ? SSL_write(ssl, s.data() + done, static_cast<int>(s.size() - done))
                        : static_cast<int>(::write(fd, s.data() + done, s.size() - done));
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    void Serve(int fd, SSL* ssl) {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            int n = Read(fd, ssl, buf, sizeof buf);
            if (n <= 0) return;
            request.append(buf, static_cast<std::size_t>(n));
        }
        ++requests_;
        const bool head = request.rfind("HEAD ", 0) == 0;
        const std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
                                    std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
        if (!Write(fd, ssl, headers) || head) return;
        if (mode_ == Mode::Truncate) {
            Write(fd, ssl, body_.substr(0, body_.size() / 2));
            return;
        }
        if (mode_ == Mode::Stall) {
            Write(fd, ssl, body_.substr(0, 16));
            while (!Expired()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        // In pieces, so that a client sees its progress move.
        const auto pause = std::chrono::milliseconds(mode_ == Mode::Trickle ? 20 : 2);
        for (std::size_t at = 0; at < body_.size() && !Expired(); at += 16384) {
            if (!Write(fd, ssl, body_.substr(at, 16384))) return;
            std::this_thread::sleep_for(pause);
        }
    }

    bool tls_;
    Mode mode_;
    std::string body_;
    std::filesystem::path caFile_;
    SSL_CTX* ctx_ = nullptr;
    int listen_ = -1;
    int port_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace trolleysim_test
