#pragma once
// Shared pieces of the end-to-end tests: waiting without fixed sleeps, reading
// a client's events, and a client with a test server of its own on a free
// loopback port.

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

// Takes every waiting event through poll(buffer, capacity), which follows
// the buffer rule; the buffer starts small and grows as the rule asks.
template <typename Poll>
std::vector<std::string> drain_with(Poll poll) {
  std::vector<std::string> events;
  std::vector<char> buffer(16);
  for (;;) {
    const int result = poll(buffer.data(), static_cast<int>(buffer.size()));
    if (result == 0) break;
    if (result < 0) {
      buffer.resize(static_cast<size_t>(-result));
      continue;
    }
    events.emplace_back(buffer.data(), static_cast<size_t>(result));
  }
  return events;
}

inline std::vector<std::string> drain_events(Client& client) {
  return drain_with([&](char* buffer, int capacity) { return client.poll_event(buffer, capacity); });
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
  // More than any test here sends.
  options.kept_voice_payloads = 10'000;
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

// What a client sees of a connection that is made.
inline const std::vector<std::string> kConnectionMade = {"notifyconnectstatus status=1", "connected clid=1",
                                                         "notifyconnectstatus status=2", "welcome"};

// A test server of its own and one client with its events read. The client
// goes first at the end, so its "disconnect" still finds the server.
struct Session {
  explicit Session(testserver::ServerOptions options = loopback_options(),
                   std::unique_ptr<AudioBackend> audio = make_sdl_audio_backend())
      : server(start_server(std::move(options))), client(std::move(audio)) {}

  // Starts the client's attempt on the server's port.
  bool connect(const std::string& host = "127.0.0.1", const std::string& nickname = "guest",
               const std::string& password = "") {
    return client.connect(host, server->port(), nickname, password, test_identity());
  }

  // Commands the server got from the client with this id, once at least that many are in.
  std::vector<std::string> commands_from(uint16_t client_id, size_t at_least) {
    EXPECT_TRUE(eventually([&] { return server->commands_from(client_id).size() >= at_least; }));
    return server->commands_from(client_id);
  }

  std::unique_ptr<testserver::TestServer> server;
  Client client;
  EventLog log{client};
};

}  // namespace qv::test
