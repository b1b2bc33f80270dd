#pragma once
// A stand-in for the native library behind NativeApi, for tests of the
// bridge, the services and the view model that call through it. It keeps the
// buffer rule of the real interface (copy text + NUL when it fits, else
// return ~length) and records what it was asked. Install one with
// ScopedFakeNative.

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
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
  uint16_t client_id = 42;
  int ping = 17;
  float input_level_db = -12.5f;
  int identity_level = 0;
  int identity_load_result = 1;
  // Answers qv_identity_improve when set (it may run on a worker thread, so
  // set it before the call starts); otherwise the target level comes back.
  std::function<int(const char* path, int target_level, int64_t try_budget)> improve;
  int transmitting = 5;
  int connect_result = 1;

  // Records.
  int init_calls = 0;
  std::vector<qv_client*> destroyed;
  std::vector<int> poll_capacities;
  std::vector<int> device_capacities;
  std::vector<std::string> sent;
  std::vector<PlayCall> played;
  std::vector<bool> null_arguments;  // one entry per text argument seen by the text entries
  // Every audio setter, numeric or device, in call order, written as
  // "entry(arguments)": "input_muted(1)", "client_muted(5,0)",
  // "vad_threshold_db(-40)", "input_device(ab01)", "output_device()".
  std::vector<std::string> setter_calls;
  // Handles the setters were called with, one per entry of setter_calls.
  std::vector<qv_client*> setter_handles;
  std::vector<std::string> log_files;  // "path level"
  std::vector<std::string> identity_paths;
  std::vector<std::string> tickets;
  std::vector<std::string> connects;     // "host port nickname password"
  std::vector<std::string> disconnects;  // the reasons
};

inline FakeNativeState& Fake() {
  static FakeNativeState state;
  return state;
}

// The buffer rule of the native interface.
// What the engine was told of push to talk, in order: 1 pressed, 0 released.
inline std::vector<int> PushToTalkCalls() {
  std::vector<int> calls;
  for (const std::string& call : Fake().setter_calls) {
    if (call == "push_to_talk(1)") calls.push_back(1);
    if (call == "push_to_talk(0)") calls.push_back(0);
  }
  return calls;
}

inline int CopyText(const std::string& text, char* buffer, int capacity) {
  const int n = static_cast<int>(text.size());
  if (buffer == nullptr || capacity < n + 1) return ~n;
  std::memcpy(buffer, text.data(), text.size());
  buffer[n] = '\0';
  return n;
}

inline void NoteArgument(const char* text) { Fake().null_arguments.push_back(text == nullptr); }

inline std::string TextOf(const char* text) { return text == nullptr ? std::string() : std::string(text); }

// Shortest decimal form of a setter's number ("-40", "0.5").
inline std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

inline void NoteSetter(qv_client* client, const char* entry, std::initializer_list<double> numbers) {
  std::string call = std::string(entry) + '(';
  bool first = true;
  for (double number : numbers) {
    if (!first) call += ',';
    call += NumberText(number);
    first = false;
  }
  Fake().setter_calls.push_back(call + ')');
  Fake().setter_handles.push_back(client);
}

inline int NoteDeviceSetter(qv_client* client, const char* entry, const char* id) {
  NoteArgument(id);
  Fake().setter_calls.push_back(std::string(entry) + '(' + TextOf(id) + ')');
  Fake().setter_handles.push_back(client);
  return 1;
}

inline const NativeApi& FakeNativeTable() {
  static const NativeApi table = {
      .init = [] { return ++Fake().init_calls, 1; },
      .version = [] { return Fake().version; },
      .set_log_file =
          [](const char* path, int level) {
            NoteArgument(path);
            Fake().log_files.push_back(TextOf(path) + ' ' + std::to_string(level));
          },
      .last_error = [](char* buffer, int capacity) { return CopyText(Fake().last_error, buffer, capacity); },
      .identity_load =
          [](const char* path) {
            NoteArgument(path);
            Fake().identity_paths.push_back(TextOf(path));
            return Fake().identity_load_result;
          },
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
          [](qv_client*, const char* host, int port, const char* nickname, const char* password) {
            NoteArgument(host);
            NoteArgument(nickname);
            NoteArgument(password);
            Fake().connects.push_back(TextOf(host) + ' ' + std::to_string(port) + ' ' + TextOf(nickname) + ' ' +
                                      TextOf(password));
            return Fake().connect_result;
          },
      .client_disconnect =
          [](qv_client*, const char* reason) {
            NoteArgument(reason);
            Fake().disconnects.push_back(TextOf(reason));
          },
      .client_send =
          [](qv_client*, const char* command) {
            NoteArgument(command);
            // The native half refuses what the server could not reassemble.
            if (command == nullptr || *command == '\0' || std::strlen(command) > 1024 * 1024) return 0;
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
      .client_set_ticket =
          [](qv_client*, const char* ticket) {
            NoteArgument(ticket);
            Fake().tickets.push_back(TextOf(ticket));
          },
      .client_state = [](qv_client*) { return Fake().state; },
      .client_id = [](qv_client*) { return Fake().client_id; },
      .client_ping = [](qv_client*) { return Fake().ping; },
      .audio_input_level_db = [](qv_client*) { return Fake().input_level_db; },
      .audio_is_transmitting = [](qv_client*) { return Fake().transmitting; },
      .audio_play_file =
          [](qv_client* client, const char* path, float volume) {
            Fake().played.push_back({client, path == nullptr ? std::string() : std::string(path), volume});
            return 1;
          },
      .audio_set_client_muted =
          [](qv_client* client, int id, int muted) {
            NoteSetter(client, "client_muted", {double(id), double(muted)});
          },
      .audio_set_input_device = [](qv_client* client,
                                   const char* id) { return NoteDeviceSetter(client, "input_device", id); },
      .audio_set_output_device = [](qv_client* client,
                                    const char* id) { return NoteDeviceSetter(client, "output_device", id); },
      .audio_set_input_mode = [](qv_client* client, int mode) { NoteSetter(client, "input_mode", {double(mode)}); },
      .audio_set_push_to_talk = [](qv_client* client,
                                   int pressed) { NoteSetter(client, "push_to_talk", {double(pressed)}); },
      .audio_set_vad_threshold_db = [](qv_client* client,
                                       float db) { NoteSetter(client, "vad_threshold_db", {double(db)}); },
      .audio_set_input_volume = [](qv_client* client,
                                   float volume) { NoteSetter(client, "input_volume", {double(volume)}); },
      .audio_set_output_volume = [](qv_client* client,
                                    float volume) { NoteSetter(client, "output_volume", {double(volume)}); },
      .audio_set_input_muted = [](qv_client* client, int muted) { NoteSetter(client, "input_muted", {double(muted)}); },
      .audio_set_output_muted = [](qv_client* client,
                                   int muted) { NoteSetter(client, "output_muted", {double(muted)}); },
      .audio_set_loopback = [](qv_client* client, int on) { NoteSetter(client, "loopback", {double(on)}); },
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
