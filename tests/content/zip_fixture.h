#pragma once
// Crafted archives for the archive tests, written with libzip directly so a
// test can make what no honest writer would: links, lying sizes, odd names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ploverly::content::testkit {

struct ZipItem {
  std::string name;
  std::string data;
  bool symlink = false;  ///< marked as a Unix symbolic link (data = its target)
};

inline void make_zip(const std::filesystem::path& file, const std::vector<ZipItem>& items) {
  int err = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const auto& it : items) {
    zip_source_t* src = zip_source_buffer(za, it.data.data(), it.data.size(), 0);
    zip_int64_t index = zip_file_add(za, it.name.c_str(), src, ZIP_FL_ENC_RAW);
    ASSERT_GE(index, 0) << it.name;
    if (it.symlink)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  }
  ASSERT_EQ(zip_close(za), 0);
}

/// Rewrites the declared unpacked size of every entry called `name`, in the
/// local header and the central directory, as a hostile writer would.
inline void set_declared_size(const std::filesystem::path& file, const std::string& name, std::uint32_t size) {
  std::ifstream in(file, std::ios::binary);
  std::string z((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(static_cast<unsigned char>(z[at]) | (static_cast<unsigned char>(z[at + 1]) << 8)); };
  auto put32 = [&](std::size_t at) {
    for (int k = 0; k < 4; ++k) z[at + k] = static_cast<char>((size >> (8 * k)) & 0xff);
  };
  int patched = 0;
  for (std::size_t i = 0; i + 46 < z.size(); ++i) {
    if (z.compare(i, 4, "PK\x03\x04") == 0 && z.compare(i + 30, name.size(), name) == 0 && u16(i + 26) == name.size()) {
      put32(i + 22);
      ++patched;
    } else if (z.compare(i, 4, "PK\x01\x02") == 0 && z.compare(i + 46, name.size(), name) == 0 &&
               u16(i + 28) == name.size()) {
      put32(i + 24);
      ++patched;
    }
  }
  ASSERT_EQ(patched, 2) << name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(z.data(), static_cast<std::streamsize>(z.size()));
}

/// File contents that pass the content signature checks.
inline const std::string WAV = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(32, '\0');
inline const std::string PNG = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(16, '\0');
inline const std::string MP3 = std::string("ID3\x04\0\0\0\0\0\0", 10) + std::string(32, 'x');

}  // namespace ploverly::content::testkit

namespace ploverly::content::testkit {

/// Spoils the packed bytes of the entry called `name` (a damaged download),
/// leaving the archive's directory intact.
inline void corrupt_entry(const std::filesystem::path& file, const std::string& name) {
  std::ifstream in(file, std::ios::binary);
  std::string z((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(z[at]) | (static_cast<unsigned char>(z[at + 1]) << 8));
  };
  auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
  bool done = false;
  for (std::size_t i = 0; !done && i + 30 < z.size(); ++i) {
    if (z.compare(i, 4, "PK\x03\x04") != 0 || u16(i + 26) != name.size() || z.compare(i + 30, name.size(), name) != 0)
      continue;
    std::size_t data = i + 30 + name.size() + u16(i + 28), packed = u32(i + 18);
    ASSERT_GT(packed, 4u) << name;
    for (std::size_t k = packed / 4; k < packed * 3 / 4; ++k) z[data + k] = static_cast<char>(z[data + k] ^ 0x5a);
    done = true;
  }
  ASSERT_TRUE(done) << name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(z.data(), static_cast<std::streamsize>(z.size()));
}

}  // namespace ploverly::content::testkit
