#pragma once
// The voice half of one native client: capture and playback devices, the
// transmit decision and Opus encoder, one jitter buffer per remote talker, the
// playback mixer, the microphone test and sound files.
//
// Threads: the interface thread (start, stop, devices, settings, local mutes),
// any thread (sound files), the client's network thread (captured frames out, voice in,
// talkers leaving) and the backend's capture and playback callback threads.
// The settings and the two outputs are single atomics, read at the next frame.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "audio/audio_backend.h"
#include "audio/audio_constants.h"
#include "audio/output_limiter.h"
#include "audio/sample_ring.h"
#include "audio/sound_cache.h"
#include "audio/sound_file.h"

struct OpusEncoder;

namespace qv {

struct VoiceStream;

// One device of a device list.
struct DeviceEntry {
  std::string id;  // 512 lowercase hex characters (see audio/device_id.h)
  std::string name;
  bool is_default = false;
};

// Local settings of one talker; they outlive the talker's stream.
struct StreamSettings {
  float gain = 1.0f;
  bool muted = false;
};

// The backend and what the engine has taken from it. Interface thread only.
struct AudioDevices {
  std::unique_ptr<AudioBackend> backend;
  bool context_ready = false;
  bool capture_open = false;
  bool playback_open = false;
  // Lost while running and not open again yet; retried from the watch.
  bool capture_lost = false;
  bool playback_lost = false;
  int64_t next_watch_ms = 0;
  int64_t next_reopen_ms = 0;
};

struct OpusEncoderDeleter {
  void operator()(OpusEncoder* encoder) const;
};

class AudioEngine {
 public:
  // The real backend; nothing is asked of it until the first start.
  AudioEngine();
  // Any backend (tests use a fake one).
  explicit AudioEngine(std::unique_ptr<AudioBackend> backend);
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  // ---- Life of the devices (interface thread) ----

  // Takes the backend on first use, makes the encoder and opens both devices;
  // true when at least one device runs. True at once when already running.
  bool start();
  // Closes both devices (emptying the capture queue), drops every stream and
  // empties the loopback and sound queues, so nothing of this connection
  // plays at the start of the next; the per-talker settings stay. Idempotent.
  void stop();
  // Store the device id (empty or undecodable: the system default). While
  // running, both devices are reopened and the result is that of the opening.
  bool set_input_device(const std::string& id);
  bool set_output_device(const std::string& id);
  // The text of the last failure of start, the encoder or a device opening;
  // never cleared. Interface thread.
  const std::string& last_error() const { return last_error_; }
  // What the last opening of the devices (by start or a device change)
  // could not open or start, each direction's text joined by "; "; empty
  // when both run. Taking it clears it, so one opening is told once.
  // Interface thread.
  std::string take_device_problem();
  // Called often on the interface thread (each event poll), with the time:
  // at most every kDeviceWatchIntervalMs, a device that stopped by itself is
  // closed and told once through take_device_problem ("the playback device
  // was lost", also logged), then tried again every kDeviceReopenIntervalMs
  // until it opens; a device change reopens it at once. Nothing while stopped.
  void watch_devices(int64_t now_ms);
  // True between a successful start and the next stop.
  bool running() const { return running_; }

  // ---- Talkers ----

  // One received voice packet (network thread): the Opus bytes after the
  // voice header; length 0 is the talker's end of talk. A new talker gets a
  // stream while fewer than kMaxVoiceStreams exist, or in place of the one
  // silent longest when that one has been silent kStreamEvictionSilenceMs;
  // otherwise its packet is dropped.
  void on_voice(uint16_t client_id, uint16_t sequence, const uint8_t* data, size_t length);
  // Drops the talker's stream; its settings stay.
  void remove_stream(uint16_t client_id);
  // Drops every stream; the settings stay.
  void clear_streams();
  // Local mute of one talker, kept across its streams (interface thread).
  void set_client_muted(uint16_t client_id, bool muted);
  // Talkers that have a stream now.
  size_t stream_count();
  bool has_stream(uint16_t client_id);

  // ---- Outgoing voice (network thread) ----

  // Called on the capture thread each time a captured block leaves at least
  // one whole frame queued and that frame may change what is sent (see
  // frame_wants_sender), so the consumer need not look for frames on a timer
  // and is not woken for frames it would drop. Frames left queued are still
  // taken at its next turn. Set before the devices first start; it must not
  // block.
  void set_frame_listener(std::function<void()> listener) { frame_listener_ = std::move(listener); }

  // Moves the 960 oldest captured samples into frame (also into the loopback
  // queue while the microphone test is on); false, frame untouched, when
  // fewer are queued.
  bool pop_capture_frame(std::vector<float>& frame);
  // The transmit decision for one frame, also stored in transmitting.
  bool should_transmit(const std::vector<float>& frame);
  // Makes the Opus encoder when there is none; false (and last_error) when it
  // cannot be made.
  bool ensure_encoder();
  // Encodes the first 960 samples into out (room for max_bytes); the byte
  // count, or 0 when there is nothing to send.
  int encode_frame(const std::vector<float>& frame, uint8_t* out, int max_bytes);

  // ---- Backend callbacks (also driven directly by tests and benchmarks) ----

  // One captured block: gain and mute, level, into the capture queue.
  // One capture thread at a time.
  void on_capture(const float* input, uint32_t frames);
  // Fills output with the mix of the talkers, the loopback and sound queues.
  void mix_playback(float* output, uint32_t frames);

  // ---- Other entry points ----

  // The devices of one direction (true: playback), each with its id; empty
  // when the backend cannot start or enumerate. Needs no engine.
  static std::vector<DeviceEntry> list_devices(bool playback);
  static std::vector<DeviceEntry> list_devices(AudioBackend& backend, bool playback);

  // Decodes a WAV, FLAC or MP3 file on the caller's thread (once: the
  // samples are kept until the file changes), scales them by volume and
  // queues them for playback; false when it cannot be decoded,
  // yields nothing, or no playback device is open. Any thread: callers
  // decode one at a time through the shared cache.
  bool play_file(const std::string& path, float volume);

  // Level of a block in dB: -96 for an empty block or an RMS at or below 1e-7.
  static float level_db(const float* samples, size_t count);

  // ---- Settings (interface thread stores, audio threads load) ----
  std::atomic<int32_t> input_mode{0};  // 0 voice activation, 1 push to talk, 2 continuous; others act as 0
  std::atomic<bool> ptt_pressed{false};
  std::atomic<float> vad_threshold_db{-40.0f};
  std::atomic<float> input_volume{1.0f};
  std::atomic<float> output_volume{1.0f};
  std::atomic<bool> input_muted{false};
  std::atomic<bool> output_muted{false};
  std::atomic<bool> loopback{false};

  // ---- Outputs ----
  std::atomic<float> input_level_db{kSilenceDb};  // level of the last captured block
  std::atomic<bool> transmitting{false};          // the last transmit decision

 private:
  // Capture thread: false only when the frames of a block at this level
  // would be dropped unsent with nothing else to do: nothing is being sent
  // (so no end of talk is due), the microphone test is off, and the input
  // mode and the level keep transmission closed. The level is the block's;
  // the device period is one frame, so it is the frame's.
  bool frame_wants_sender(float block_level_db) const;
  bool open_devices();
  void close_devices();
  bool open_device(AudioDirection direction);
  OpenResult start_device(AudioDirection direction);
  void close_device(AudioDirection direction);
  bool reopen_devices();
  static void capture_callback(void* user, float* samples, uint32_t frames);
  static void playback_callback(void* user, float* samples, uint32_t frames);
  void mix_streams(float* output, size_t frames);
  VoiceStream* stream_for_new_talker(uint16_t client_id, int64_t now, std::unique_ptr<VoiceStream>& evicted);

  std::unique_ptr<AudioDevices> devices_;
  std::unique_ptr<OpusEncoder, OpusEncoderDeleter> encoder_;

  std::mutex capture_mutex_;
  SampleRing capture_queue_{kCaptureQueueSamples};
  std::function<void()> frame_listener_;

  // Two locks for the talkers, always taken in this order. The receive lock
  // guards the stream settings and each stream's receiving half; the mix
  // lock each stream's playing half. The map itself changes only under
  // both, so either one is enough to walk it. The playback callback waits
  // only for the mix lock, which is never held while decoding or while a
  // decoder is made or freed; it may try for the receive lock too (never
  // waiting, so the order cannot deadlock) to conceal a late packet.
  std::mutex receive_mutex_;
  std::mutex mix_mutex_;
  std::unordered_map<uint16_t, std::unique_ptr<VoiceStream>> streams_;
  std::unordered_map<uint16_t, StreamSettings> stream_settings_;

  OutputLimiter output_limiter_;  // playback thread only
  bool voice_was_muted_ = false;  // playback thread only

  std::mutex loopback_mutex_;
  SampleRing loopback_queue_{kLoopbackQueueSamples};

  // Whether the playback device is open, for the threads that play files;
  // under sound_mutex_, so no sound is queued after a close has emptied the
  // queue.
  bool sound_playable();
  void set_sound_playable(bool playable);

  std::mutex sound_mutex_;
  SampleRing sound_queue_{kSoundQueueSamples};
  bool sound_playable_ = false;  // under sound_mutex_
  // Never held together with sound_mutex_.
  std::mutex sound_cache_mutex_;
  SoundCache sound_cache_{decode_sound_samples};  // under sound_cache_mutex_

  std::string input_device_id_;
  std::string output_device_id_;
  std::string last_error_;
  std::string device_problem_;
  int64_t vad_hold_until_ms_ = 0;  // network thread only
  bool running_ = false;           // interface thread only

  // The capture callback's private block: gain and clamp are applied here
  // before the capture lock is taken. Longer blocks keep only what the queue
  // can hold.
  std::array<float, kCaptureQueueSamples> capture_block_{};
};

}  // namespace qv
