#pragma once
// Test links between two transports: a seeded impairment (loss, duplication,
// reordering by delay), a delay line that releases datagrams turn by turn,
// an in-memory link made of two of them, and the ends of a link over real
// loopback sockets. Shared by the link tests and the transport benchmark;
// header-only because each test program is one file.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/crypto.h"
#include "core/socket_address.h"
#include "core/transport.h"
#include "core/udp_socket.h"

namespace qv::test {

// Session keys of both ends of one connection: what the client seals the
// server opens, and the other way round.
struct KeyPairing {
  SessionKeys client;
  SessionKeys server;
};

inline KeyPairing make_key_pairing() {
  KeyPairing pairing;
  pairing.client.receive_key = random_bytes(32);
  pairing.client.send_key = random_bytes(32);
  pairing.server.receive_key = pairing.client.send_key;
  pairing.server.send_key = pairing.client.receive_key;
  return pairing;
}

// Decides, from a seeded generator, what happens to each datagram sent.
class Impairment {
 public:
  Impairment(uint32_t seed, double loss, double duplicate, double reorder)
      : random_(seed), loss_(loss), duplicate_(duplicate), reorder_(reorder) {}

  // One delay (in turns) per copy to deliver; empty when the datagram is lost.
  std::vector<int> plan() {
    std::vector<int> delays;
    if (chance(loss_)) {
      ++lost_;
      return delays;
    }
    const int copies = chance(duplicate_) ? 2 : 1;
    duplicated_ += copies - 1;
    for (int i = 0; i < copies; ++i) {
      const bool late = chance(reorder_);
      delayed_ += late ? 1 : 0;
      delays.push_back(late ? std::uniform_int_distribution<int>(1, 4)(random_) : 0);
    }
    return delays;
  }

  // How often each impairment struck, so a test can show it was exercised.
  int lost() const { return lost_; }
  int duplicated() const { return duplicated_; }
  int delayed() const { return delayed_; }

 private:
  bool chance(double probability) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < probability; }

  std::mt19937 random_;
  double loss_;
  double duplicate_;
  double reorder_;
  int lost_ = 0;
  int duplicated_ = 0;
  int delayed_ = 0;
};

// Datagrams in flight, each released after its delay; those of one turn
// keep the order they were sent in.
class DelayLine {
 public:
  void push(const uint8_t* data, size_t length, int delay_turns) {
    in_flight_.push_back(Flight{turn_ + delay_turns, Bytes(data, data + length)});
  }

  // Moves one turn on and hands every datagram now due to deliver.
  template <class Deliver>
  void advance(Deliver&& deliver) {
    ++turn_;
    std::vector<Bytes> due;
    for (auto it = in_flight_.begin(); it != in_flight_.end();) {
      if (it->due_turn <= turn_) {
        due.push_back(std::move(it->datagram));
        it = in_flight_.erase(it);
      } else {
        ++it;
      }
    }
    for (const Bytes& datagram : due) deliver(datagram);
  }

  size_t in_flight() const { return in_flight_.size(); }

 private:
  struct Flight {
    int64_t due_turn;
    Bytes datagram;
  };
  std::deque<Flight> in_flight_;
  int64_t turn_ = 0;
};

// A sender that passes each datagram through an impairment into a delay line.
inline Transport::DatagramSender impaired_sender(Impairment& impairment, DelayLine& line) {
  return [&impairment, &line](const uint8_t* data, size_t length) {
    for (int delay : impairment.plan()) line.push(data, length, delay);
  };
}

// Two transports' worth of wire in memory: client to server and back.
class MemoryLink {
 public:
  MemoryLink(uint32_t seed, double loss, double duplicate, double reorder)
      : to_server_impairment_(seed, loss, duplicate, reorder),
        to_client_impairment_(seed ^ 0x9E3779B9U, loss, duplicate, reorder) {}

  Transport::DatagramSender client_sender() { return impaired_sender(to_server_impairment_, to_server_); }
  Transport::DatagramSender server_sender() { return impaired_sender(to_client_impairment_, to_client_); }

  // One turn of the wire: whatever is due reaches the other side.
  void pump(Transport& client, Transport& server) {
    to_server_.advance([&server](const Bytes& d) { server.on_datagram(d.data(), d.size()); });
    to_client_.advance([&client](const Bytes& d) { client.on_datagram(d.data(), d.size()); });
  }

  size_t in_flight() const { return to_server_.in_flight() + to_client_.in_flight(); }
  const Impairment& to_server_impairment() const { return to_server_impairment_; }
  const Impairment& to_client_impairment() const { return to_client_impairment_; }

 private:
  Impairment to_server_impairment_;
  Impairment to_client_impairment_;
  DelayLine to_server_;
  DelayLine to_client_;
};

// One end of a link over a real loopback socket.
struct LoopbackEndpoint {
  UdpSocket socket;
  SocketAddress address;  // how the other end names this one: 127.0.0.1 and the port
};

// Opens the socket on any address with a port the system picks; false when
// that fails (socket.last_error() tells why when the opening failed).
inline bool open_loopback_endpoint(LoopbackEndpoint& endpoint) {
  SocketAddress bound;
  return endpoint.socket.open_any() && endpoint.socket.local_address(bound) &&
         resolve_address("127.0.0.1", bound.port(), endpoint.address);
}

// Reads every waiting datagram; those from peer go to the transport, the
// others are dropped as the session drops them. Returns how many went in.
inline int deliver_waiting(UdpSocket& socket, const SocketAddress& peer, Transport& transport) {
  uint8_t buffer[kMaxDatagramSize];
  int delivered = 0;
  for (;;) {
    SocketAddress source;
    const int length = socket.receive_from(buffer, sizeof buffer, source);
    if (length == UdpSocket::kDropped) continue;
    if (length <= 0) return delivered;
    if (!(source == peer)) continue;
    transport.on_datagram(buffer, static_cast<size_t>(length));
    ++delivered;
  }
}

// Command texts of varied lengths, one piece and several, the piece limit's
// edges included, that read back unchanged through the command codec.
inline std::string numbered_command(const std::string& name, size_t index) {
  static constexpr size_t kLengths[] = {24, 300, 1179, 1180, 2358, 2359, 5000, 12000};
  const size_t target = kLengths[index % (sizeof kLengths / sizeof kLengths[0])];
  std::string text = name + " n=" + std::to_string(index) + " data=";
  while (text.size() < target) text.push_back(static_cast<char>('a' + (text.size() + index) % 26));
  return text;
}

// One direction of a command exchange: the texts to send, paced so the
// window never overflows, and the texts the other side delivered.
struct CommandStream {
  std::vector<std::string> texts;
  size_t next = 0;
  std::vector<std::string> received;

  CommandStream(const std::string& name, size_t count) {
    for (size_t i = 0; i < count; ++i) texts.push_back(numbered_command(name, i));
  }

  void feed(Transport& sender, int channel, size_t max_pending) {
    while (next < texts.size() && sender.pending_count(channel) < max_pending) {
      sender.send_command(texts[next++], channel);
    }
  }

  // Wires the receiving transport's command handler to this stream.
  void listen(Transport& receiver) {
    receiver.command_handler = [this](const Command& command) { received.push_back(command.serialize()); };
  }

  bool done() const { return received.size() >= texts.size(); }
};

}  // namespace qv::test
