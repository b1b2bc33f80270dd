/* The C interface as a C program sees it: every entry with null arguments,
 * and the buffer rule of the four entries that hand out text. Links only
 * against the shared library and its public header. */
#define _DEFAULT_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "core/quorvelle_native.h"

static int g_failures = 0;

#define CHECK(condition)                                                            \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++g_failures;                                                                 \
    }                                                                               \
  } while (0)

static void null_arguments(void) {
  char buffer[64];
  qv_client_destroy(NULL);
  CHECK(qv_identity_load(NULL) == 0);
  CHECK(qv_client_connect(NULL, "127.0.0.1", 9987, "guest", NULL) == 0);
  qv_client_disconnect(NULL, "bye");
  qv_client_disconnect(NULL, NULL);
  CHECK(qv_client_send(NULL, "chat") == 0);
  CHECK(qv_client_poll(NULL, buffer, (int)sizeof buffer) == 0);
  qv_client_set_ticket(NULL, "ticket");
  CHECK(qv_client_state(NULL) == 0);
  CHECK(qv_client_id(NULL) == 0);
  CHECK(qv_client_ping(NULL) == 0);
  CHECK(qv_audio_input_level_db(NULL) == -96.0f);
  CHECK(qv_audio_is_transmitting(NULL) == 0);
  CHECK(qv_audio_play_file(NULL, "x.wav", 1.0f) == 0);
  qv_audio_set_client_muted(NULL, 5, 1);
  CHECK(qv_audio_set_input_device(NULL, "") == 0);
  CHECK(qv_audio_set_output_device(NULL, "") == 0);
  qv_audio_set_input_mode(NULL, 1);
  qv_audio_set_push_to_talk(NULL, 1);
  qv_audio_set_vad_threshold_db(NULL, -30.0f);
  qv_audio_set_input_volume(NULL, 0.5f);
  qv_audio_set_output_volume(NULL, 0.5f);
  qv_audio_set_input_muted(NULL, 1);
  qv_audio_set_output_muted(NULL, 1);
  qv_audio_set_loopback(NULL, 1);
  qv_set_log_file(NULL, 2);
}

static void null_strings_on_a_handle(qv_client* client) {
  char before[256];
  char after[256];
  const int before_length = qv_last_error(before, (int)sizeof before);
  CHECK(qv_client_connect(client, NULL, 9987, "guest", NULL) == 0);
  CHECK(qv_client_connect(client, "127.0.0.1", 9987, NULL, NULL) == 0);
  /* A missing required string fails before anything else: the last error stays. */
  CHECK(qv_last_error(after, (int)sizeof after) == before_length);
  CHECK(before_length >= 0 && strcmp(before, after) == 0);
  CHECK(qv_client_send(client, NULL) == 0);
  CHECK(qv_client_send(client, "") == 0);
  CHECK(qv_audio_play_file(client, NULL, 1.0f) == 0);
  /* Optional strings count as empty: the system default device. */
  CHECK(qv_audio_set_input_device(client, NULL) == 1);
  CHECK(qv_audio_set_output_device(client, NULL) == 1);
  qv_client_set_ticket(client, NULL);
  qv_client_disconnect(client, NULL);
  CHECK(qv_client_state(client) == 0);
}

/* Before anything fails the last error is empty: 0 with room for the NUL, -1 without. */
static void empty_last_error(void) {
  char buffer[4] = "xyz";
  CHECK(qv_last_error(NULL, 0) == -1);
  CHECK(qv_last_error(buffer, 0) == -1);
  CHECK(qv_last_error(buffer, 1) == 0);
  CHECK(buffer[0] == '\0');
}

static void text_buffer_rule(int (*read)(char*, int), const char* expected) {
  const int length = (int)strlen(expected);
  char buffer[1024];
  memset(buffer, 'x', sizeof buffer);
  CHECK(read(NULL, 1024) == -(length + 1));
  CHECK(read(buffer, length) == -(length + 1));
  CHECK(buffer[0] == 'x');
  CHECK(read(buffer, length + 1) == length);
  CHECK(strcmp(buffer, expected) == 0);
}

static int read_last_error(char* buffer, int capacity) { return qv_last_error(buffer, capacity); }

static void without_identity(void) {
  qv_client* client = qv_client_create();
  CHECK(client != NULL);
  CHECK(qv_identity_level() == 0);
  CHECK(qv_identity_uid(NULL, 0) == 0);
  CHECK(qv_identity_improve(NULL, 8, 100) == 0);
  CHECK(qv_client_connect(client, "127.0.0.1", 9987, "guest", NULL) == 0);
  text_buffer_rule(read_last_error, "call qv_identity_load first");
  qv_client_destroy(client);
}

static void with_identity(const char* folder) {
  char path[512];
  char uid[256];
  snprintf(path, sizeof path, "%s/identity.txt", folder);
  CHECK(qv_identity_load(path) == 1);
  CHECK(qv_identity_level() >= 8);
  CHECK(qv_identity_uid(NULL, 0) == -29);
  CHECK(qv_identity_uid(uid, 28) == -29);
  CHECK(qv_identity_uid(uid, (int)sizeof uid) == 28);
  CHECK(strlen(uid) == 28 && uid[27] == '=');
  /* A target at or below the level returns it at once, and still writes the file. */
  CHECK(unlink(path) == 0);
  CHECK(qv_identity_improve(path, 1, 0) == qv_identity_level());
  CHECK(access(path, R_OK) == 0);
  CHECK(qv_identity_improve(NULL, 1, -5) == qv_identity_level());
  unlink(path);
}

static void device_list(void) {
  for (int playback = 0; playback <= 1; ++playback) {
    const int first = qv_audio_devices(playback, NULL, 0);
    CHECK(first < 0);
    char* buffer = malloc((size_t)-first);
    CHECK(buffer != NULL);
    if (buffer == NULL) return;
    const int length = qv_audio_devices(playback, buffer, -first);
    CHECK(length == -first - 1);
    CHECK(strncmp(buffer, "devicelist", 10) == 0);
    free(buffer);
  }
}

/* An audio backend that cannot start lists nothing: the text is "devicelist"
 * alone. Needs no client to hold the audio subsystem meanwhile. */
static void device_list_without_a_backend(void) {
  char buffer[16];
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  CHECK(qv_audio_devices(1, NULL, 0) == -11);
  CHECK(qv_audio_devices(0, buffer, 10) == -11);
  CHECK(qv_audio_devices(0, buffer, 11) == 10);
  CHECK(strcmp(buffer, "devicelist") == 0);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

static int poll_from(qv_client* client, char* buffer, int capacity) { return qv_client_poll(client, buffer, capacity); }

static void event_poll(void) {
  qv_client* client = qv_client_create();
  char buffer[64];
  memset(buffer, 'x', sizeof buffer);
  CHECK(qv_client_poll(client, buffer, (int)sizeof buffer) == 0);
  /* Nothing listens on the discard port: the attempt starts and waits. */
  CHECK(qv_client_connect(client, "127.0.0.1", 9, "guest", NULL) == 1);
  CHECK(qv_client_state(client) == 1);
  CHECK(poll_from(client, NULL, 100) == -29);
  CHECK(poll_from(client, buffer, 28) == -29);
  CHECK(buffer[0] == 'x');
  CHECK(poll_from(client, buffer, 29) == 28);
  CHECK(strcmp(buffer, "notifyconnectstatus status=1") == 0);
  qv_audio_set_input_mode(client, 7);
  qv_audio_set_client_muted(client, 70000, 1);
  CHECK(qv_audio_input_level_db(client) <= 0.0f);
  CHECK(qv_audio_is_transmitting(client) == 0);
  qv_client_disconnect(client, NULL);
  CHECK(qv_client_state(client) == 0);
  qv_client_destroy(client);
}

/* A text is taken only while a connection is being made or held: without
 * one nothing would send it, and the next connect empties the queue. */
static void send_needs_a_connection(void) {
  qv_client* client = qv_client_create();
  CHECK(qv_client_send(client, "chat msg=early") == 0);
  text_buffer_rule(read_last_error, "not connected");
  CHECK(qv_client_connect(client, "127.0.0.1", 9, "guest", NULL) == 1);
  CHECK(qv_client_send(client, "chat msg=while\\sconnecting") == 1);
  qv_client_disconnect(client, NULL);
  CHECK(qv_client_send(client, "chat msg=late") == 0);
  text_buffer_rule(read_last_error, "not connected");
  qv_client_destroy(client);
}

int main(void) {
  char folder[] = "/tmp/qv-c-abi-XXXXXX";
  if (mkdtemp(folder) == NULL) return 1;
  CHECK(strcmp(qv_version(), "0.3.0") == 0);
  CHECK(qv_init() == 1);
  empty_last_error();
  null_arguments();
  without_identity();
  with_identity(folder);
  {
    qv_client* client = qv_client_create();
    null_strings_on_a_handle(client);
    qv_client_destroy(client);
  }
  device_list();
  event_poll();
  send_needs_a_connection();
  device_list_without_a_backend();
  rmdir(folder);
  if (g_failures == 0) printf("c_abi_test: all checks passed\n");
  return g_failures == 0 ? 0 : 1;
}
