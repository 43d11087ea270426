#pragma once
// A blocking client that speaks to the server the way a phone does: plain
// HTTP or HTTPS (checking the certificate against a given file), and a
// WebSocket over either, to any address the panel shows.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace ploverly::testkit {

class Wire {
 public:
  /// Connects to `host:port`; with `ca_file`, speaks TLS and accepts only a
  /// certificate signed by it that names `host`.
  /// `name` is the name the certificate must carry (default: `host`).
  Wire(const std::string& host, unsigned short port, const std::string& ca_file = "", std::string name = "")
      : host_(host), port_(port) {
    if (name.empty()) name = host;
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) throw std::runtime_error("bad address " + host);
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("cannot connect to " + host + ":" + std::to_string(port));
    if (ca_file.empty()) return;
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (SSL_CTX_load_verify_locations(ctx_, ca_file.c_str(), nullptr) != 1) throw std::runtime_error("bad CA file");
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    if (name == "localhost")
      X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0);
    else
      X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
    if (SSL_connect(ssl_) != 1) {
      char buf[256];
      ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
      throw std::runtime_error(std::string("TLS handshake failed: ") + buf);
    }
  }
  ~Wire() {
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    if (fd_ >= 0) ::close(fd_);
  }
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  bool tls() const { return ssl_ != nullptr; }

  void send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      int n = ssl_ ? SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done))
                   : static_cast<int>(::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL));
      if (n <= 0) throw std::runtime_error("send failed");
      done += static_cast<std::size_t>(n);
    }
  }
  /// Some bytes, or empty text when the connection ended or went quiet.
  std::string recv_some() {
    char buf[16384];
    int n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }

  /// GET `path`: (status, body). Reads until the server closes.
  std::pair<int, std::string> get(const std::string& path) {
    send("GET " + path + " HTTP/1.1\r\nHost: " + host_ + ":" + std::to_string(port_) + "\r\nConnection: close\r\n\r\n");
    std::string all;
    for (std::string part; !(part = recv_some()).empty();) all += part;
    if (all.size() < 12) return {0, ""};
    auto body = all.find("\r\n\r\n");
    return {std::stoi(all.substr(9, 3)), body == std::string::npos ? "" : all.substr(body + 4)};
  }

  /// The WebSocket opening handshake; true on "101".
  bool upgrade(const std::string& path) {
    std::string origin = std::string(tls() ? "https" : "http") + "://" + host_ + ":" + std::to_string(port_);
    send("GET " + path + " HTTP/1.1\r\nHost: " + host_ + ":" + std::to_string(port_) +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
         "Sec-WebSocket-Version: 13\r\nOrigin: " + origin + "\r\n\r\n");
    while (pending_.find("\r\n\r\n") == std::string::npos) {
      std::string part = recv_some();
      if (part.empty()) return false;
      pending_ += part;
    }
    auto end = pending_.find("\r\n\r\n");
    bool ok = pending_.compare(0, 12, "HTTP/1.1 101") == 0;
    pending_.erase(0, end + 4);
    return ok;
  }
  /// One masked text frame, as a browser sends it.
  void send_text(const std::string& text) {
    std::string f;
    f += static_cast<char>(0x81);
    if (text.size() < 126) {
      f += static_cast<char>(0x80 | text.size());
    } else {
      f += static_cast<char>(0x80 | 126);
      f += static_cast<char>(text.size() >> 8);
      f += static_cast<char>(text.size() & 0xff);
    }
    const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
    f.append(reinterpret_cast<const char*>(mask), 4);
    for (std::size_t i = 0; i < text.size(); ++i) f += static_cast<char>(text[i] ^ mask[i % 4]);
    send(f);
  }
  /// The next text frame's payload, or none when the connection ended.
  std::optional<std::string> read_text() {
    for (;;) {
      if (pending_.size() >= 2) {
        auto b = reinterpret_cast<const unsigned char*>(pending_.data());
        std::size_t len = b[1] & 0x7f, head = 2;
        if (len == 126 && pending_.size() >= 4) len = (b[2] << 8) | b[3], head = 4;
        else if (len == 127 && pending_.size() >= 10) {
          len = 0;
          for (int i = 0; i < 8; ++i) len = (len << 8) | b[2 + i];
          head = 10;
        }
        if ((b[1] & 0x7f) < 126 || head > 2) {
          if (pending_.size() >= head + len) {
            int op = b[0] & 0x0f;
            std::string payload = pending_.substr(head, len);
            pending_.erase(0, head + len);
            if (op == 1) return payload;
            if (op == 8) return std::nullopt;
            continue;  // pings and the like
          }
        }
      }
      std::string part = recv_some();
      if (part.empty()) return std::nullopt;
      pending_ += part;
    }
  }
  /// Reads frames until one holds `"type":"<type>"`.
  std::optional<std::string> read_type(const std::string& type) {
    for (int i = 0; i < 50; ++i) {
      auto t = read_text();
      if (!t) return std::nullopt;
      if (t->find("\"type\":\"" + type + "\"") != std::string::npos) return t;
    }
    return std::nullopt;
  }

 private:
  std::string host_;
  unsigned short port_;
  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  std::string pending_;
};

/// A port nobody is listening on right now (the system's pick).
inline unsigned short free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace ploverly::testkit
