/*
 * Supplies two separate kinds of randomness. The ordinary draws share one generator, so reseeding
 * it replays the same sequence for whichever of them run next. Tokens and digits take their bytes
 * from OpenSSL instead, and no seed set here affects them: a token is such bytes put through the
 * base64url encoder, a digit is one byte reduced modulo ten.
 */
#include "server/runtime/random.h"

#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace ploverly::runtime {

Rng& rng() {
  static Rng g{std::random_device{}()};
  return g;
}

void seed_rng(std::uint64_t seed) { rng().seed(seed); }

long long rand_int(long long lo, long long hi) {
  return std::uniform_int_distribution<long long>(lo, hi)(rng());
}

double rand_unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng()); }

std::vector<unsigned char> secure_bytes(std::size_t n) {
  std::vector<unsigned char> out(n);
  // RAND_bytes returns 1 on success. Anything else throws, so a caller never receives the
  // zero-filled buffer as if it were random.
  if (n && RAND_bytes(out.data(), static_cast<int>(n)) != 1)
    throw std::runtime_error("the system's random source failed");
  return out;
}

std::string base64url(const unsigned char* data, std::size_t n) {
  static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Rounds n * 4 / 3 up, the unpadded length: 1 byte gives 2 characters, 2 give 3, 3 give 4.
  out.reserve((n * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 2 < n; i += 3) {
    unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += A[(v >> 18) & 63];
    out += A[(v >> 12) & 63];
    out += A[(v >> 6) & 63];
    out += A[v & 63];
  }
  if (n - i == 1) {
    unsigned v = data[i] << 16;
    out += A[(v >> 18) & 63];
    out += A[(v >> 12) & 63];
  } else if (n - i == 2) {
    unsigned v = (data[i] << 16) | (data[i + 1] << 8);
    out += A[(v >> 18) & 63];
    out += A[(v >> 12) & 63];
    out += A[(v >> 6) & 63];
  }
  return out;
}

std::string token_urlsafe(std::size_t nbytes) {
  auto b = secure_bytes(nbytes);
  return base64url(b.data(), b.size());
}

std::string secure_digits(std::size_t n) {
  std::string out;
  while (out.size() < n) {
    // Rejection sampling keeps each digit uniform.
    auto b = secure_bytes(1)[0];
    // Bytes 250 to 255 would make digits 0 to 5 slightly likelier.
    if (b >= 250) continue;
    out += static_cast<char>('0' + b % 10);
  }
  return out;
}

bool secrets_equal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace ploverly::runtime
