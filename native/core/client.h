#pragma once
// The native client: one per client handle, connected to at most one server
// at a time. It owns the audio engine and both queues for its whole life and,
// per connection, the socket, the transport and one network thread.
//
// Threads: the caller's thread runs connect, disconnect, the destruction,
// queue_command, poll_event, set_ticket and the reads of status, id and ping.
// The network thread runs the loop, the transport's handlers and the
// handshake. The per-connection fields are written by connect before the
// thread starts and touched by disconnect only after it is joined.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_engine.h"
#include "core/command.h"
#include "core/crypto.h"
#include "core/event_queue.h"
#include "core/identity.h"
#include "core/socket_address.h"
#include "core/transport.h"
#include "core/udp_socket.h"
#include "core/wakeup.h"

namespace qv {

// Connection status as the caller sees it.
enum ConnectStatus : int32_t { kDisconnected = 0, kConnecting = 1, kConnected = 2 };

// The transport's smoothed round-trip time as the whole milliseconds the
// caller reads: truncated, held inside the int range, 0 for NaN.
int32_t ping_from_srtt(double srtt_ms);

class Client {
 public:
  Client();
  // Any audio backend: tests observe what the engine plays through it.
  explicit Client(std::unique_ptr<AudioBackend> audio_backend);
  // Disconnects with the reason "client closed".
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Ends any current connection, then starts a new one. False, with
  // last_error() set, when it cannot start ("no identity loaded", "cannot
  // resolve <host>", or the socket's error text); the queues are then left
  // as they were. True says nothing about the server: the outcome arrives as events.
  bool connect(const std::string& host, uint16_t port, const std::string& nickname, const std::string& password,
               const Identity& identity);
  // Ends the current connection; harmless when there is none. While
  // connected, "disconnect msg=<reason>" goes to the server first: the call
  // waits until the network thread has sent it, 60 ms of monotonic_ms at most.
  void disconnect(const std::string& reason);

  // Appends a command text to the send queue; false for an empty text, for
  // one longer than the server reassembles (kMaxCommandBytes), which could
  // only end the connection, and while no connection is in progress (status
  // disconnected): nothing would send it, and the next connect empties the queue.
  bool queue_command(const std::string& text);
  // The oldest event text under the buffer rule (see EventQueue::poll).
  int poll_event(char* buffer, int capacity);

  // Sign-in ticket sent in "clientinit" by the connections started after it is set.
  void set_ticket(const std::string& ticket) { ticket_ = ticket; }

  int32_t status() const { return status_.load(); }
  uint16_t client_id() const { return client_id_.load(); }
  int32_t ping_ms() const { return ping_ms_.load(); }
  const std::string& last_error() const { return last_error_; }
  AudioEngine& audio() { return audio_; }

  // Turns the network loop has taken since the client was made: how often
  // its thread woke.
  uint64_t network_turns() const { return network_turns_.load(); }

  // The engine's device setters, with a device that does not open told as
  // "notifyaudiounavailable" (as at connect). Caller's thread.
  bool set_input_device(const std::string& id);
  bool set_output_device(const std::string& id);

  // Events pushed out of the full queue since the client was made.
  uint64_t dropped_events() const { return event_queue_.dropped(); }

 private:
  void network_loop();
  void run_network_turns();
  // Ends the connection as lost, with "internal error: " and what went wrong.
  void end_with_internal_error(const char* what) noexcept;
  // Releases the socket, transport and audio devices of a connection whose
  // network thread has ended or never started.
  void release_connection();
  // Caller's thread: until the send queue is empty or the network thread
  // has ended, within the goodbye's bound.
  void wait_for_goodbye();
  // Real milliseconds the loop may sleep before a timer of the session or
  // the transport is due.
  int turn_wait_ms(int64_t now) const;
  // The hello until a challenge is accepted, then the response until the
  // server shows it has the keys: each of the two is sent again while no
  // answer comes, kMaxHandshakeSends times at most. False once they are
  // spent: the attempt has then ended with "the server did not respond".
  bool repeat_handshake_if_due(int64_t now);
  bool handshake_answered() const { return handshake_done_ && transport_->sealed_received(); }
  void drain_send_queue();
  void pump_voice();
  void send_voice_payload(const uint8_t* opus, size_t length);

  // Transport handlers (network thread).
  void on_command(const Command& command);
  void on_voice_packet(const uint8_t* payload, size_t length);
  void on_handshake(const uint8_t* payload, size_t length);
  void on_connection_lost(const std::string& reason);
  void on_transport_failed(const std::string& reason);

  void push_event(std::string text);
  // Queues "notifyaudiounavailable" with what the last opening of the sound
  // devices could not open; nothing when both run.
  void report_device_problem(std::string problem);
  void set_status(int32_t status);
  void report_connect_error(int32_t id, const std::string& message);
  void forward_event(const Command& command);
  void install_transport();

  UdpSocket socket_;
  SocketAddress server_address_;
  std::unique_ptr<Transport> transport_;
  std::thread network_thread_;
  std::atomic<bool> stop_requested_{false};
  std::atomic<int32_t> status_{kDisconnected};
  std::atomic<uint16_t> client_id_{0};
  std::atomic<int32_t> ping_ms_{0};
  std::atomic<uint64_t> network_turns_{0};
  // Ends the network thread's sleep: a queued command, a captured frame, a stop.
  Wakeup wakeup_;

  // Per-connection fields: the network thread's while it runs.
  Identity identity_;
  KeyPair ephemeral_;
  Bytes client_nonce_;
  bool handshake_done_ = false;
  // "connected" has arrived (and the clientinit has been queued).
  bool connected_read_ = false;
  Bytes handshake_message_;  // what repeat_handshake_if_due sends
  int64_t last_handshake_send_ms_ = 0;
  int32_t handshake_sends_ = 0;
  std::string nickname_;
  std::string password_;
  // The caller's ticket as it was at connect; the caller may set a new one
  // meanwhile without racing the network thread.
  std::string connection_ticket_;
  uint16_t voice_sequence_ = 0;
  bool was_talking_ = false;
  std::vector<float> capture_frame_;

  // Caller's thread only.
  std::string ticket_;
  std::string last_error_;

  std::mutex send_mutex_;
  std::deque<std::string> send_queue_;
  // Under send_mutex_: from connect until the network thread ends. The
  // thread signals send_progress_ when its queue empties and when it ends.
  bool network_running_ = false;
  std::condition_variable send_progress_;
  EventQueue event_queue_;

  AudioEngine audio_;
};

}  // namespace qv
