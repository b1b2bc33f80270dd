#pragma once
// Every constant of the wire protocol in one place: datagram layout, packet
// types, the shared tag key and handshake labels, and the transport's timers
// and bounds. The server uses the same values; change one here and the two
// no longer understand each other.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv {

// ---- Datagram layout -------------------------------------------------------

// Bytes 0-15: Poly1305 tag (sealed) or keyed BLAKE2b check tag (unencrypted).
inline constexpr size_t kPacketTagSize = 16;
// Offset of the 16-bit sequence field; bytes 16-20 are also the associated data.
inline constexpr size_t kPacketSequenceOffset = 16;
inline constexpr size_t kPacketClientIdOffset = 18;
inline constexpr size_t kPacketTypeOffset = 20;
// Tag, sequence, client id and the type-and-flags byte.
inline constexpr size_t kPacketHeaderSize = 21;
// Bytes covered by the associated data and the check tag besides the payload.
inline constexpr size_t kPacketAssociatedSize = kPacketHeaderSize - kPacketSequenceOffset;
// Largest payload: keeps every datagram within the receive buffer.
inline constexpr size_t kMaxPacketPayload = 1179;
// Largest datagram either side sends or accepts; the receive buffer size.
inline constexpr size_t kMaxDatagramSize = kPacketHeaderSize + kMaxPacketPayload;

// Low nibble of byte 20.
inline constexpr uint8_t kPacketTypeMask = 0x0F;
// High nibble of byte 20, carried through unchanged on receipt.
inline constexpr uint8_t kPacketFlagsMask = 0xF0;
// A reliable piece that is not the last piece of its message.
inline constexpr uint8_t kFlagMoreFragments = 0x10;
// The unencrypted form with the check tag (handshake only).
inline constexpr uint8_t kFlagUnencrypted = 0x20;

// Packet types; a value of kPacketTypeCount or more is rejected by every reader.
namespace PacketType {
enum : uint8_t {
  Voice0 = 0,     // voice frames the client sends, and relayed voice
  Voice1 = 1,     // relayed voice, handled exactly like Voice0
  Reliable0 = 2,  // one piece of a command on channel 0 (client to server)
  Reliable1 = 3,  // one piece of a command on channel 1 (server to client)
  Ping = 4,       // sender's monotonic time in ms, 64-bit
  Pong = 5,       // a Ping's payload echoed
  Ack0 = 6,       // full 32-bit sequence of an acknowledged channel-0 piece
  Ack1 = 7,       // full 32-bit sequence of an acknowledged channel-1 piece
  Handshake = 8,  // one handshake message, always unencrypted
};
}  // namespace PacketType
inline constexpr size_t kPacketTypeCount = 9;

// Nonce byte 1: the side that sealed the datagram.
inline constexpr uint8_t kDirectionClient = 0;
inline constexpr uint8_t kDirectionServer = 1;

// ---- Shared secrets of the build (must equal the server's) ------------------

// Key of the unencrypted form's check tag: 20 ASCII bytes.
inline constexpr std::string_view kInitCheckKeyText = "quorvelle-init-check";
inline constexpr size_t kInitCheckKeySize = 20;
static_assert(kInitCheckKeyText.size() == kInitCheckKeySize);

// Context labels that open the signed handshake transcripts; 9 ASCII bytes,
// differing in one byte so neither side's signature can stand for the other's.
inline constexpr std::string_view kServerTranscriptLabel = "QVSHAKE-S";
inline constexpr std::string_view kClientTranscriptLabel = "QVSHAKE-C";
inline constexpr size_t kTranscriptLabelSize = 9;
static_assert(kServerTranscriptLabel.size() == kTranscriptLabelSize);
static_assert(kClientTranscriptLabel.size() == kTranscriptLabelSize);

// ---- Handshake messages (payload of a Handshake packet) --------------------

// Protocol version the hello announces.
inline constexpr uint32_t kProtocolVersion = 2;
// Byte 0 of a handshake message.
inline constexpr uint8_t kHandshakeHello = 0;
inline constexpr uint8_t kHandshakeChallenge = 1;
inline constexpr uint8_t kHandshakeResponse = 2;
inline constexpr uint8_t kHandshakeError = 4;
// Exact message sizes; a challenge shorter than this is ignored.
inline constexpr size_t kHelloSize = 21;
inline constexpr size_t kChallengeSize = 194;
inline constexpr size_t kResponseSize = 209;
// Kind, code and text length; the error text follows.
inline constexpr size_t kErrorHeaderSize = 7;
// Random nonce each side contributes.
inline constexpr size_t kHandshakeNonceSize = 16;
inline constexpr size_t kPuzzleSeedSize = 32;
// Time between hellos while no challenge has been accepted, and then between
// responses while no sealed packet has come back.
inline constexpr int64_t kHandshakeResendMs = 500;
// Hellos, and then responses, sent before the attempt ends with "the server
// did not respond".
inline constexpr int kMaxHandshakeSends = 20;
// Puzzle counters tried (2^26) before giving up; bounds the handshake's work.
inline constexpr uint64_t kPuzzleTryBudget = 67'108'864;

// ---- Voice payloads ---------------------------------------------------------

// Sent: 16-bit voice sequence and one zero byte before the Opus packet; a
// payload of exactly this size is the end of talk.
inline constexpr size_t kVoiceSendHeaderSize = 3;
// Received: sequence, the talker's client id and one byte before the Opus packet.
inline constexpr size_t kVoiceReceiveHeaderSize = 5;
// Largest Opus packet the encoder may write into one voice payload.
inline constexpr size_t kMaxOpusPacketSize = 1024;

// ---- Reliable transport -----------------------------------------------------

// Silence time-out, and how long a piece may go unacknowledged.
inline constexpr int64_t kTransportTimeoutMs = 30000;
// Time between pings once the session keys are installed.
inline constexpr int64_t kPingIntervalMs = 1000;
// A pong stamp older than this (or in the future) gives no RTT sample.
inline constexpr int64_t kMaxPongAgeMs = 30000;
// Round-trip estimates before the first sample.
inline constexpr double kInitialSrttMs = 200.0;
inline constexpr double kInitialRttvarMs = 100.0;
// Bounds of the retransmission base (srtt + 4 rttvar) before backing off.
inline constexpr double kMinRtoBaseMs = 120.0;
inline constexpr double kMaxRtoBaseMs = 1500.0;
// Each try multiplies the wait by this factor, for at most kMaxRtoBackoffTries tries.
inline constexpr double kRtoBackoff = 1.6;
inline constexpr uint32_t kMaxRtoBackoffTries = 5;
// Ceiling of any retransmission wait.
inline constexpr double kMaxRtoMs = 5000.0;
// Pending pieces of a channel at which a new message fails the transport.
inline constexpr size_t kSendWindowPieces = 1024;
// Early pieces a channel buffers ahead of the next expected one.
inline constexpr size_t kMaxReorderPieces = 1024;
// Largest command text a channel reassembles.
inline constexpr size_t kMaxCommandBytes = 1'048'576;
// Counters remembered per sealed unreliable packet type to drop replays;
// older counters are dropped too.
inline constexpr uint32_t kReplayWindowSize = 1024;

// ---- UDP socket ---------------------------------------------------------------

// Kernel send and receive buffer asked for (bursts of voice and 1 MiB commands).
inline constexpr int kSocketBufferBytes = 1'048'576;

}  // namespace qv
