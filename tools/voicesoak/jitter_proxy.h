#pragma once
// A UDP relay between one client and the server on the loopback address
// that can hold each datagram from the client for a random time, each on its
// own, so later ones can overtake it: uplink jitter as a busy or wireless
// network makes it. Datagrams from the server pass at once.

#include <atomic>
#include <cstdint>
#include <thread>

namespace qv::soak {

class JitterProxy {
 public:
  explicit JitterProxy(uint16_t server_port);
  ~JitterProxy();
  JitterProxy(const JitterProxy&) = delete;
  JitterProxy& operator=(const JitterProxy&) = delete;

  // The port the client connects to; 0 when the relay could not start.
  uint16_t port() const { return port_; }
  // From now on each datagram from the client is held 0..most_ms (0: none).
  void hold_up_to(int most_ms) { most_hold_ms_.store(most_ms); }

 private:
  void run();

  int client_side_ = -1;
  int server_side_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> most_hold_ms_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace qv::soak
