/*
 * Mounts a 64 KiB tmpfs over the temporary folder and, for a full one, writes a filler file until
 * a write fails. A failed mount or fill is kept as text in refusal_.
 */
#include "tests/support/scratch_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace qv::test {
namespace {

// Pages, not bytes, are what tmpfs counts: a few of them fill at once.
constexpr const char* kSizeOption = "size=64k";

bool fill(const std::filesystem::path& folder) {
  const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::vector<char> chunk(4096, 'f');
  for (;;) {
    const ssize_t put = ::write(fd, chunk.data(), chunk.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
  }
  // Taken before close, which may change errno; a write that stopped for another reason does not
  // count as full.
  const bool full = errno == ENOSPC;
  ::close(fd);
  return full;
}

}  // namespace

ScratchMount::ScratchMount(Kind kind) {
  const unsigned long flags = kind == Kind::read_only ? MS_RDONLY : 0;
  if (::mount("tmpfs", path().c_str(), "tmpfs", flags, kSizeOption) != 0) {
    refusal_ = "mounting a tmpfs is not permitted here (" + std::system_category().message(errno) + ")";
    return;
  }
  // Set before filling, so a mount that could not be filled is still unmounted.
  mounted_ = true;
  if (kind == Kind::full && !fill(path())) refusal_ = "the tmpfs could not be filled";
}

ScratchMount::~ScratchMount() {
  // Detaching works even while files are open, and happens before folder_ is destroyed.
  if (mounted_) ::umount2(path().c_str(), MNT_DETACH);
}

}  // namespace qv::test
