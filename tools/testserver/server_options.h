#pragma once
// What a test can make the test server do. Everything but the address has a
// default that behaves like a plain, well-mannered server.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::testserver {

// Seeded faults applied to every datagram but the handshake's, both ways,
// from "welcome" on. Each is a chance from 0 to 1.
struct LinkFaults {
  double loss = 0.0;
  double duplication = 0.0;
  double reordering = 0.0;
  uint64_t seed = 1;
  bool any() const { return loss > 0.0 || duplication > 0.0 || reordering > 0.0; }
};

struct Refusal {
  uint32_t code = 0;
  std::string text;
};

struct ServerOptions {
  std::string bind_host = "::";  // dual-stack: IPv6 and v4-mapped IPv4
  uint16_t port = 9987;          // 0: a free port chosen by the system
  uint8_t difficulty = 0;        // puzzle bits asked of every client
  // The puzzle seed of every challenge, so a test knows how long the puzzle
  // takes; anything but 32 bytes (empty too): a fresh random seed per attempt.
  std::vector<uint8_t> puzzle_seed;
  std::optional<Refusal> refusal;  // answer every hello with this error
  bool corrupt_signature = false;  // sign challenges wrongly
  bool silent = false;             // read nothing, answer nothing
  LinkFaults faults;
  std::vector<std::string> script;  // commands sent to each client after "welcome"
  bool echo_voice = false;          // relay a client's voice back to it too
  // Voice payloads kept per client, with their arrival times, for a test to
  // read: the newest this many. 0 keeps none, so a server left running for a
  // day stays the size it started at however long people talk.
  size_t kept_voice_payloads = 0;
  // Channels, users, chat and the resident user Echo (room.h); voice then
  // goes only to the others in the talker's channel.
  bool room = false;
};

}  // namespace qv::testserver
