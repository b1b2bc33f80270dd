#pragma once
// The engine's view of the platform's audio: a subsystem that is taken and
// released, a device list per direction, and at most one open device per
// direction that calls back with blocks of mono 48 kHz float samples.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/realtime_priority.h"

namespace qv {

enum class AudioDirection { capture, playback };

// Runs on the backend's own thread for every block: the captured samples
// (capture), or the buffer to fill completely (playback).
using AudioBlockCallback = void (*)(void* user, float* samples, uint32_t frames);

struct BackendDevice {
  std::string name;
  bool is_default = false;
};

enum class OpenResult { started, cannot_open, cannot_start };

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // Takes one reference on the platform's audio subsystem; false when it
  // cannot be initialised. Every successful init is paired with one quit.
  virtual bool init() = 0;
  virtual void quit() = 0;

  // The devices of one direction in the platform's order; false when the
  // platform cannot enumerate. Needs a reference taken by init.
  virtual bool enumerate(AudioDirection direction, std::vector<BackendDevice>& devices) = 0;

  // Opens and starts the device named (empty: the system default) for one
  // direction, 48 kHz mono float in the direction's period (see
  // audio_constants.h). A direction that is already open is closed first.
  virtual OpenResult open(AudioDirection direction, const std::string& name, AudioBlockCallback callback,
                          void* user) = 0;

  // Closes the direction's device, if open. Returns only once its callback
  // has returned and cannot run again, so the callback's user data may go.
  virtual void close(AudioDirection direction) = 0;

  // True when the direction's open device stopped by itself (unplugged, its
  // sound server or file gone); it stays open until closed. A backend that
  // cannot tell never reports a loss.
  virtual bool lost(AudioDirection /*direction*/) { return false; }
};

// The real backend on the platform's audio library. Its callback threads ask
// for real-time priority through realtime when they first run.
std::unique_ptr<AudioBackend> make_sdl_audio_backend(const RealtimeCalls& realtime = system_realtime_calls());

}  // namespace qv
