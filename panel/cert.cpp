/*
 * Makes and stores a self-signed certificate with its RSA key, or returns the stored pair if it
 * still fits. The address list is turned into a sorted text that is saved beside the pair and
 * compared on the next call; a difference, a missing file or a pair that does not load leads to a
 * new one. OpenSSL objects are held by owning pointers, so the throws on failure release them.
 * Everything is encoded in memory before the first file is touched.
 */
#include "panel/cert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "server/core/addresses.h"

namespace ploverly::panel {
namespace fs = std::filesystem;

namespace {

// Adds the oldest queued OpenSSL error to the message, then empties the queue so leftovers do not
// show up in a later, unrelated failure.
[[noreturn]] void fail(const std::string& what) {
  unsigned long code = ERR_get_error();
  char buf[256] = "";
  if (code) ERR_error_string_n(code, buf, sizeof buf);
  ERR_clear_error();
  throw std::runtime_error(what + (code ? std::string(": ") + buf : std::string()));
}

// The free function is a template argument, so the owning pointers need no stored function
// pointer.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Names = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES, GENERAL_NAMES_free>>;

std::string pem_of(const std::function<int(BIO*)>& write) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || write(bio.get()) != 1) fail("could not encode the certificate");
  char* data = nullptr;
  // The pointer refers to memory owned by the BIO, so the text is copied out before the BIO is
  // freed on return.
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(len));
}

// The key is never readable by anyone else, not even for a moment: the file
// is created 0600 and an old one is narrowed before it is written.
void write_private(const fs::path& file, const std::string& text) {
  // The mode counts only when the file is created. O_NOFOLLOW makes the open fail if the last part
  // of the path is a symbolic link.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
  // Covers a file that already existed with wider permissions; it runs before any key byte is
  // written.
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t done = 0;
  // One write may take only part of the text, so the loop goes on from what was accepted.
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) throw std::runtime_error("cannot write " + file.string());
}

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so the check after it also catches errors that appear only then.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A file that cannot be opened reads as empty text.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the certificate and key on disk can be loaded and belong together:
// a damaged or mismatched pair would make every HTTPS start fail.
bool pair_loads(const fs::path& cert_file, const fs::path& key_file) {
  Bio cert_in(BIO_new_file(cert_file.c_str(), "r")), key_in(BIO_new_file(key_file.c_str(), "r"));
  // No pass phrase is ever asked for: a key that wants one is not ours.
  auto no_pass = [](char*, int, int, void*) { return 0; };
  Cert cert(cert_in ? PEM_read_bio_X509(cert_in.get(), nullptr, nullptr, nullptr) : nullptr);
  Key key(key_in ? PEM_read_bio_PrivateKey(key_in.get(), nullptr, no_pass, nullptr) : nullptr);
  bool ok = cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
  // A failed load is an expected answer here, so its errors must not linger for fail() to report
  // later.
  ERR_clear_error();
  return ok;
}

std::vector<std::string> address_list(const std::vector<std::string>& lan) {
  // The set sorts and removes duplicates, so the same addresses in another order give the same
  // fingerprint.
  std::set<std::string> all(lan.begin(), lan.end());
  all.insert("127.0.0.1");
  return {all.begin(), all.end()};
}

}  // namespace

std::string cert_fingerprint(const std::vector<std::string>& lan) {
  std::string out;
  for (const auto& a : address_list(lan)) out += (out.empty() ? "" : ",") + a;
  return out;
}

std::pair<fs::path, fs::path> ensure_cert(const fs::path& folder, const std::vector<std::string>& lan) {
  const fs::path cert_file = folder / "cert.pem", key_file = folder / "key.pem", ips_file = folder / "cert.ips";
  const std::string fingerprint = cert_fingerprint(lan);
  std::error_code ec;
  if (fs::is_regular_file(cert_file, ec) && fs::is_regular_file(key_file, ec) && fs::is_regular_file(ips_file, ec) &&
      read_text(ips_file) == fingerprint && pair_loads(cert_file, key_file))
    return {cert_file, key_file};

  Key key(EVP_RSA_gen(2048));  // public exponent 65537
  if (!key) fail("could not make an RSA key");
  Cert cert(X509_new());
  if (!cert) fail("could not make a certificate");
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) fail("no random numbers for the serial");
  serial[0] &= 0x7f;  // a positive number
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  if (!bn || !BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()))) {
    BN_free(bn);
    fail("could not set the serial number");
  }
  BN_free(bn);
  // Starting a day in the past keeps the certificate valid for a device whose clock runs somewhat
  // behind.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 825L * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Ploverly"), -1, -1, 0);
  // Issuer and subject are the same name, as a self-signed certificate needs.
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key.get());

  Names names(GENERAL_NAMES_new());
  // A successful push gives the entry to the list, which frees it later; on failure it is still
  // ours to free.
  auto add_name = [&](GENERAL_NAME* gn) {
    if (!gn || !sk_GENERAL_NAME_push(names.get(), gn)) {
      GENERAL_NAME_free(gn);
      fail("could not list the certificate's addresses");
    }
  };
  {
    GENERAL_NAME* dns = GENERAL_NAME_new();
    ASN1_IA5STRING* text = ASN1_IA5STRING_new();
    ASN1_STRING_set(text, "localhost", -1);
    GENERAL_NAME_set0_value(dns, GEN_DNS, text);
    add_name(dns);
  }
  for (const auto& addr : address_list(lan)) {
    ASN1_OCTET_STRING* ip = a2i_IPADDRESS(addr.c_str());
    if (!ip) {
      ERR_clear_error();
      continue;  // not an IP address: skipped
    }
    GENERAL_NAME* gn = GENERAL_NAME_new();
    GENERAL_NAME_set0_value(gn, GEN_IPADD, ip);
    add_name(gn);
  }
  // This stores an encoded copy, so the list remains owned by its pointer.
  if (X509_add1_ext_i2d(cert.get(), NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) != 1)
    fail("could not add the certificate's addresses");
  // The signature covers all the fields, so signing comes after the last change.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) fail("could not sign the certificate");

  // No cipher is given, so the key is stored without a pass phrase, which pair_loads() depends on.
  std::string key_pem = pem_of([&](BIO* b) {
    return PEM_write_bio_PrivateKey_traditional(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  std::string cert_pem = pem_of([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); });
  fs::create_directories(folder);
  // The order matters if writing is cut short: a new key beside an old certificate fails
  // pair_loads(), and the address list changes only after both are in place.
  write_private(key_file, key_pem);
  write_text(cert_file, cert_pem);
  write_text(ips_file, fingerprint);
  return {cert_file, key_file};
}

std::pair<fs::path, fs::path> ensure_cert(const fs::path& folder) { return ensure_cert(folder, all_ipv4()); }

}  // namespace ploverly::panel
