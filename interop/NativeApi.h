#pragma once
// The 33 entry points of the native library as one table of function
// pointers. Every call from the application into the native half goes
// through NativeApi::Current(), so tests can put fakes in its place; the
// default table holds the library's own functions.

#include "native/core/quorvelle_native.h"

namespace Quorvelle::Interop {

struct NativeApi {
  // Process, identity and log
  decltype(&::qv_init) init;
  decltype(&::qv_version) version;
  decltype(&::qv_set_log_file) set_log_file;
  decltype(&::qv_last_error) last_error;
  decltype(&::qv_identity_load) identity_load;
  decltype(&::qv_identity_improve) identity_improve;
  decltype(&::qv_identity_level) identity_level;
  decltype(&::qv_identity_uid) identity_uid;
  decltype(&::qv_audio_devices) audio_devices;
  // Client handle and connection
  decltype(&::qv_client_create) client_create;
  decltype(&::qv_client_destroy) client_destroy;
  decltype(&::qv_client_connect) client_connect;
  decltype(&::qv_client_disconnect) client_disconnect;
  decltype(&::qv_client_send) client_send;
  decltype(&::qv_client_poll) client_poll;
  decltype(&::qv_client_set_ticket) client_set_ticket;
  decltype(&::qv_client_state) client_state;
  decltype(&::qv_client_id) client_id;
  decltype(&::qv_client_ping) client_ping;
  // Audio
  decltype(&::qv_audio_input_level_db) audio_input_level_db;
  decltype(&::qv_audio_is_transmitting) audio_is_transmitting;
  decltype(&::qv_audio_play_file) audio_play_file;
  decltype(&::qv_audio_set_client_muted) audio_set_client_muted;
  decltype(&::qv_audio_set_input_device) audio_set_input_device;
  decltype(&::qv_audio_set_output_device) audio_set_output_device;
  decltype(&::qv_audio_set_input_mode) audio_set_input_mode;
  decltype(&::qv_audio_set_push_to_talk) audio_set_push_to_talk;
  decltype(&::qv_audio_set_vad_threshold_db) audio_set_vad_threshold_db;
  decltype(&::qv_audio_set_input_volume) audio_set_input_volume;
  decltype(&::qv_audio_set_output_volume) audio_set_output_volume;
  decltype(&::qv_audio_set_input_muted) audio_set_input_muted;
  decltype(&::qv_audio_set_output_muted) audio_set_output_muted;
  decltype(&::qv_audio_set_loopback) audio_set_loopback;

  // The native library's functions.
  static const NativeApi& Library();

  // The table in use: Library() unless a test replaced it.
  static const NativeApi& Current();

  // Puts another table in use while it lives (interface thread only; the
  // table must outlive it).
  class ScopedReplacement {
   public:
    explicit ScopedReplacement(const NativeApi& table);
    ~ScopedReplacement();
    ScopedReplacement(const ScopedReplacement&) = delete;
    ScopedReplacement& operator=(const ScopedReplacement&) = delete;

   private:
    const NativeApi* previous_;
  };
};

}  // namespace Quorvelle::Interop
