#pragma once
// The client's side of the signed key-exchange handshake: the messages it
// builds and reads, byte for byte, and what it makes of each server message.
// Pure functions over the connection's state, so the session only carries
// out the reply (send, install keys, report an error).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/crypto.h"
#include "core/identity.h"

namespace qv {

// Kind 0: kind, protocol version (big-endian), the 16-byte client nonce.
Bytes build_hello(const Bytes& client_nonce);

// Kind 1, the fields in wire order.
struct Challenge {
  Bytes nonce_echo;        // 16
  Bytes server_nonce;      // 16
  Bytes puzzle_seed;       // 32
  int difficulty = 0;      // leading zero bits asked for
  Bytes server_ephemeral;  // 32, X25519
  Bytes server_identity;   // 32, Ed25519
  Bytes signature;         // 64, over the server transcript
};

// False for another kind or a message that ends before the signature; bytes
// after the signature are ignored.
bool parse_challenge(const uint8_t* payload, size_t length, Challenge& out);

// Kind 4. The code reads as 0 without 4 bytes after the kind; the text is
// empty unless its 2-byte length and all of its bytes are present.
struct ServerRefusal {
  uint32_t code = 0;
  std::string text;
};
ServerRefusal parse_server_refusal(const uint8_t* payload, size_t length);

// Server label, client nonce, server nonce, server ephemeral key (73 bytes).
Bytes server_transcript(const Bytes& client_nonce, const Bytes& server_nonce, const Bytes& server_ephemeral);
// Client label, both nonces, client then server ephemeral key (105 bytes).
Bytes client_transcript(const Bytes& client_nonce, const Bytes& server_nonce, const Bytes& client_ephemeral,
                        const Bytes& server_ephemeral);

// Kind 2 (209 bytes).
Bytes build_response(const Bytes& client_nonce, const Challenge& challenge, uint64_t solution,
                     const Bytes& client_ephemeral, const Identity& identity, const Bytes& signature);

// What one connection's handshake state is while a message is read.
struct ClientHandshakeState {
  const Identity& identity;
  const KeyPair& ephemeral;
  const Bytes& client_nonce;
  bool done;  // session keys already installed
};

struct HandshakeReply {
  enum class Outcome {
    kIgnored,    // nothing to do; the hellos go on while keys are missing
    kCancelled,  // the stop flag ended the puzzle; nothing is reported
    kFailed,     // end the attempt with error_id / error_text
    kAccepted,   // send the response and install the keys
  };
  Outcome outcome = Outcome::kIgnored;
  int error_id = 0;
  std::string error_text;
  // Sent before acting on the outcome: present with kAccepted, and with
  // kFailed when only the key agreement failed.
  Bytes response;
  SessionKeys keys;
};

// Reads one handshake message. The puzzle runs here; stop (may be null) is
// looked at while it runs.
HandshakeReply client_handshake_reply(const ClientHandshakeState& state, const uint8_t* payload, size_t length,
                                      const std::atomic<bool>* stop);

}  // namespace qv
