#include "core/identity_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/log.h"
#include "core/text_util.h"

namespace qv {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
// Backups of the same second get a numbered suffix; past this many the disk
// is being filled by something else and the load fails.
constexpr int kMaxBackupNames = 100;

enum class FileState { kMissing, kUnreadable, kNotRegular, kEmpty, kHasContent };

struct FirstLine {
  FileState state = FileState::kMissing;
  std::string line;
  const char* kind = "";  // what stands at the path, for kNotRegular
};

std::string error_text(int error_number) { return std::system_category().message(error_number); }

// Only a regular file can hold an identity; anything else in its place is
// the user's to move, never ours to open, copy or replace.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return nullptr;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { close_now(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // True when the descriptor closed cleanly (a delayed write error shows here).
  bool close_now() {
    if (fd_ < 0) return true;
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_;
};

bool write_all(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

FirstLine read_first_line(const std::string& path) {
  FirstLine result;
  // Non-blocking: opening a named pipe would otherwise wait for a writer.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (!fd.valid()) {
    const int cause = errno;
    // A socket cannot be opened at all; it is told apart by its type.
    if (::stat(path.c_str(), &info) == 0 && kind_of(info.st_mode) != nullptr) {
      result.state = FileState::kNotRegular;
      result.kind = kind_of(info.st_mode);
      return result;
    }
    // A missing folder on the way holds nothing to keep either.
    result.state = cause == ENOENT || cause == ENOTDIR ? FileState::kMissing : FileState::kUnreadable;
    return result;
  }
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    result.state = FileState::kNotRegular;
    const char* kind = kind_of(info.st_mode);
    result.kind = kind != nullptr ? kind : "not a regular file";
    return result;
  }
  std::string bytes(kIdentityLineReadLimit, '\0');
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.state = FileState::kUnreadable;
      return result;
    }
    if (got == 0) break;
    const size_t before = filled;
    filled += static_cast<size_t>(got);
    if (bytes.find('\n', before) < filled) break;
  }
  bytes.resize(filled);
  result.state = filled == 0 ? FileState::kEmpty : FileState::kHasContent;
  result.line = bytes.substr(0, bytes.find('\n'));
  if (std::string_view(result.line).substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
    result.line.erase(0, kUtf8ByteOrderMark.size());
  }
  return result;
}

std::string folder_of(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

void sync_folder(const std::string& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

// "2026-03-05 09:04:07" becomes "20260305-090407".
std::string backup_stamp() {
  std::string stamp;
  for (const char c : local_timestamp(wall_clock_seconds())) {
    if (c == ' ') {
      stamp.push_back('-');
    } else if (c != '-' && c != ':') {
      stamp.push_back(c);
    }
  }
  return stamp;
}

// Copies the file as it is to "<path>.bak-<stamp>" (0600, never over an
// existing file). Returns the backup's path, or "" when no copy was made.
std::string back_up(const std::string& path) {
  FileDescriptor source(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!source.valid()) return {};
  struct stat info {};
  if (::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return {};
  }
  const std::string base = path + ".bak-" + backup_stamp();
  for (int attempt = 0; attempt < kMaxBackupNames; ++attempt) {
    const std::string name = attempt == 0 ? base : base + "-" + std::to_string(attempt);
    FileDescriptor target(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly));
    if (!target.valid()) {
      if (errno == EEXIST) continue;
      return {};
    }
    bool ok = ::fchmod(target.get(), kOwnerOnly) == 0;
    char chunk[65536];
    while (ok) {
      const ssize_t got = ::read(source.get(), chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ok = got == 0;
        break;
      }
      ok = write_all(target.get(), chunk, static_cast<size_t>(got));
    }
    ok = ok && ::fsync(target.get()) == 0;
    ok = target.close_now() && ok;
    if (!ok) {
      const int cause = errno;
      ::unlink(name.c_str());
      errno = cause;
      return {};
    }
    sync_folder(folder_of(path));
    return name;
  }
  return {};
}

Identity make_new_identity() {
  Identity identity = Identity::generate();
  identity.improve(kNewIdentityLevel, kNewIdentityTries);
  return identity;
}

}  // namespace

bool write_identity_file(const std::string& path, const Identity& identity, std::string* error) {
  const auto fail = [&](int cause) {
    if (error != nullptr) {
      *error = format_text("cannot write the identity file %s: %s", path.c_str(), error_text(cause).c_str());
    }
    return false;
  };
  const std::string folder = folder_of(path);
  std::string temp_name =
      (std::filesystem::path(folder) / ("." + std::filesystem::path(path).filename().string() + ".tmp-XXXXXX"))
          .string();
  FileDescriptor temp(::mkstemp(temp_name.data()));
  if (!temp.valid()) return fail(errno);
  const std::string content = identity.serialize() + "\n";
  // The first step that fails names the reason; the later ones are skipped.
  int cause = 0;
  const auto step = [&](bool ok) {
    if (!ok && cause == 0) cause = errno != 0 ? errno : EIO;
    return ok;
  };
  bool ok = step(::fchmod(temp.get(), kOwnerOnly) == 0);
  ok = ok && step(write_all(temp.get(), content.data(), content.size()));
  ok = ok && step(::fsync(temp.get()) == 0);
  ok = step(temp.close_now()) && ok;
  ok = ok && step(::rename(temp_name.c_str(), path.c_str()) == 0);
  if (!ok) {
    ::unlink(temp_name.c_str());
    return fail(cause);
  }
  sync_folder(folder);
  return true;
}

bool load_identity_file(const std::string& path, Identity& out, std::string* error) {
  crypto_init();
  const FirstLine first = read_first_line(path);
  if (!first.line.empty()) {
    Identity parsed;
    if (Identity::parse(trim_text(first.line), parsed)) {
      out = std::move(parsed);
      return true;
    }
  }

  if (first.state == FileState::kNotRegular) {
    if (error != nullptr) {
      *error = format_text("the identity file %s is %s, not a regular file; move it away", path.c_str(), first.kind);
    }
    return false;
  }
  const Identity fresh = make_new_identity();
  // Whatever was there may be the user's only copy of a key that a hand edit
  // or a torn write spoiled: it is kept before anything replaces it.
  if (first.state == FileState::kHasContent || first.state == FileState::kUnreadable) {
    const std::string backup = back_up(path);
    if (backup.empty()) {
      if (error != nullptr) {
        *error = format_text("cannot keep a copy of the unreadable identity file %s: %s", path.c_str(),
                             error_text(errno).c_str());
      }
      return false;
    }
    if (log_level() >= kLogWarn) {
      log_write(kLogWarn, "identity", format_text("identity file did not parse; kept it as %s", backup.c_str()));
    }
  }
  if (!write_identity_file(path, fresh, error)) return false;
  out = fresh;
  return true;
}

}  // namespace qv
