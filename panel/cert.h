#pragma once
// The self-signed certificate of the HTTPS option, made for this machine's
// LAN addresses and kept in the content folder.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ploverly::panel {

/// The sorted set of `lan` plus "127.0.0.1", joined by "," (what "cert.ips" holds).
std::string cert_fingerprint(const std::vector<std::string>& lan);

/// (certificate path, key path) in `folder`: "cert.pem", "key.pem" (PKCS#1,
/// readable by its owner only) and "cert.ips". Reused when all three exist,
/// "cert.ips" matches the addresses and the certificate and key load as a
/// matching pair; otherwise a new 2048-bit RSA key and a
/// certificate for "localhost" and every address are written. Throws
/// std::runtime_error with the reason on failure.
std::pair<std::filesystem::path, std::filesystem::path> ensure_cert(const std::filesystem::path& folder,
                                                                    const std::vector<std::string>& lan);
/// The same for the machine's own addresses.
std::pair<std::filesystem::path, std::filesystem::path> ensure_cert(const std::filesystem::path& folder);

}  // namespace ploverly::panel
