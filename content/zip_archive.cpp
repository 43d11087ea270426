/*
 * Reads and writes zip archives through libzip, with reader and writer each owning one archive
 * handle, za_, for their lifetime. On the reading side entries are addressed by index, which
 * find() obtains from a name, and contents flow through open_entry() and read_some() into memory
 * or a file on disk. On the writing side the add methods only queue entries; the archive is
 * written in close(), and a writer destroyed without it drops what was queued.
 */
#include "content/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace ploverly::content {
namespace fs = std::filesystem;

namespace {

std::string archive_error(zip_t* za) {
  zip_error_t* e = zip_get_error(za);
  return e ? zip_error_strerror(e) : "unknown archive error";
}

struct FileCloser {
  void operator()(zip_file_t* f) const {
    if (f) zip_fclose(f);
  }
};
using ZipFile = std::unique_ptr<zip_file_t, FileCloser>;

ZipFile open_entry(zip_t* za, std::uint64_t index) {
  ZipFile f(zip_fopen_index(za, index, 0));
  if (!f) throw ZipError("cannot read an entry of the archive: " + archive_error(za));
  return f;
}

// Reads into `buf` up to its size; a short count means the entry has ended.
std::size_t read_some(zip_t* za, zip_file_t* f, char* buf, std::size_t n) {
  zip_int64_t got = zip_fread(f, buf, n);
  if (got < 0) {
    // Read errors are kept on the entry's handle, not on the archive, so archive_error() would
    // miss them.
    zip_error_t* e = zip_file_get_error(f);
    throw ZipError(std::string("the archive is damaged: ") + (e ? zip_error_strerror(e) : "read error"));
  }
  return static_cast<std::size_t>(got);
}

}  // namespace

ZipReader::ZipReader(const fs::path& file) {
  int err = 0;
  za_ = zip_open(file.c_str(), ZIP_RDONLY, &err);
  if (!za_) {
    // A failed zip_open() gives no handle to ask, only a code. The text is copied before
    // zip_error_fini() releases it.
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw ZipError("not a readable zip archive: " + text);
  }
}

ZipReader::~ZipReader() {
  if (za_) zip_discard(za_);
}

std::uint64_t ZipReader::count() const {
  zip_int64_t n = zip_get_num_entries(za_, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

ZipEntry ZipReader::entry(std::uint64_t index) const {
  ZipEntry e;
  // Raw names: the checks must see exactly the bytes the archive holds.
  const char* name = zip_get_name(za_, index, ZIP_FL_ENC_RAW);
  if (!name) throw ZipError("cannot read an entry name: " + archive_error(za_));
  e.name = name;
  e.is_dir = !e.name.empty() && e.name.back() == '/';
  zip_stat_t st;
  zip_stat_init(&st);
  // This is the size the archive declares; when none is recorded, e.size keeps its default.
  if (zip_stat_index(za_, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) e.size = st.size;
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  // Archives made on Unix keep the file mode in the upper 16 bits: 0xA1FF0000 shifts to 0xA1FF,
  // octal 120777, a symbolic link.
  if (zip_file_get_external_attributes(za_, index, 0, &opsys, &attr) == 0 && opsys == ZIP_OPSYS_UNIX)
    e.is_symlink = S_ISLNK(attr >> 16);
  return e;
}

std::optional<std::uint64_t> ZipReader::find(std::string_view name) const {
  std::uint64_t n = count();
  for (std::uint64_t i = 0; i < n; ++i) {
    const char* got = zip_get_name(za_, i, ZIP_FL_ENC_RAW);
    // Names match byte for byte, case included; of duplicates, the lowest index wins.
    if (got && name == got) return i;
  }
  return std::nullopt;
}

// Loops because one read may return less than asked. An entry shorter than `limit` gives a shorter
// string: 10 bytes with a limit of 16 returns 10.
std::string ZipReader::read_prefix(std::uint64_t index, std::size_t limit) const {
  ZipFile f = open_entry(za_, index);
  std::string out(limit, '\0');
  std::size_t have = 0;
  while (have < limit) {
    std::size_t got = read_some(za_, f.get(), out.data() + have, limit - have);
    if (got == 0) break;
    have += got;
  }
  out.resize(have);
  return out;
}

std::string ZipReader::read_all(std::uint64_t index, std::size_t limit) const {
  ZipFile f = open_entry(za_, index);
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    std::size_t got = read_some(za_, f.get(), buf, sizeof buf);
    if (got == 0) break;
    // Checked before appending, so `out` never outgrows `limit`; an entry of exactly `limit` bytes
    // passes.
    if (out.size() + got > limit) throw ZipError("an entry unpacks to more than it may hold");
    out.append(buf, got);
  }
  return out;
}

// Overwrites an existing `out`, and once that is open, any failure or cancellation deletes it.
// `cancel` is polled once per chunk of up to 256 KiB.
void ZipReader::extract_to(std::uint64_t index, const fs::path& out, std::uint64_t limit,
                           const std::atomic<bool>* cancel) const {
  ZipFile f = open_entry(za_, index);
  // Reads errno, so it must run straight after the failing call.
  auto write_failed = [&out](const char* what) {
    throw fs::filesystem_error(what, out, std::error_code(errno, std::generic_category()));
  };
  int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) write_failed("cannot create the file");
  try {
    std::vector<char> buf(256 * 1024);
    std::uint64_t total = 0;
    for (;;) {
      if (cancel && cancel->load()) throw ZipCancelled("the copy was cancelled");
      std::size_t got = read_some(za_, f.get(), buf.data(), buf.size());
      if (got == 0) break;
      total += got;
      // Declared sizes are the archive's own word: a bomb that claims little
      // and unpacks to much is stopped here, before it fills the disk.
      if (total > limit) throw ZipTooBig("an entry unpacks to more than it claims to hold");
      // write() may take only part of the chunk or be interrupted by a signal; `done` marks where
      // to resume.
      for (std::size_t done = 0; done < got;) {
        ssize_t n = ::write(fd, buf.data() + done, got - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) write_failed("writing the file failed");
        done += static_cast<std::size_t>(n);
      }
    }
    if (::close(fd) != 0) {
      // Keeps the handler below from closing the descriptor a second time.
      fd = -1;
      write_failed("writing the file failed");
    }
  } catch (...) {
    if (fd >= 0) ::close(fd);
    // With an error code remove() does not throw, so the original exception is the one rethrown.
    std::error_code ec;
    fs::remove(out, ec);
    throw;
  }
}

ZipWriter::ZipWriter(const fs::path& file) {
  int err = 0;
  za_ = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za_) {
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw ZipError("cannot create " + file.string() + ": " + text);
  }
}

ZipWriter::~ZipWriter() {
  if (za_) zip_discard(za_);
}

// Also the shared failure check: the add methods pass a negative index on, and it throws here.
void ZipWriter::compress_last(std::int64_t index, std::string_view name) {
  if (index < 0) throw ZipError("cannot add " + std::string(name) + ": " + archive_error(za_));
  zip_set_file_compression(za_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
}

void ZipWriter::add_bytes(std::string_view name, std::string_view data) {
  // libzip reads this buffer at close() and then frees it itself, hence a malloc'd copy. At least
  // one byte is requested because malloc(0) may return null.
  void* copy = std::malloc(data.size() ? data.size() : 1);
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, data.data(), data.size());
  zip_source_t* src = zip_source_buffer(za_, copy, data.size(), 1);
  if (!src) {
    std::free(copy);
    throw ZipError("cannot add " + std::string(name) + ": " + archive_error(za_));
  }
  std::string n(name);
  zip_int64_t index = zip_file_add(za_, n.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  // The archive takes over the source only when adding succeeds. An entry already bearing this
  // name is replaced.
  if (index < 0) zip_source_free(src);
  compress_last(index, name);
}

void ZipWriter::add_file(std::string_view name, const fs::path& file) {
  // Start 0 and length 0 mean the whole file. It is read at close(), so it must stay in place
  // until then.
  zip_source_t* src = zip_source_file(za_, file.c_str(), 0, 0);
  if (!src) throw ZipError("cannot read " + file.string() + ": " + archive_error(za_));
  std::string n(name);
  zip_int64_t index = zip_file_add(za_, n.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) zip_source_free(src);
  compress_last(index, name);
}

// A second call does nothing. On failure za_ stays set, leaving the destructor to discard the
// archive.
void ZipWriter::close() {
  if (!za_) return;
  if (zip_close(za_) != 0) {
    std::string text = archive_error(za_);
    throw ZipError("writing the archive failed: " + text);
  }
  za_ = nullptr;
}

}  // namespace ploverly::content
