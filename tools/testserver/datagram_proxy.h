#pragma once
// A UDP relay on loopback between clients and one server that drops the
// datagrams a rule picks: the lossy link of the end-to-end tests, where the
// system offers no way to make one. Each client address gets a socket of its
// own towards the server, so the server still tells the clients apart. It
// runs its own thread; the counters may be read from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/socket_address.h"
#include "core/udp_socket.h"

namespace qv::testserver {

class DatagramProxy {
 public:
  enum class Way { kToServer = 0, kToClient = 1 };
  // Called on the proxy's thread for every datagram; true drops it.
  using DropRule = std::function<bool(Way way, const uint8_t* data, size_t length)>;

  DatagramProxy(uint16_t server_port, DropRule drop);
  ~DatagramProxy();
  DatagramProxy(const DatagramProxy&) = delete;
  DatagramProxy& operator=(const DatagramProxy&) = delete;

  // Opens the clients' side on a free loopback port and starts the thread;
  // false with error() when a socket cannot be opened.
  bool start();
  const std::string& error() const { return error_; }
  // Where the clients send.
  uint16_t port() const { return port_; }

  int passed(Way way) const { return passed_[static_cast<size_t>(way)].load(); }
  int dropped(Way way) const { return dropped_[static_cast<size_t>(way)].load(); }

 private:
  struct Route {
    SocketAddress client;
    std::unique_ptr<UdpSocket> upstream;
  };

  void run();
  Route* route_for(const SocketAddress& client);
  void relay(Way way, const uint8_t* data, int length, UdpSocket& out, const SocketAddress& to);

  SocketAddress server_;
  DropRule drop_;
  UdpSocket clients_side_;
  uint16_t port_ = 0;
  std::string error_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> passed_[2]{};
  std::atomic<int> dropped_[2]{};
  std::vector<Route> routes_;  // proxy thread only
};

// Drops each datagram with the given chance, each way drawn from its own
// generator seeded from seed: the same datagrams meet the same fate on
// every run.
DatagramProxy::DropRule seeded_loss(double chance, uint64_t seed);

}  // namespace qv::testserver
