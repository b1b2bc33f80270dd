#pragma once
// Shared pieces of the end-to-end tests: waiting without fixed sleeps, reading
// a client's events, and a test server on a free loopback port.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/client.h"
#include "core/identity.h"
#include "tools/testserver/test_server.h"

namespace qv::test {

using namespace std::chrono_literals;

// Polls the condition every millisecond; false when it still fails at the
// deadline. The deadline only bounds a failing test: a passing one returns
// as soon as the condition holds.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds deadline = 10s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Takes every waiting event out of a client, with a buffer grown as the
// buffer rule asks.
inline std::vector<std::string> drain_events(Client& client) {
  std::vector<std::string> events;
  std::vector<char> buffer(256);
  for (;;) {
    const int result = client.poll_event(buffer.data(), static_cast<int>(buffer.size()));
    if (result == 0) break;
    if (result < 0) {
      buffer.resize(static_cast<size_t>(-result));
      continue;
    }
    events.emplace_back(buffer.data(), static_cast<size_t>(result));
  }
  return events;
}

// Collects a client's events and waits for a given one.
class EventLog {
 public:
  explicit EventLog(Client& client) : client_(client) {}

  const std::vector<std::string>& events() {
    for (auto& event : drain_events(client_)) events_.push_back(std::move(event));
    return events_;
  }

  bool wait_for(const std::string& event, std::chrono::milliseconds deadline = 10s) {
    return eventually(
        [&] {
          const auto& seen = events();
          return std::find(seen.begin(), seen.end(), event) != seen.end();
        },
        deadline);
  }

  void clear() {
    events();
    events_.clear();
  }

 private:
  Client& client_;
  std::vector<std::string> events_;
};

inline testserver::ServerOptions loopback_options() {
  testserver::ServerOptions options;
  options.port = 0;
  return options;
}

inline std::unique_ptr<testserver::TestServer> start_server(testserver::ServerOptions options = loopback_options()) {
  auto server = std::make_unique<testserver::TestServer>(std::move(options));
  EXPECT_TRUE(server->start()) << server->error();
  return server;
}

inline const Identity& test_identity() {
  static const Identity identity = Identity::generate();
  return identity;
}

}  // namespace qv::test
