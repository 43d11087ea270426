#pragma once
// A stand-in for the publisher's update feed: a small HTTPS server on
// 127.0.0.1 with a certificate of its own (made for the test), answering
// every request with the reply it is given, and remembering what it was
// asked. It can also say nothing at all, like a server that hangs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ploverly::testkit {

inline constexpr const char* FEED_NAMES = "DNS:localhost,IP:127.0.0.1";

/// Writes a self-signed certificate for `names` (alternative names in
/// OpenSSL's notation) with its key to `dir` ("feed-cert.pem", "feed-key.pem").
inline void make_feed_certificate(const std::filesystem::path& dir, const char* names = FEED_NAMES) {
  std::filesystem::create_directories(dir);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (!key || !cert) throw std::runtime_error("cannot make a test key");
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test feed"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, names);
  X509_add_ext(cert, san, -1);
  X509_EXTENSION_free(san);
  X509_sign(cert, key, EVP_sha256());
  FILE* c = std::fopen((dir / "feed-cert.pem").c_str(), "w");
  FILE* k = std::fopen((dir / "feed-key.pem").c_str(), "w");
  if (!c || !k) throw std::runtime_error("cannot write the test certificate");
  PEM_write_X509(c, cert);
  PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(c);
  std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
}

class FeedServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    /// Accept the connection and then never answer.
    bool silent = false;
  };

  /// Listens on 127.0.0.1 with a certificate made in `dir` for `names`.
  explicit FeedServer(const std::filesystem::path& dir, const char* names = FEED_NAMES)
      : cert_(dir / "feed-cert.pem") {
    make_feed_certificate(dir, names);
    // A client that hangs up mid-answer (one refusing the certificate) must
    // not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_file(ctx_, cert_.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, (dir / "feed-key.pem").c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("the test feed's certificate does not load");
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
      throw std::runtime_error("the test feed cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FeedServer() {
    stop_ = true;
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(fd_);
    SSL_CTX_free(ctx_);
  }
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  std::string url(const std::string& path = "/latest.json") const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  unsigned short port() const { return port_; }
  /// The certificate a client must trust to talk to this feed.
  const std::filesystem::path& certificate() const { return cert_; }

  void reply(Reply r) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(r);
  }
  void reply_json(const std::string& body) { reply({200, body, false}); }
  /// Connections accepted so far.
  int connections() const { return connections_; }
  /// Closes the connections held by a silent reply, as a server that gives up.
  void hang_up() {
    std::lock_guard lock(mutex_);
    for (int fd : held_) ::close(fd);
    held_.clear();
  }
  /// The request heads received so far (the request line and the headers).
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      ++connections_;
      timeval tv{5, 0};
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      Reply r;
      {
        std::lock_guard lock(mutex_);
        r = reply_;
      }
      if (r.silent) {
        std::lock_guard lock(mutex_);
        held_.push_back(c);  // the client waits in vain until it gives up
        continue;
      }
      answer(c, r);
      ::close(c);
    }
  }

  void answer(int c, const Reply& r) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, c);
    if (SSL_accept(ssl) == 1) {
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(head.substr(0, head.find("\r\n\r\n")));
      }
      std::string out = "HTTP/1.1 " + std::to_string(r.status) + " Feed\r\nContent-Type: application/json\r\n" +
                        "Content-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
      for (std::size_t sent = 0; sent < out.size();) {
        int n = SSL_write(ssl, out.data() + sent, static_cast<int>(out.size() - sent));
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ERR_clear_error();
  }

  std::filesystem::path cert_;
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
  std::vector<int> held_;
  mutable std::mutex mutex_;
  Reply reply_;
  std::vector<std::string> requests_;
};

}  // namespace ploverly::testkit
