#include "core/client.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "core/clock.h"
#include "core/handshake.h"
#include "core/log.h"
#include "core/session_commands.h"
#include "core/text_util.h"
#include "core/wire_constants.h"

namespace qv {
namespace {

// Longest the caller waits for "disconnect" to leave before it stops the
// network thread: a thread that is busy (a full send window, a slow turn)
// cannot hold the caller for longer. Counted on monotonic_ms.
constexpr int64_t kGoodbyeBoundMs = 60;

}  // namespace

Client::Client() : Client(make_sdl_audio_backend()) {}

Client::Client(std::unique_ptr<AudioBackend> audio_backend) : audio_(std::move(audio_backend)) {
  // Captured voice is sent as soon as a whole frame is in, not at the next timer.
  audio_.set_frame_listener([this] { wakeup_.signal(); });
  crypto_init();
}

Client::~Client() { disconnect("client closed"); }

bool Client::connect(const std::string& host, uint16_t port, const std::string& nickname, const std::string& password,
                     const Identity& identity) {
  disconnect("reconnecting");
  if (!identity.loaded()) {
    last_error_ = "no identity loaded";
    return false;
  }
  if (!resolve_address(host, port, server_address_)) {
    last_error_ = "cannot resolve " + host;
    return false;
  }
  if (!socket_.open_any()) {
    last_error_ = socket_.last_error();
    return false;
  }

  identity_ = identity;
  nickname_ = nickname;
  password_ = password;
  connection_ticket_ = ticket_;
  ephemeral_ = KeyPair::generate();
  client_nonce_ = random_bytes(kHandshakeNonceSize);
  handshake_done_ = false;
  connected_read_ = false;
  handshake_message_ = build_hello(client_nonce_);
  handshake_sends_ = 0;
  last_handshake_send_ms_ = 0;
  voice_sequence_ = 0;
  was_talking_ = false;
  client_id_.store(0);

  event_queue_.clear();
  {
    std::lock_guard<std::mutex> lock(send_mutex_);
    send_queue_.clear();
    network_running_ = true;
  }
  install_transport();

  const bool audio_started = audio_.start();
  std::string device_problem = audio_.take_device_problem();
  if (!audio_started) {
    if (log_level() >= kLogWarn) {
      log_write(kLogWarn, "client", format_text("audio unavailable: %s", audio_.last_error().c_str()));
    }
    // The backend or the encoder failed before any device was tried.
    if (device_problem.empty()) device_problem = audio_.last_error();
  }
  // The user would otherwise talk to nobody without knowing it.
  report_device_problem(std::move(device_problem));

  stop_requested_.store(false);
  if (log_level() >= kLogInfo) {
    log_write(kLogInfo, "client", format_text("connecting to %s port %u", host.c_str(), static_cast<unsigned>(port)));
  }
  set_status(kConnecting);
  try {
    network_thread_ = std::thread([this] { network_loop(); });
  } catch (const std::system_error&) {
    last_error_ = "cannot start the network thread";
    release_connection();
    return false;
  }
  return true;
}

void Client::install_transport() {
  transport_ = std::make_unique<Transport>(&socket_, server_address_, kDirectionClient);
  transport_->command_handler = [this](const Command& command) { on_command(command); };
  transport_->voice_handler = [this](uint8_t, const uint8_t* payload, size_t length) {
    on_voice_packet(payload, length);
  };
  transport_->handshake_handler = [this](const uint8_t* payload, size_t length) { on_handshake(payload, length); };
  transport_->lost_handler = [this](const std::string& reason) { on_transport_failed(reason); };
}

void Client::disconnect(const std::string& reason) {
  if (network_thread_.joinable()) {
    if (status_.load() == kConnected) {
      if (log_level() >= kLogInfo) log_write(kLogInfo, "client", "disconnecting: " + reason);
      if (queue_command(disconnect_text(reason))) wait_for_goodbye();
    }
    stop_requested_.store(true);
    wakeup_.signal();
    network_thread_.join();
  }
  release_connection();
}

void Client::wait_for_goodbye() {
  const int64_t deadline = monotonic_ms() + kGoodbyeBoundMs;
  std::unique_lock<std::mutex> lock(send_mutex_);
  while (!send_queue_.empty() && network_running_) {
    const int64_t left = deadline - monotonic_ms();
    if (left <= 0) return;
    // A replaced clock moves without waking anyone: look at it again soon.
    send_progress_.wait_for(lock, std::chrono::milliseconds(std::min(left, monotonic_wait_limit_ms())));
  }
}

void Client::release_connection() {
  transport_.reset();
  socket_.close();
  audio_.stop();
  audio_.clear_streams();
  set_status(kDisconnected);
}

bool Client::queue_command(const std::string& text) {
  if (text.empty() || text.size() > kMaxCommandBytes) return false;
  std::lock_guard<std::mutex> lock(send_mutex_);
  if (!network_running_ || status_.load() == kDisconnected) return false;
  send_queue_.push_back(text);
  wakeup_.signal();
  return true;
}

int Client::poll_event(char* buffer, int capacity) {
  // The caller polls often on the thread that owns the devices: the place to
  // notice a device that went away, and to bring it back.
  audio_.watch_devices(monotonic_ms());
  report_device_problem(audio_.take_device_problem());
  return event_queue_.poll(buffer, capacity);
}

void Client::push_event(std::string text) { event_queue_.push(std::move(text)); }

void Client::report_device_problem(std::string problem) {
  if (!problem.empty()) push_event(audio_unavailable_text(problem));
}

bool Client::set_input_device(const std::string& id) {
  const bool opened = audio_.set_input_device(id);
  report_device_problem(audio_.take_device_problem());
  return opened;
}

bool Client::set_output_device(const std::string& id) {
  const bool opened = audio_.set_output_device(id);
  report_device_problem(audio_.take_device_problem());
  return opened;
}

void Client::set_status(int32_t status) {
  if (status_.exchange(status) == status) return;
  push_event(connect_status_text(status));
  if (status == kConnected && log_level() >= kLogInfo) log_write(kLogInfo, "client", "connected");
}

void Client::report_connect_error(int32_t id, const std::string& message) {
  if (log_level() >= kLogWarn) log_write(kLogWarn, "client", "connection failed: " + message);
  push_event(connect_error_text(id, message));
  stop_requested_.store(true);
  set_status(kDisconnected);
}

void Client::forward_event(const Command& command) {
  std::string text = command.serialize();
  // An empty text would read as "no event" to a poller that has more waiting.
  if (text.empty()) return;
  if (names_core_event(text)) {
    if (log_level() >= kLogWarn) {
      log_write(kLogWarn, "client", "dropped a server command named like a connection event");
    }
    return;
  }
  push_event(std::move(text));
}

}  // namespace qv
