/*
 * Holds a constant table of the library's functions and one pointer to the table in use. Current()
 * reads that pointer at each call; a ScopedReplacement redirects it and puts the former table back
 * when destroyed. The pointer is a plain global without a lock, so it must not be swapped while
 * another thread may call Current().
 */
#include "interop/NativeApi.h"

namespace Quorvelle::Interop {

namespace {

constexpr NativeApi kLibrary = {
    .init = ::qv_init,
    .version = ::qv_version,
    .set_log_file = ::qv_set_log_file,
    .last_error = ::qv_last_error,
    .identity_load = ::qv_identity_load,
    .identity_improve = ::qv_identity_improve,
    .identity_level = ::qv_identity_level,
    .identity_uid = ::qv_identity_uid,
    .audio_devices = ::qv_audio_devices,
    .client_create = ::qv_client_create,
    .client_destroy = ::qv_client_destroy,
    .client_connect = ::qv_client_connect,
    .client_disconnect = ::qv_client_disconnect,
    .client_send = ::qv_client_send,
    .client_poll = ::qv_client_poll,
    .client_set_ticket = ::qv_client_set_ticket,
    .client_state = ::qv_client_state,
    .client_id = ::qv_client_id,
    .client_ping = ::qv_client_ping,
    .audio_input_level_db = ::qv_audio_input_level_db,
    .audio_is_transmitting = ::qv_audio_is_transmitting,
    .audio_play_file = ::qv_audio_play_file,
    .audio_set_client_muted = ::qv_audio_set_client_muted,
    .audio_set_input_device = ::qv_audio_set_input_device,
    .audio_set_output_device = ::qv_audio_set_output_device,
    .audio_set_input_mode = ::qv_audio_set_input_mode,
    .audio_set_push_to_talk = ::qv_audio_set_push_to_talk,
    .audio_set_vad_threshold_db = ::qv_audio_set_vad_threshold_db,
    .audio_set_input_volume = ::qv_audio_set_input_volume,
    .audio_set_output_volume = ::qv_audio_set_output_volume,
    .audio_set_input_muted = ::qv_audio_set_input_muted,
    .audio_set_output_muted = ::qv_audio_set_output_muted,
    .audio_set_loopback = ::qv_audio_set_loopback,
};

// Fails when a pointer joins or leaves the struct without a change here. An entry missing from the
// initializer above passes unnoticed and would be null.
static_assert(sizeof(NativeApi) == 33 * sizeof(void (*)()), "one pointer per entry of the C interface");

const NativeApi* g_current = &kLibrary;

}  // namespace

const NativeApi& NativeApi::Library() { return kLibrary; }

const NativeApi& NativeApi::Current() { return *g_current; }

// Remembers the table in use rather than the default one, so replacements can nest; they must end
// in reverse order of creation.
NativeApi::ScopedReplacement::ScopedReplacement(const NativeApi& table) : previous_(g_current) { g_current = &table; }

NativeApi::ScopedReplacement::~ScopedReplacement() { g_current = previous_; }

}  // namespace Quorvelle::Interop
