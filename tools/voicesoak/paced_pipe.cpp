#include "tools/voicesoak/paced_pipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "tools/voicesoak/timing_backend.h"

namespace qv::soak {
namespace {

constexpr size_t kBlock = 960;
constexpr double kBlockMs = 20.0;
constexpr size_t kPipeBytes = 4096;
constexpr size_t kBlockBytes = kBlock * sizeof(float);
constexpr size_t kDeviceBufferBytes = 2 * kBlockBytes;
constexpr int kPipePriority = 20;

// Writes the whole block: false once the other end is gone.
bool feed(int fd, const float* block) {
  const auto* bytes = reinterpret_cast<const char*>(block);
  size_t done = 0;
  while (done < kBlockBytes) {
    const ssize_t moved = ::write(fd, bytes + done, kBlockBytes - done);
    if (moved <= 0) return false;
    done += static_cast<size_t>(moved);
  }
  return true;
}

// Takes what the client has written so far into pending without waiting,
// up to the device's buffer of two blocks (the rest stays in the pipe and
// holds the client up), then plays a block if a whole one is there. Two
// blocks, as a sound card's two periods: the client's writes reach the pipe
// in page-sized pieces, not block by block. false once the other end is gone.
bool drain(int fd, std::vector<char>& pending, float* block, bool& underrun) {
  char chunk[kDeviceBufferBytes];
  while (pending.size() < kDeviceBufferBytes) {
    const ssize_t moved = ::read(fd, chunk, kDeviceBufferBytes - pending.size());
    if (moved == 0) return false;
    if (moved < 0) {
      if (errno == EAGAIN) break;
      return false;
    }
    pending.insert(pending.end(), chunk, chunk + moved);
  }
  underrun = pending.size() < kBlockBytes;
  if (!underrun) {
    std::memcpy(block, pending.data(), kBlockBytes);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(kBlockBytes));
  }
  return true;
}

}  // namespace

PacedPipe::PacedPipe(std::string path, Way way, Source source)
    : path_(std::move(path)), way_(way), source_(std::move(source)) {
  thread_ = std::thread([this] { run(); });
}

PacedPipe::~PacedPipe() { stop(); }

void PacedPipe::stop() {
  stop_.store(true);
  if (!thread_.joinable()) return;
  // A client that never opened its device leaves the thread waiting in
  // open(): opening the other end lets it through.
  const int other_end = ::open(path_.c_str(), (way_ == Way::feed ? O_RDONLY : O_WRONLY) | O_NONBLOCK);
  thread_.join();
  if (other_end >= 0) ::close(other_end);
}

void PacedPipe::run() {
  // A sound card keeps time whatever the load; a real-time thread comes
  // closest where the system allows one (else the lateness says so).
  sched_param param{};
  param.sched_priority = kPipePriority;
  realtime_ = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
  // Blocks until the client opens its device.
  const int fd = ::open(path_.c_str(), (way_ == Way::feed ? O_WRONLY : O_RDONLY));
  if (fd < 0) return;
  ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeBytes));
  if (way_ == Way::drain) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::vector<char> pending;
  std::array<float, kBlock> block{};
  const double start = monotonic_now_ms();
  size_t recorded_blocks = 0;
  for (size_t tick = 0; !stop_.load(); ++tick) {
    const double due = start + static_cast<double>(tick) * kBlockMs;
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double, std::milli>(due))));
    const bool recording = recording_.load();
    block.fill(0.0f);
    if (way_ == Way::feed && recording && source_) source_(recorded_blocks, block.data());
    bool underrun = false;
    if (way_ == Way::feed ? !feed(fd, block.data()) : !drain(fd, pending, block.data(), underrun)) break;
    if (!recording) continue;
    if (way_ == Way::drain) underruns_.push_back(underrun);
    const double now = monotonic_now_ms();
    worst_lateness_ms_ = std::max(worst_lateness_ms_, now - due);
    recorded_.block_ms.push_back(now);
    if (way_ == Way::drain) recorded_.samples.insert(recorded_.samples.end(), block.begin(), block.end());
    ++recorded_blocks;
  }
  ::close(fd);
}

}  // namespace qv::soak
