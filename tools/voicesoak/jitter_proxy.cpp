/*
 * Relays datagrams on one thread between a client-facing socket and one connected to the server.
 * run() sends what is due, polls both sockets, then reads at most one datagram from each. Those
 * from the client wait in a map sorted by due time, while replies go straight to the address the
 * client last sent from. Only the hold limit and the stop flag change from outside while the
 * thread runs, and both are atomic.
 */
#include "tools/voicesoak/jitter_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "tools/voicesoak/timing_backend.h"

namespace qv::soak {
namespace {

constexpr size_t kMaxDatagram = 2048;
constexpr int kIdlePollMs = 20;

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

JitterProxy::JitterProxy(uint16_t server_port) {
  client_side_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  server_side_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in own = loopback(0);
  const sockaddr_in server = loopback(server_port);
  if (client_side_ < 0 || server_side_ < 0 ||
      ::bind(client_side_, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0 ||
      ::connect(server_side_, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    // Leaves port_ at 0 and starts no thread; the destructor closes whichever sockets were opened.
    return;
  }
  // The socket was bound to port 0, which lets the system choose, so the real port has to be read
  // back.
  socklen_t length = sizeof own;
  ::getsockname(client_side_, reinterpret_cast<sockaddr*>(&own), &length);
  port_ = ntohs(own.sin_port);
  thread_ = std::thread([this] { run(); });
}

JitterProxy::~JitterProxy() {
  stop_.store(true);
  // Joined before the sockets are closed, because run() uses both. poll() waits 20 ms at most,
  // which bounds how long the stop flag goes unnoticed there.
  if (thread_.joinable()) thread_.join();
  if (client_side_ >= 0) ::close(client_side_);
  if (server_side_ >= 0) ::close(server_side_);
}

void JitterProxy::run() {
  std::mt19937 random(11);
  sockaddr_in client{};
  socklen_t client_length = 0;
  // A multimap, as two datagrams may share a due time; equal keys keep their order of arrival.
  std::multimap<double, std::vector<char>> held;  // due time -> datagram
  std::vector<char> buffer(kMaxDatagram);
  while (!stop_.load()) {
    const double now = monotonic_now_ms();
    while (!held.empty() && held.begin()->first <= now) {
      ::send(server_side_, held.begin()->second.data(), held.begin()->second.size(), 0);
      held.erase(held.begin());
    }
    // A datagram due in 35 ms gives a wait of 20, one due in 7.6 ms a wait of 7.
    const int wait =
        held.empty() ? kIdlePollMs : std::clamp(static_cast<int>(held.begin()->first - now), 0, kIdlePollMs);
    pollfd sides[2] = {{client_side_, POLLIN, 0}, {server_side_, POLLIN, 0}};
    if (::poll(sides, 2, wait) <= 0) continue;
    if ((sides[0].revents & POLLIN) != 0) {
      client_length = sizeof client;
      const ssize_t got = ::recvfrom(client_side_, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&client), &client_length);
      const int most = most_hold_ms_.load();
      if (got > 0) {
        // With a limit of 30, a datagram arriving at 0 ms that draws 25 leaves after one arriving
        // at 10 ms that draws 5, which is due at 15.
        const double hold = most > 0 ? std::uniform_real_distribution<double>(0.0, most)(random) : 0.0;
        held.emplace(monotonic_now_ms() + hold, std::vector<char>(buffer.begin(), buffer.begin() + got));
      }
    }
    if ((sides[1].revents & POLLIN) != 0) {
      const ssize_t got = ::recv(server_side_, buffer.data(), buffer.size(), 0);
      if (got > 0 && client_length > 0) {
        ::sendto(client_side_, buffer.data(), static_cast<size_t>(got), 0, reinterpret_cast<const sockaddr*>(&client),
                 client_length);
      }
    }
  }
}

}  // namespace qv::soak
