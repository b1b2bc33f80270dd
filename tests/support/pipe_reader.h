#pragma once
// The far end of a named pipe, as a program reading a sound device would be:
// a thread counting what arrives until the reader goes away.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace qv::test {

class PipeReader {
 public:
  explicit PipeReader(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), thread_([this] { run(); }) {}
  ~PipeReader() {
    running_ = false;
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  bool opened() const { return fd_ >= 0; }
  size_t bytes() const { return bytes_.load(); }

 private:
  void run() {
    std::vector<char> chunk(65536);
    while (running_.load()) {
      pollfd ready{fd_, POLLIN, 0};
      // Without a writer the pipe reports a hang-up at once: wait on the
      // time-out then, not on the pipe.
      if (::poll(&ready, 1, 20) <= 0 || (ready.revents & POLLIN) == 0) {
        if ((ready.revents & POLLHUP) != 0) ::poll(nullptr, 0, 5);
        continue;
      }
      const ssize_t got = ::read(fd_, chunk.data(), chunk.size());
      if (got > 0) bytes_ += static_cast<size_t>(got);
    }
  }

  int fd_;
  std::atomic<bool> running_{true};
  std::atomic<size_t> bytes_{0};
  std::thread thread_;
};

}  // namespace qv::test
