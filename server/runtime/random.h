#pragma once
// Two sources of randomness: an ordinary generator for game content
// (seedable in tests) and OpenSSL's CSPRNG for tokens and PINs.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ploverly::runtime {

using Rng = std::mt19937_64;

/// The process-wide generator for shuffles, picks, codes and the like.
Rng& rng();
/// Reseed it (tests).
void seed_rng(std::uint64_t seed);
/// Uniform integer in [lo, hi].
long long rand_int(long long lo, long long hi);
/// Uniform real in [0, 1).
double rand_unit();

/// `n` bytes from the cryptographically strong source. Throws if the source
/// fails (it does not on any supported system).
std::vector<unsigned char> secure_bytes(std::size_t n);
/// URL-safe base64 of `nbytes` strong random bytes, without padding
/// (12 bytes → 16 characters, 24 → 32).
std::string token_urlsafe(std::size_t nbytes);
/// Six decimal digits, each drawn from the strong source.
std::string secure_digits(std::size_t n = 6);
/// base64url without padding.
std::string base64url(const unsigned char* data, std::size_t n);
/// Compare two secrets in constant time (length differences still fail).
bool secrets_equal(const std::string& a, const std::string& b);

}  // namespace ploverly::runtime
