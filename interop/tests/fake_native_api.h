#pragma once
// A stand-in for the native library behind NativeApi, for tests of the
// bridge and of the services that call through it. It keeps the buffer rule
// of the real interface (copy text + NUL when it fits, else return ~length)
// and records what it was asked. Install one with ScopedFakeNative.

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "interop/NativeApi.h"

namespace Quorvelle::Interop::Testing {

struct PlayCall {
  qv_client* handle;
  std::string path;
  float volume;
};

struct FakeNativeState {
  // Answers.
  qv_client* handle_to_create = nullptr;
  const char* version = "9.8.7";
  std::string identity_uid;
  std::string last_error;
  std::string devices_text = "devicelist";
  std::deque<std::string> events;
  int state = 0;
  int identity_level = 0;
  float input_level_db = -12.5f;
  // Answers qv_identity_improve when set (it may run on a worker thread, so
  // set it before the call starts); otherwise the target level comes back.
  std::function<int(const char* path, int target_level, int64_t try_budget)> improve;

  // Records.
  int init_calls = 0;
  std::vector<qv_client*> destroyed;
  std::vector<int> poll_capacities;
  std::vector<int> device_capacities;
  std::vector<std::string> sent;
  std::vector<PlayCall> played;
  std::vector<bool> null_arguments;  // one entry per text argument seen by the text entries
  std::vector<std::pair<qv_client*, int>> loopback;
};

inline FakeNativeState& Fake() {
  static FakeNativeState state;
  return state;
}

// The buffer rule of the native interface.
inline int CopyText(const std::string& text, char* buffer, int capacity) {
  const int n = static_cast<int>(text.size());
  if (buffer == nullptr || capacity < n + 1) return ~n;
  std::memcpy(buffer, text.data(), text.size());
  buffer[n] = '\0';
  return n;
}

inline void NoteArgument(const char* text) { Fake().null_arguments.push_back(text == nullptr); }

inline const NativeApi& FakeNativeTable() {
  static const NativeApi table = {
      .init = [] { return ++Fake().init_calls, 1; },
      .version = [] { return Fake().version; },
      .set_log_file = [](const char* path, int) { NoteArgument(path); },
      .last_error = [](char* buffer, int capacity) { return CopyText(Fake().last_error, buffer, capacity); },
      .identity_load = [](const char* path) { return NoteArgument(path), 1; },
      .identity_improve =
          [](const char* path, int level, int64_t budget) {
            if (Fake().improve) return Fake().improve(path, level, budget);
            return NoteArgument(path), level;
          },
      .identity_level = [] { return Fake().identity_level; },
      .identity_uid = [](char* buffer, int capacity) { return CopyText(Fake().identity_uid, buffer, capacity); },
      .audio_devices =
          [](int, char* buffer, int capacity) {
            Fake().device_capacities.push_back(capacity);
            return CopyText(Fake().devices_text, buffer, capacity);
          },
      .client_create = [] { return Fake().handle_to_create; },
      .client_destroy = [](qv_client* client) { Fake().destroyed.push_back(client); },
      .client_connect =
          [](qv_client*, const char* host, int, const char* nickname, const char* password) {
            NoteArgument(host);
            NoteArgument(nickname);
            NoteArgument(password);
            return 1;
          },
      .client_disconnect = [](qv_client*, const char* reason) { NoteArgument(reason); },
      .client_send =
          [](qv_client*, const char* command) {
            NoteArgument(command);
            if (command == nullptr || *command == '\0') return 0;
            Fake().sent.emplace_back(command);
            return 1;
          },
      .client_poll =
          [](qv_client*, char* buffer, int capacity) {
            Fake().poll_capacities.push_back(capacity);
            if (Fake().events.empty()) return 0;
            const int n = CopyText(Fake().events.front(), buffer, capacity);
            if (n >= 0) Fake().events.pop_front();
            return n;
          },
      .client_set_ticket = [](qv_client*, const char* ticket) { NoteArgument(ticket); },
      .client_state = [](qv_client*) { return Fake().state; },
      .client_id = [](qv_client*) { return uint16_t{42}; },
      .client_ping = [](qv_client*) { return 17; },
      .audio_input_level_db = [](qv_client*) { return Fake().input_level_db; },
      .audio_is_transmitting = [](qv_client*) { return 5; },
      .audio_play_file =
          [](qv_client* client, const char* path, float volume) {
            Fake().played.push_back({client, path == nullptr ? std::string() : std::string(path), volume});
            return 1;
          },
      .audio_set_client_muted = [](qv_client*, int, int) {},
      .audio_set_input_device = [](qv_client*, const char* id) { return NoteArgument(id), 1; },
      .audio_set_output_device = [](qv_client*, const char* id) { return NoteArgument(id), 1; },
      .audio_set_input_mode = [](qv_client*, int) {},
      .audio_set_push_to_talk = [](qv_client*, int) {},
      .audio_set_vad_threshold_db = [](qv_client*, float) {},
      .audio_set_input_volume = [](qv_client*, float) {},
      .audio_set_output_volume = [](qv_client*, float) {},
      .audio_set_input_muted = [](qv_client*, int) {},
      .audio_set_output_muted = [](qv_client*, int) {},
      .audio_set_loopback = [](qv_client* client, int on) { Fake().loopback.emplace_back(client, on); },
  };
  return table;
}

// Fresh fake state, installed as the table in use while this lives.
class ScopedFakeNative {
 public:
  ScopedFakeNative() : replacement_((Fake() = FakeNativeState{}, FakeNativeTable())) {
    Fake().handle_to_create = reinterpret_cast<qv_client*>(&handle_storage_);
  }
  qv_client* handle() const { return Fake().handle_to_create; }

 private:
  int handle_storage_ = 0;
  NativeApi::ScopedReplacement replacement_;
};

}  // namespace Quorvelle::Interop::Testing
