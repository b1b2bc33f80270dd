#pragma once
// A small server for tests and for trying the client: the handshake with its
// puzzle, "connected" and "welcome", commands both ways, voice relay between
// its clients, the faults a test asks for and, in room mode, the room of
// room.h. It runs its own thread; every public member may be called from any
// thread. No persistence, no configuration beyond ServerOptions.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto.h"
#include "core/udp_socket.h"
#include "tools/testserver/room.h"
#include "tools/testserver/server_handshake.h"
#include "tools/testserver/server_options.h"
#include "tools/testserver/server_peer.h"

namespace qv::testserver {

class TestServer {
 public:
  explicit TestServer(ServerOptions options);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Opens the socket and starts the thread; false with error() when the
  // socket cannot be opened.
  bool start();
  void stop();
  const std::string& error() const { return error_; }
  // The bound port (the one the system chose for port 0).
  uint16_t port() const { return port_; }

  // What arrived, for tests to look at.
  // Every datagram that reached the socket, silent or not.
  int datagrams_read() const { return datagrams_.load(); }
  int hellos_read() const { return hellos_.load(); }
  int challenges_sent() const { return challenges_.load(); }
  int responses_read() const { return responses_.load(); }
  // Voice payloads read from all clients, kept or not.
  int voice_payloads_read() const { return voice_payloads_.load(); }
  // Ids of the clients that got "welcome", in that order.
  std::vector<uint16_t> welcomed_clients() const;
  // Command texts (as written anew) a client sent.
  std::vector<std::string> commands_from(uint16_t client_id) const;
  // The newest voice payloads a client sent, as many as
  // ServerOptions::kept_voice_payloads, oldest first.
  std::vector<Bytes> voice_from(uint16_t client_id) const;
  // The monotonic time at which each of those voice payloads arrived.
  std::vector<int64_t> voice_times_from(uint16_t client_id) const;

  // Controls, carried out on the server's thread in the order given.
  void send_command(uint16_t client_id, const std::string& text);
  // A voice payload as the client receives it: sequence, talker id, one byte, Opus.
  void send_voice(uint16_t client_id, const Bytes& payload);
  void refuse(uint16_t client_id, uint32_t code, const std::string& text);
  // Reads and answers nothing while set (the clients see a dead server).
  void set_silent(bool silent) { silent_.store(silent); }

 private:
  struct ClientLog {
    std::vector<std::string> commands;
    std::deque<Bytes> voice;
    std::deque<int64_t> voice_ms;
  };

  void run();
  void on_datagram(const SocketAddress& source, const uint8_t* data, size_t length);
  ServerPeer* find_peer(const SocketAddress& address);
  ServerPeer& add_peer(const SocketAddress& address);
  void relay_voice(const ServerPeer& talker, const Bytes& payload);
  ServerPeer* peer_by_id(uint16_t client_id);
  // Drops the peers `which` picks, telling the room first.
  void drop_peers(const std::function<bool(const ServerPeer&)>& which);
  RoomLink make_room_link();
  void run_controls();
  void control(std::function<void()> action);
  ServerPeer::Hooks make_hooks();

  ServerOptions options_;
  ServerIdentity identity_;
  UdpSocket socket_;
  uint16_t port_ = 0;
  std::string error_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::atomic<int> datagrams_{0};
  std::atomic<int> hellos_{0};
  std::atomic<int> challenges_{0};
  std::atomic<int> responses_{0};
  std::atomic<int> voice_payloads_{0};

  // Server thread only.
  std::vector<std::unique_ptr<ServerPeer>> peers_;
  std::unique_ptr<Room> room_;  // in room mode
  uint16_t next_client_id_ = 1;

  mutable std::mutex mutex_;  // guards what follows
  std::map<uint16_t, ClientLog> logs_;
  std::vector<uint16_t> welcomed_;
  std::deque<std::function<void()>> controls_;
};

}  // namespace qv::testserver
