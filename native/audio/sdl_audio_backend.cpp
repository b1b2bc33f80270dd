// The real audio backend on SDL2. SDL names devices by text and converts
// between the device's own format and the 48 kHz mono float asked for.

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "audio/audio_backend.h"
#include "audio/audio_constants.h"
#include "audio/realtime_priority.h"

namespace qv {
namespace {

// The disk driver plays into the file its device names, or else the one in
// SDL_DISKAUDIOFILE. A named pipe there without a reader would hold the
// opening up until one comes (the caller is the interface thread, trying a
// lost device again), so it counts as a device that cannot open.
bool is_playback_pipe_without_reader(const std::string& name) {
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver == nullptr || std::strcmp(driver, "disk") != 0) return false;
  const char* configured = SDL_getenv("SDL_DISKAUDIOFILE");
  const std::string path = !name.empty() ? name : configured != nullptr ? configured : "sdlaudio.raw";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
  const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (probe < 0) return errno == ENXIO;
  ::close(probe);
  return false;
}

// Closing the disk driver's device flushes its file on the caller's thread;
// into a pipe whose reader has gone, that raises SIGPIPE, which would end
// the process. While one of these lives the signal is held back on this
// thread, and one it raised is taken before the old mask returns.
class HeldBrokenPipe {
 public:
  HeldBrokenPipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~HeldBrokenPipe() {
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec no_wait{};
      sigtimedwait(&pipe_, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  HeldBrokenPipe(const HeldBrokenPipe&) = delete;
  HeldBrokenPipe& operator=(const HeldBrokenPipe&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t previous_{};
  bool was_pending_ = false;
};

class SdlAudioBackend final : public AudioBackend {
 public:
  explicit SdlAudioBackend(const RealtimeCalls& realtime) : realtime_(realtime) {}
  ~SdlAudioBackend() override {
    close(AudioDirection::capture);
    close(AudioDirection::playback);
  }

  bool init() override { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

  void quit() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

  bool enumerate(AudioDirection direction, std::vector<BackendDevice>& devices) override {
    const int is_capture = direction == AudioDirection::capture ? 1 : 0;
    const int count = SDL_GetNumAudioDevices(is_capture);
    if (count < 0) return false;
    // Drivers without a default-device query leave every flag clear.
    char* default_name = nullptr;
    SDL_AudioSpec default_spec{};
    if (SDL_GetDefaultAudioInfo(&default_name, &default_spec, is_capture) != 0) default_name = nullptr;
    for (int i = 0; i < count; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, is_capture);
      if (!name) continue;
      devices.push_back({name, default_name && std::strcmp(default_name, name) == 0});
    }
    SDL_free(default_name);
    return true;
  }

  OpenResult open(AudioDirection direction, const std::string& name, AudioBlockCallback callback, void* user) override {
    close(direction);
    if (direction == AudioDirection::playback && is_playback_pipe_without_reader(name)) return OpenResult::cannot_open;
    Device& device = device_for(direction);
    device.callback = callback;
    device.user = user;
    device.backend = this;
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    const bool capture = direction == AudioDirection::capture;
    wanted.samples = static_cast<Uint16>(capture ? kCapturePeriodSamples : kPlaybackPeriodSamples);
    wanted.callback = &SdlAudioBackend::on_block;
    wanted.userdata = &device;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to and from the device's own format.
    device.id = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), capture ? 1 : 0, &wanted, &obtained, 0);
    if (device.id == 0) return OpenResult::cannot_open;
    // SDL cannot fail to unpause a device it opened.
    SDL_PauseAudioDevice(device.id, 0);
    return OpenResult::started;
  }

  // SDL keeps calling back a device it has given up on, with nothing
  // reaching the hardware; only its status tells.
  bool lost(AudioDirection direction) override {
    const Device& device = device_for(direction);
    return device.id != 0 && SDL_GetAudioDeviceStatus(device.id) == SDL_AUDIO_STOPPED;
  }

  void close(AudioDirection direction) override {
    Device& device = device_for(direction);
    if (device.id == 0) return;
    const HeldBrokenPipe held;
    // Joins the device's thread, so the callback is over when this returns.
    SDL_CloseAudioDevice(device.id);
    device = Device{};
  }

 private:
  struct Device {
    SDL_AudioDeviceID id = 0;
    AudioBlockCallback callback = nullptr;
    void* user = nullptr;
    SdlAudioBackend* backend = nullptr;
    // Each opening runs on a thread of its own, asked for once.
    bool priority_asked = false;
  };

  static void SDLCALL on_block(void* userdata, Uint8* stream, int length) {
    auto* device = static_cast<Device*>(userdata);
    if (!device->priority_asked) {
      device->priority_asked = true;
      raise_audio_thread(device->backend->realtime_, device->backend->realtime_refusal_told_);
    }
    const auto frames = static_cast<uint32_t>(static_cast<size_t>(length) / sizeof(float));
    device->callback(device->user, reinterpret_cast<float*>(stream), frames);
  }

  Device& device_for(AudioDirection direction) { return devices_[direction == AudioDirection::capture ? 0 : 1]; }

  RealtimeCalls realtime_;
  std::atomic<bool> realtime_refusal_told_{false};
  std::array<Device, 2> devices_{};
};

}  // namespace

std::unique_ptr<AudioBackend> make_sdl_audio_backend(const RealtimeCalls& realtime) {
  return std::make_unique<SdlAudioBackend>(realtime);
}

}  // namespace qv
