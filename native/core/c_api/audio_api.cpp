// Audio entries: the device list, sound files, local mutes and the settings,
// each passed straight to the client's engine.
#include "core/c_api/api_state.h"
#include "core/command.h"
#include "core/quorvelle_native.h"
#include "core/text_result.h"

using qv::api::guarded;
using qv::api::guarded_void;

namespace {

// What a null client reads as its input level.
constexpr float kSilentLevelDb = -96.0f;

// Builds one "devicelist" command with a record for each device.
std::string device_list_text(bool playback) {
  qv::Command list("devicelist");
  bool first = true;
  for (const qv::DeviceEntry& device : qv::AudioEngine::list_devices(playback)) {
    // A new record is opened before each device but the first, so two devices give one separator
    // and no empty record at either end.
    if (!first) list.new_record();
    first = false;
    list.add("id", device.id);
    list.add("name", device.name);
    list.add("default", device.is_default ? "1" : "0");
  }
  return list.serialize();
}

}  // namespace

extern "C" {

// Needs no client, so a caller can offer the devices before it creates one. An exception while
// listing gives 0.
int qv_audio_devices(int playback, char* buffer, int capacity) {
  return guarded(0, [&] { return qv::copy_text_result(device_list_text(playback != 0), buffer, capacity); });
}

// The level and the transmitting flag are single atomic loads, so these reads take no lock and can
// be polled often.
float qv_audio_input_level_db(qv_client* client) {
  return client == nullptr ? kSilentLevelDb : client->client.audio().input_level_db.load();
}

int qv_audio_is_transmitting(qv_client* client) {
  return client != nullptr && client->client.audio().transmitting.load() ? 1 : 0;
}

int qv_audio_play_file(qv_client* client, const char* path, float volume) {
  if (client == nullptr || path == nullptr) return 0;
  // A file the engine refuses and an exception both come back as 0.
  return guarded(0, [&] { return client->client.audio().play_file(path, volume) ? 1 : 0; });
}

void qv_audio_set_client_muted(qv_client* client, int client_id, int muted) {
  if (client == nullptr) return;
  // Keeps the low 16 bits, going through unsigned so that negative values are well defined: 65537
  // becomes 1 and -1 becomes 65535.
  const auto id = static_cast<uint16_t>(static_cast<unsigned>(client_id) & 0xFFFFu);
  guarded_void([&] { client->client.audio().set_client_muted(id, muted != 0); });
}

int qv_audio_set_input_device(qv_client* client, const char* device_id) {
  if (client == nullptr) return 0;
  // Goes through the client, not the engine, because the client also queues an event when the
  // device does not open. A null id is passed on as the empty id.
  return guarded(
      0, [&] { return client->client.set_input_device(device_id != nullptr ? device_id : "") ? 1 : 0; });
}

int qv_audio_set_output_device(qv_client* client, const char* device_id) {
  if (client == nullptr) return 0;
  return guarded(
      0, [&] { return client->client.set_output_device(device_id != nullptr ? device_id : "") ? 1 : 0; });
}

// This setter and those below swap one atomic value and drop the old one. Each setting changes on
// its own: two calls in a row are not seen by the engine as one step.
void qv_audio_set_input_mode(qv_client* client, int mode) {
  if (client != nullptr) client->client.audio().input_mode.exchange(mode);
}

// The state is held until the next call, so the caller has to report the release as well as the
// press.
void qv_audio_set_push_to_talk(qv_client* client, int pressed) {
  if (client != nullptr) client->client.audio().ptt_pressed.exchange(pressed != 0);
}

void qv_audio_set_vad_threshold_db(qv_client* client, float db) {
  if (client != nullptr) client->client.audio().vad_threshold_db.exchange(db);
}

void qv_audio_set_input_volume(qv_client* client, float gain) {
  if (client != nullptr) client->client.audio().input_volume.exchange(gain);
}

void qv_audio_set_output_volume(qv_client* client, float gain) {
  if (client != nullptr) client->client.audio().output_volume.exchange(gain);
}

void qv_audio_set_input_muted(qv_client* client, int muted) {
  if (client != nullptr) client->client.audio().input_muted.exchange(muted != 0);
}

void qv_audio_set_output_muted(qv_client* client, int muted) {
  if (client != nullptr) client->client.audio().output_muted.exchange(muted != 0);
}

void qv_audio_set_loopback(qv_client* client, int on) {
  if (client != nullptr) client->client.audio().loopback.exchange(on != 0);
}

}  // extern "C"
