/*
 * The native half's C interface: 33 entry points, C linkage, plain C types.
 * No entry lets a C++ exception out; every failure shows in the result.
 *
 * Text results follow one buffer rule: with a non-null buffer whose capacity
 * holds the text and its NUL, the text is copied and its length returned;
 * otherwise nothing is copied and the result is ~length, so -result is the
 * capacity a second call needs. 0 means there is nothing. The caller owns
 * every buffer; the library keeps no pointer to it after the call.
 *
 * Strings passed in are NUL-terminated UTF-8 owned by the caller and copied
 * before the entry returns. A null handle or required string makes an entry
 * return 0, nothing, or -96 for the input level. A null optional string
 * counts as "".
 *
 * Threads. "Any thread" entries may be called from several threads at once.
 * The entries marked "handle's thread" must all come from one thread per
 * handle (the one that connects, disconnects and destroys it), never at the
 * same time as each other; the library runs one network thread per connected
 * handle of its own. Entries that wait say so; all others return at once.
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

/* ---- Process, identity and log ---- */

/* Any thread. Readies the crypto library; 1 when it is ready, else 0. Needed
 * by nothing else: qv_client_create does the same. */
QV_API int qv_init(void);

/* Any thread. "0.3.0": a static text, never freed or changed. */
QV_API const char* qv_version(void);

/* Any thread. Log lines of `level` and more severe are appended to the file
 * at `path` (optional: "" or null stops file logging); a file that cannot be
 * opened is passed over. Levels: 0 errors, 1 warnings, 2 information,
 * 3 debug, 4 trace. */
QV_API void qv_set_log_file(const char* path, int level);

/* Any thread. The last error text under the buffer rule; set only by
 * qv_client_connect, qv_client_send and qv_identity_load, never cleared.
 * Answers while qv_identity_improve searches. */
QV_API int qv_last_error(char* buffer, int capacity);

/* Any thread; waits. Reads the identity from the first line of the file at
 * `path` (required), or, when the file is missing or unreadable, makes a new
 * one (up to 2,000,000 hashes: seconds) and writes it there, readable by the
 * owner only. A named pipe or a folder at `path` is not waited on or
 * replaced. 1 on success; 0 when the new identity cannot be written or kept
 * there: the last error, also logged as a warning, names the file and the
 * system's reason ("cannot write the identity file PATH: No space left on
 * device"); the identity loaded before stays. */
QV_API int qv_identity_load(const char* path);

/* Any thread; waits: meant for a background thread. Searches up to
 * `try_budget` hashes (1,000,000 when not above 0) for `target_level` and
 * returns the level reached; 0 when no identity is loaded. When `path` is
 * not null the identity file is rewritten, whether or not the level rose (a
 * target at or below the current level returns at once and only writes);
 * a failed write is logged as a warning with its reason. The search runs on
 * a copy of the identity without the process-wide lock, so no other entry
 * waits for it, and those that read the identity see it as it was; the
 * result is published (and the file written) under the lock when the search
 * ends. When qv_identity_load or another qv_identity_improve replaced the
 * identity meanwhile, that one stands: the result is dropped, nothing is
 * written, and the level of the identity now loaded is returned. */
QV_API int qv_identity_improve(const char* path, int target_level, int64_t try_budget);

/* Any thread. The loaded identity's security level; 0 when none is loaded.
 * Answers while qv_identity_improve searches, with the level from before. */
QV_API int qv_identity_level(void);

/* Any thread. The identity's uid (28 characters) under the buffer rule; 0
 * when none is loaded. Answers while qv_identity_improve searches. */
QV_API int qv_identity_uid(char* buffer, int capacity);

/* The thread that opens the clients' sound devices (it starts an audio
 * backend of its own); waits for the system to list its devices. The
 * "devicelist" text of playback (`playback` not 0) or capture devices under
 * the buffer rule; "devicelist" alone when there are none or they cannot be
 * listed. Each call lists anew, so a second call may meet another list. */
QV_API int qv_audio_devices(int playback, char* buffer, int capacity);

/* ---- Client handle and connection ---- */

/* Any thread. A new client, disconnected; null when memory runs out. The
 * caller owns it and frees it with qv_client_destroy. */
QV_API qv_client* qv_client_create(void);

/* Handle's thread; waits like qv_client_disconnect. Ends the connection
 * (sending "disconnect msg=client\sclosed" while connected) and frees the
 * client; the handle is invalid afterwards. Null: nothing. */
QV_API void qv_client_destroy(qv_client* client);

/* Handle's thread; waits: first ends any current connection as
 * qv_client_disconnect does, then resolves `host` (a name lookup can take
 * seconds) and opens the socket. Starts an attempt on the low 16 bits of
 * `port` with `nickname` (required) and `password` (optional); 1 when the
 * attempt started (its outcome arrives as events), 0 with the last error set
 * when it could not start ("call qv_identity_load first", "cannot resolve
 * HOST", or the socket's error). */
QV_API int qv_client_connect(qv_client* client, const char* host, int port, const char* nickname, const char* password);

/* Handle's thread; waits. Ends the connection; harmless without one. While
 * connected, "disconnect msg=REASON" (null: "disconnected") is queued and
 * the call waits until the network thread has sent it, 60 ms at most, then
 * for the thread to end its turn. A turn solving the connection puzzle gives
 * the puzzle up (the stop is looked at every 65,536 tries): no error event
 * follows, only "notifyconnectstatus status=0". */
QV_API void qv_client_disconnect(qv_client* client, const char* reason);

/* Handle's thread. Queues a command text for the server (sent once the
 * session keys exist). 1 when queued; 0 for an empty text, for one over
 * 1 MiB, and while there is no connection or attempt (qv_client_state 0:
 * nothing would send it, and the next qv_client_connect empties the queue);
 * for the last two qv_last_error says why ("command too long: ..." or
 * "not connected"). */
QV_API int qv_client_send(qv_client* client, const char* command);

/* Handle's thread. The oldest waiting event under the buffer rule; the event
 * is taken only when it was copied. 0 when none waits. */
QV_API int qv_client_poll(qv_client* client, char* buffer, int capacity);

/* Handle's thread. The sign-in ticket (optional) sent by the connections
 * started after this call. */
QV_API void qv_client_set_ticket(qv_client* client, const char* ticket);

/* Any thread. 0 disconnected, 1 connecting, 2 connected. */
QV_API int qv_client_state(qv_client* client);

/* Any thread. The id the server gave this client; 0 before the first. */
QV_API uint16_t qv_client_id(qv_client* client);

/* Any thread. The smoothed round-trip time in whole milliseconds. */
QV_API int qv_client_ping(qv_client* client);

/* ---- Audio (the client's engine) ---- */

/* Any thread. The level of the last captured block in dB; -96 for silence
 * and without a handle. */
QV_API float qv_audio_input_level_db(qv_client* client);

/* Any thread. 1 while the last captured frame was sent as voice. */
QV_API int qv_audio_is_transmitting(qv_client* client);

/* Any thread; waits for the file to decode at its first play (kept until
 * the file changes; callers decode one at a time). Plays a WAV, FLAC or MP3
 * file at `path` (required) scaled by `volume`. 1 when queued; 0 when it
 * cannot be decoded, holds no sound, or no playback device is open (the
 * devices run only while connected). */
QV_API int qv_audio_play_file(qv_client* client, const char* path, float volume);

/* Any thread. Mutes or unmutes one talker (low 16 bits of `client_id`) for
 * this client only; kept across that talker's streams. */
QV_API void qv_audio_set_client_muted(qv_client* client, int client_id, int muted);

/* Handle's thread; waits while the devices reopen. Chooses the capture or
 * playback device by its id from the device list (optional: "" or an id
 * that does not decode is the system default). While connected both devices
 * reopen, and the result says whether they did; otherwise 1. A device that
 * does not open is also told as a "notifyaudiounavailable" event. */
QV_API int qv_audio_set_input_device(qv_client* client, const char* device_id);
QV_API int qv_audio_set_output_device(qv_client* client, const char* device_id);

/* Any thread: single stores, read at the next audio frame, with no range
 * check. Input mode: 0 voice activation, 1 push to talk, 2 continuous
 * (others act as 0). Volumes are linear gains; the threshold is in dB;
 * loopback plays one's own voice back (the microphone test). */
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
