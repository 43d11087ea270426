#pragma once
// A small, careful reader and writer for zip archives from other people. Every
// size here comes from the archive itself, so every read is capped: nothing is
// ever read whole unless the caller has already checked how big it may be.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct zip;

namespace ploverly::content {

/// A failure to read or write an archive, in words for the log.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// An entry that unpacks to more than it was allowed (its declared size, or
/// less): a corrupt or hostile archive, not a damaged read.
class ZipTooBig : public ZipError {
 public:
  using ZipError::ZipError;
};

/// A copy stopped because the caller asked it to.
class ZipCancelled : public ZipError {
 public:
  using ZipError::ZipError;
};

/// What the archive's central directory says about one entry.
struct ZipEntry {
  std::string name;
  std::uint64_t size = 0;  ///< declared unpacked size
  bool is_dir = false;     ///< the name ends in "/"
  bool is_symlink = false; ///< written by a Unix tool as a symbolic link
};

/// One archive opened for reading. Not copyable; closes on destruction.
class ZipReader {
 public:
  /// Opens `file`; throws ZipError when it is not a readable zip archive.
  explicit ZipReader(const std::filesystem::path& file);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  std::uint64_t count() const;
  ZipEntry entry(std::uint64_t index) const;
  /// The index of the entry called exactly `name`, or none.
  std::optional<std::uint64_t> find(std::string_view name) const;

  /// The first `limit` unpacked bytes of an entry (fewer when it is shorter).
  std::string read_prefix(std::uint64_t index, std::size_t limit) const;
  /// The whole entry, refused (ZipError) when it unpacks to more than `limit`
  /// bytes, whatever it declares.
  std::string read_all(std::uint64_t index, std::size_t limit) const;
  /// Streams an entry into `out` (created or truncated), refused (ZipTooBig)
  /// when it unpacks to more than `limit` bytes; stopped (ZipCancelled) soon
  /// after `cancel` turns true. A refused, stopped or failed copy removes the
  /// partial file. A damaged entry throws ZipError; a failure to write throws
  /// std::filesystem::filesystem_error carrying the system's error code.
  void extract_to(std::uint64_t index, const std::filesystem::path& out, std::uint64_t limit,
                  const std::atomic<bool>* cancel = nullptr) const;

 private:
  struct zip* za_ = nullptr;
};

/// An archive being written with deflate compression. Nothing reaches the
/// disk until close(); a writer dropped without close() writes nothing.
class ZipWriter {
 public:
  explicit ZipWriter(const std::filesystem::path& file);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  /// Adds an entry holding `data` (copied).
  void add_bytes(std::string_view name, std::string_view data);
  /// Adds an entry holding the file at `file` (read when the archive is closed).
  void add_file(std::string_view name, const std::filesystem::path& file);
  /// Writes the archive; throws ZipError on failure.
  void close();

 private:
  void compress_last(std::int64_t index, std::string_view name);
  struct zip* za_ = nullptr;
};

}  // namespace ploverly::content
