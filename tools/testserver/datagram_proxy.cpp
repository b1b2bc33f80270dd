/*
 * Relays UDP datagrams between clients and one server on a thread of its own and lets the drop
 * rule lose some on the way. start() opens the clients' side and launches run(), which finds a
 * client's route with route_for() and hands each datagram to relay(). Answers come back on the
 * route's own socket, which is how the loop knows the client they belong to.
 */
#include "tools/testserver/datagram_proxy.h"

#include <memory>
#include <utility>

#include "core/crypto.h"
#include "core/wire_constants.h"
#include "tools/testserver/link_faults.h"

namespace qv::testserver {
namespace {

// The wait covers the clients' side alone, so it also bounds how long a server's answer lies
// before the loop looks at the upstream sockets.
constexpr int kProxyWaitMs = 1;
// A cap per socket and turn, so that one busy sender cannot keep the loop from the other sockets
// or from seeing stop_.
constexpr int kProxyDatagramsPerTurn = 256;
constexpr const char* kLoopback = "127.0.0.1";

}  // namespace

DatagramProxy::DatagramProxy(uint16_t server_port, DropRule drop) : drop_(std::move(drop)) {
  resolve_address(kLoopback, server_port, server_);
}

// The flag goes up before the join, or run() would never return. The thread is not joinable when
// start() was not called or failed.
DatagramProxy::~DatagramProxy() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

bool DatagramProxy::start() {
  if (!clients_side_.open(kLoopback, 0)) {
    error_ = clients_side_.last_error();
    return false;
  }
  // The socket was opened with port 0, so the port the system picked has to be asked for.
  SocketAddress local;
  if (clients_side_.local_address(local)) port_ = local.port();
  // Started last: run() needs the open socket, and port_ is no longer written once the thread
  // runs.
  thread_ = std::thread([this] { run(); });
  return true;
}

// The pointer holds only until the next new route, since push_back may move the routes. On nullptr
// the caller skips the datagram, and neither counter moves.
DatagramProxy::Route* DatagramProxy::route_for(const SocketAddress& client) {
  for (Route& route : routes_) {
    if (route.client == client) return &route;
  }
  auto upstream = std::make_unique<UdpSocket>();
  if (!upstream->open(kLoopback, 0)) return nullptr;
  routes_.push_back(Route{client, std::move(upstream)});
  return &routes_.back();
}

// An empty rule drops nothing. A datagram is counted before it is sent, so whoever has seen it
// arrive also finds it in passed().
void DatagramProxy::relay(Way way, const uint8_t* data, int length, UdpSocket& out, const SocketAddress& to) {
  const auto index = static_cast<size_t>(way);
  if (drop_ && drop_(way, data, static_cast<size_t>(length))) {
    dropped_[index].fetch_add(1);
    return;
  }
  passed_[index].fetch_add(1);
  out.send_to(to, data, length);
}

void DatagramProxy::run() {
  Bytes datagram(kMaxDatagramSize);
  const int capacity = static_cast<int>(datagram.size());
  while (!stop_.load()) {
    clients_side_.wait_readable(kProxyWaitMs);
    for (int i = 0; i < kProxyDatagramsPerTurn; ++i) {
      SocketAddress source;
      const int received = clients_side_.receive_from(datagram.data(), capacity, source);
      // Not the end of the queue: the loop goes on to the next datagram, though this one uses up a
      // place in the turn.
      if (received == UdpSocket::kDropped) continue;
      if (received <= 0) break;
      if (Route* route = route_for(source)) relay(Way::kToServer, datagram.data(), received, *route->upstream, server_);
    }
    for (Route& route : routes_) {
      for (int i = 0; i < kProxyDatagramsPerTurn; ++i) {
        SocketAddress source;
        const int received = route.upstream->receive_from(datagram.data(), capacity, source);
        if (received == UdpSocket::kDropped) continue;
        if (received <= 0) break;
        // Sent from the socket the clients talk to, so the answer comes from the address they sent
        // to.
        relay(Way::kToClient, datagram.data(), received, clients_side_, route.client);
      }
    }
  }
}

DatagramProxy::DropRule seeded_loss(double chance, uint64_t seed) {
  // The fault injector's loss alone, asked whether it let a datagram through.
  struct Ways {
    bool delivered = false;
    std::unique_ptr<LinkFaultInjector> way[2];
  };
  // A std::function must be copyable and the injectors are not, so the copies of the rule share
  // one state. The callback holds a plain pointer, because a shared one would make Ways own itself
  // and never be freed.
  auto ways = std::make_shared<Ways>();
  for (uint64_t stream = 0; stream < 2; ++stream) {
    ways->way[stream] = std::make_unique<LinkFaultInjector>(
        LinkFaults{chance, 0.0, 0.0, seed}, stream, [raw = ways.get()](const Bytes&) { raw->delivered = true; });
    ways->way[stream]->arm();
  }
  return [ways](DatagramProxy::Way way, const uint8_t* data, size_t length) {
    // Cleared for each datagram, as pass() sets it only on delivery, before it returns. With
    // chance 0.1 a draw of 0.05 leaves it false and the rule answers true, to drop.
    ways->delivered = false;
    ways->way[static_cast<size_t>(way)]->pass(Bytes(data, data + length));
    return !ways->delivered;
  };
}

}  // namespace qv::testserver
