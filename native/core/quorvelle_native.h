/*
 * The native half's C interface: 33 entry points, C linkage, plain C types.
 *
 * Text results follow one buffer rule: with a non-null buffer whose capacity
 * holds the text and its NUL, the text is copied and its length returned;
 * otherwise nothing is copied and the result is ~length, so -result is the
 * capacity a second call needs. 0 means there is nothing.
 *
 * A null handle or required string makes an entry return 0, nothing, or -96
 * for the input level. A null optional string counts as "".
 */
#ifndef QUORVELLE_NATIVE_H
#define QUORVELLE_NATIVE_H

#include <stdint.h>

#if defined(QV_BUILDING_NATIVE)
#define QV_API __attribute__((visibility("default")))
#else
#define QV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qv_client qv_client;

/* Process, identity and log */
QV_API int qv_init(void);
QV_API const char* qv_version(void);
QV_API void qv_set_log_file(const char* path, int level);
QV_API int qv_last_error(char* buffer, int capacity);
QV_API int qv_identity_load(const char* path);
QV_API int qv_identity_improve(const char* path, int target_level, int64_t try_budget);
QV_API int qv_identity_level(void);
QV_API int qv_identity_uid(char* buffer, int capacity);
QV_API int qv_audio_devices(int playback, char* buffer, int capacity);

/* Client handle and connection */
QV_API qv_client* qv_client_create(void);
QV_API void qv_client_destroy(qv_client* client);
QV_API int qv_client_connect(qv_client* client, const char* host, int port, const char* nickname, const char* password);
QV_API void qv_client_disconnect(qv_client* client, const char* reason);
/* 0 for an empty text, and for one over 1 MiB (qv_last_error then says why) */
QV_API int qv_client_send(qv_client* client, const char* command);
QV_API int qv_client_poll(qv_client* client, char* buffer, int capacity);
QV_API void qv_client_set_ticket(qv_client* client, const char* ticket);
QV_API int qv_client_state(qv_client* client);
QV_API uint16_t qv_client_id(qv_client* client);
QV_API int qv_client_ping(qv_client* client);

/* Audio */
QV_API float qv_audio_input_level_db(qv_client* client);
QV_API int qv_audio_is_transmitting(qv_client* client);
QV_API int qv_audio_play_file(qv_client* client, const char* path, float volume);
QV_API void qv_audio_set_client_muted(qv_client* client, int client_id, int muted);
QV_API int qv_audio_set_input_device(qv_client* client, const char* device_id);
QV_API int qv_audio_set_output_device(qv_client* client, const char* device_id);
QV_API void qv_audio_set_input_mode(qv_client* client, int mode);
QV_API void qv_audio_set_push_to_talk(qv_client* client, int pressed);
QV_API void qv_audio_set_vad_threshold_db(qv_client* client, float db);
QV_API void qv_audio_set_input_volume(qv_client* client, float gain);
QV_API void qv_audio_set_output_volume(qv_client* client, float gain);
QV_API void qv_audio_set_input_muted(qv_client* client, int muted);
QV_API void qv_audio_set_output_muted(qv_client* client, int muted);
QV_API void qv_audio_set_loopback(qv_client* client, int on);

#ifdef __cplusplus
}
#endif

#endif /* QUORVELLE_NATIVE_H */
