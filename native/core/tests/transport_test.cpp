// The transport of a client against a scripted server: the test seals the
// server's datagrams itself with the codec and opens what the client sends.
// Time is the manual clock; nothing sleeps.
#include "core/transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/tests/socket_addresses.h"
#include "core/tests/transport_link.h"
#include "tests/support/file_text.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// Feeds sealed datagrams to one client transport and checks what it sends, what its handlers
// receive and when its timers act. The fixture's sender copies each outgoing datagram into a list,
// which helpers filter by type and open with the server's keys; incoming ones go straight into
// on_datagram, so handlers and replies have finished when the call returns. Timers run only when a
// test calls tick, usually after moving the clock. Most behaviour needs the session keys, so a
// test installs them first unless it checks the time before them.
struct Opened {
  PacketHeader header;
  Bytes payload;
};

// GoogleTest builds a new fixture for each test, so counters, keys and recorded lists start fresh.
// The handlers and the sender capture this and write into the members below.
class TransportTest : public ::testing::Test {
 protected:
  TransportTest() {
    client.command_handler = [this](const Command& command) { commands.push_back(command.serialize()); };
    client.voice_handler = [this](uint8_t type, const uint8_t* data, size_t length) {
      Opened voice;
      voice.header.type = type;
      voice.payload.assign(data, data + length);
      voices.push_back(std::move(voice));
    };
    // The message is recorded before the hook runs, and the hook runs inside on_datagram, so a
    // test can act on the client in the middle of a delivery.
    client.handshake_handler = [this](const uint8_t* data, size_t length) {
      handshakes.emplace_back(data, data + length);
      if (on_handshake) on_handshake();
    };
    client.lost_handler = [this](const std::string& reason) { lost.push_back(reason); };
  }

  // Kept out of the constructor so that tests can also exercise a client that has no keys yet.
  void install_keys() { client.set_session_keys(keys.client); }

  // A datagram from the server sealed under the given counter.
  Bytes server_datagram(uint8_t type, uint32_t counter, const Bytes& payload, uint8_t flags = 0) {
    Bytes out;
    // The header holds only the low 16 bits of the counter; the rest is passed beside it. Counter
    // 65537 gives sequence 1 and high part 1.
    EXPECT_TRUE(encode_packet(type, flags, static_cast<uint16_t>(counter), 0, counter >> 16, kDirectionServer,
                              &keys.server, payload.data(), payload.size(), out));
    return out;
  }

  // The same with the server's next counter of that type.
  Bytes next_server_datagram(uint8_t type, const Bytes& payload) {
    // Each type counts from 0 on its own. A test that mixes this with explicit counters of the
    // same type can repeat a counter, and a repeated voice, ping or acknowledgement counter is
    // dropped as a replay.
    return server_datagram(type, server_counters[type]++, payload);
  }

  void deliver(const Bytes& datagram) { client.on_datagram(datagram.data(), datagram.size()); }

  // An acknowledgement of a piece the client never sent: proof of life
  // that gives no round-trip sample.
  void keep_alive() { deliver(next_server_datagram(PacketType::Ack0, u32(0xFFFFFF00U))); }

  // Big-endian, the form in which an acknowledgement carries its sequence: 7 becomes 0, 0, 0, 7.
  static Bytes u32(uint32_t value) {
    Bytes out;
    put_u32_be(out, value);
    return out;
  }

  // Every datagram the client sent of the given type, opened as the server.
  std::vector<Opened> sent_of_type(uint8_t type, size_t from = 0) const {
    std::vector<Opened> out;
    // Starting at an earlier sent.size() limits the result to what was sent since then.
    for (size_t i = from; i < sent.size(); ++i) {
      PacketHeader header;
      if (!peek_header(sent[i].data(), sent[i].size(), header) || header.type != type) continue;
      Opened opened;
      // Every test stays below 65536 datagrams per type: the high part is 0.
      EXPECT_TRUE(decode_packet(sent[i].data(), sent[i].size(), 0, kDirectionClient, &keys.server, opened.header,
                                opened.payload))
          << "datagram " << i;
      out.push_back(std::move(opened));
    }
    return out;
  }

  // Lists the acknowledged sequences in the order they were sent. It reads four bytes without a
  // length check, so each acknowledgement must carry at least that many.
  std::vector<uint32_t> acked(uint8_t ack_type, size_t from = 0) const {
    std::vector<uint32_t> out;
    for (const Opened& ack : sent_of_type(ack_type, from)) out.push_back(read_u32_be(ack.payload.data()));
    return out;
  }

  test::ScopedManualClock clock;  // before the transport: it reads the time when made
  test::KeyPairing keys = test::make_key_pairing();
  // Declared before the client, so the list exists before the sender can write to it and is
  // destroyed after the client.
  std::vector<Bytes> sent;
  // The sender copies the bytes, since it gets only a pointer and a length.
  Transport client{[this](const uint8_t* data, size_t length) { sent.emplace_back(data, data + length); },
                   SocketAddress{}, kDirectionClient};
  std::array<uint32_t, kPacketTypeCount> server_counters{};
  std::vector<std::string> commands;
  std::vector<Opened> voices;
  std::vector<Bytes> handshakes;
  // A list rather than a flag, so that a second report of the same failure would show.
  std::vector<std::string> lost;
  std::function<void()> on_handshake;
};

// ---- Sending ----------------------------------------------------------------

TEST_F(TransportTest, CommandsAreCutIntoPiecesOfAtMost1179Bytes) {
  install_keys();
  struct Row {
    const char* name;
    size_t length;
    std::vector<size_t> pieces;
  };
  // The last row is 1179 + 1179 + 642 = 3000. An empty text still takes one piece and one sequence
  // number.
  const Row rows[] = {
      {"empty text gives one empty piece", 0, {0}},
      {"1179 bytes give one piece", 1179, {1179}},
      {"1180 bytes give two pieces", 1180, {1179, 1}},
      {"3000 bytes give three pieces", 3000, {1179, 1179, 642}},
  };
  // Runs on across the rows, because pieces of one channel share one numbering whatever message
  // they belong to.
  uint32_t next_sequence = 0;
  for (const Row& row : rows) {
    const size_t before = sent.size();
    client.send_command(std::string(row.length, 'c'), 0);
    const std::vector<Opened> pieces = sent_of_type(PacketType::Reliable0, before);
    ASSERT_EQ(pieces.size(), row.pieces.size()) << row.name;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].payload.size(), row.pieces[i]) << row.name << " piece " << i;
      const bool last = i + 1 == pieces.size();
      // Only the last piece lacks the flag, which is how the receiver knows that the message is
      // complete.
      EXPECT_EQ(pieces[i].header.flags, last ? 0 : kFlagMoreFragments) << row.name << " piece " << i;
      EXPECT_EQ(pieces[i].header.sequence, next_sequence++) << row.name << " piece " << i;
    }
  }
  // Nothing was acknowledged, so all 1 + 1 + 2 + 3 = 7 pieces are still pending.
  EXPECT_EQ(client.pending_count(0), next_sequence);
  EXPECT_EQ(client.pending_count(1), 0u);
}

TEST_F(TransportTest, ChannelOneSendsType3AndOtherChannelsNothing) {
  install_keys();
  client.send_command("x", 1);
  // Only channels 0 and 1 exist; texts for other numbers are dropped without sending anything.
  client.send_command("x", 2);
  client.send_command("x", -1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent_of_type(PacketType::Reliable1).size(), 1u);
  EXPECT_EQ(client.pending_count(1), 1u);
}

TEST_F(TransportTest, SendWindowIsCheckedOncePerMessage) {
  install_keys();
  // With 1023 pieces pending there is room for one more, yet the three-piece message goes out
  // whole: the check comes before its first piece and is not repeated, so 1023 + 3 = 1026 are
  // pending.
  for (int i = 0; i < 1023; ++i) client.send_command("a", 0);
  client.send_command(std::string(3000, 'b'), 0);
  EXPECT_FALSE(client.failed());
  EXPECT_EQ(client.pending_count(0), 1026u);

  const size_t before = sent.size();
  client.send_command("c", 0);
  EXPECT_TRUE(client.failed());
  EXPECT_EQ(client.failure_reason(), "send window overflow");
  // The refused message sends nothing at all; the failure comes before its first piece.
  EXPECT_EQ(sent.size(), before);
  EXPECT_EQ(lost, std::vector<std::string>{"send window overflow"});
}

TEST_F(TransportTest, WindowOf1024PendingFailsTheNextMessage) {
  install_keys();
  // The last of these is sent with 1023 pending and passes; the next message finds 1024 and fails.
  // The limit is therefore reached at 1024, not passed.
  for (int i = 0; i < 1024; ++i) client.send_command("a", 0);
  EXPECT_FALSE(client.failed());
  client.send_command("b", 0);
  EXPECT_EQ(lost, std::vector<std::string>{"send window overflow"});
}

TEST_F(TransportTest, HeadersCarryTheClientIdAndTheCountersOfEachType) {
  install_keys();
  client.client_id = 0x1234;
  const Bytes voice = {1, 2, 3};
  client.send_voice(PacketType::Voice0, voice.data(), voice.size());
  client.send_voice(PacketType::Voice0, voice.data(), voice.size());
  client.send_voice(PacketType::Voice1, voice.data(), voice.size());
  // send_voice takes only the voice types, so this sends nothing, as the empty Reliable0 list
  // below confirms.
  client.send_voice(PacketType::Reliable0, voice.data(), voice.size());
  client.send_handshake(voice.data(), voice.size());

  const std::vector<Opened> voice0 = sent_of_type(PacketType::Voice0);
  ASSERT_EQ(voice0.size(), 2u);
  EXPECT_EQ(voice0[0].header.sequence, 0);
  EXPECT_EQ(voice0[1].header.sequence, 1);
  EXPECT_EQ(voice0[1].header.client_id, 0x1234);
  EXPECT_EQ(voice0[1].payload, voice);
  ASSERT_EQ(sent_of_type(PacketType::Voice1).size(), 1u);
  EXPECT_EQ(sent_of_type(PacketType::Voice1)[0].header.sequence, 0);
  EXPECT_TRUE(sent_of_type(PacketType::Reliable0).empty());
  const std::vector<Opened> hello = sent_of_type(PacketType::Handshake);
  ASSERT_EQ(hello.size(), 1u);
  // Handshakes stay unencrypted even when the keys are installed.
  EXPECT_EQ(hello[0].header.flags, kFlagUnencrypted);
  // The counter holds the next value to use: two datagrams took 0 and 1.
  EXPECT_EQ(client.send_counters()[PacketType::Voice0], 2u);
}

TEST_F(TransportTest, VoiceNeedsKeysWhileHandshakesGoOutRegardless) {
  const Bytes data = {1, 2, 3};
  client.send_voice(PacketType::Voice0, data.data(), data.size());
  EXPECT_TRUE(sent.empty());
  client.send_handshake(data.data(), data.size());
  EXPECT_EQ(sent.size(), 1u);

  // One millisecond past the silence limit fails the client. Without keys the tick sends no ping,
  // so the count of sent datagrams changes only by the handshake that follows.
  clock.advance(30001);
  client.tick(clock.now());
  ASSERT_TRUE(client.failed());
  client.send_handshake(data.data(), data.size());
  EXPECT_EQ(sent.size(), 2u);
}

// ---- Retransmission and round trips ------------------------------------------

TEST_F(TransportTest, RetransmitTimeoutTable) {
  // Before any round-trip sample the timeout is 600 ms times 1.6 to the power of tries, cut to
  // whole milliseconds and capped at 5000. The cut comes once, at the end: 600 x 1.6^4 is 3932.16,
  // while cutting at each step would give 2457 x 1.6 = 3931. The sixth value would be 6291 and
  // meets the cap.
  const int64_t expected[] = {600, 960, 1536, 2457, 3932, 5000, 5000};
  for (uint32_t tries = 0; tries < 7; ++tries) {
    EXPECT_EQ(client.retransmit_timeout(tries), expected[tries]) << "tries " << tries;
  }
}

TEST_F(TransportTest, UnacknowledgedPieceFollowsTheResendScheduleThenFails) {
  install_keys();
  const int64_t start = clock.now();
  client.send_command("hello", 0);
  const Bytes original = sent.back();
  // Offsets from the first send. The waits between them are 600, 1536, 2457, 3932 and then 5000 ms
  // each; the 960 of the timeout table does not occur, because tries is already 2 after the first
  // resend.
  const int64_t resends[] = {600, 2136, 4593, 8525, 13525, 18525, 23525, 28525};

  // Counts the copies of the piece by the type byte at index 20, skipping the pings sent in
  // between. Each copy must equal the first datagram byte for byte, so a resend repeats the sealed
  // bytes instead of sealing again.
  auto pieces_sent = [this] {
    size_t count = 0;
    for (const Bytes& datagram : sent) {
      if (datagram[20] == PacketType::Reliable0) {
        EXPECT_EQ(datagram, sent.front());
        ++count;
      }
    }
    return count;
  };
  ASSERT_EQ(original[20], PacketType::Reliable0);
  size_t expected_count = 1;
  for (int64_t due : resends) {
    clock.set(start + due - 1);
    // The schedule lasts 33525 ms, longer than the 30000 ms of silence allowed, so the server must
    // be heard before each tick or the client would time out first.
    keep_alive();
    client.tick(clock.now());
    EXPECT_EQ(pieces_sent(), expected_count) << "too early at " << due - 1;
    clock.set(start + due);
    keep_alive();
    client.tick(clock.now());
    EXPECT_EQ(pieces_sent(), ++expected_count) << "missed at " << due;
  }
  clock.set(start + 33524);
  keep_alive();
  client.tick(clock.now());
  EXPECT_FALSE(client.failed());
  // The eighth resend went out at 28525. When its 5000 ms run out, the client gives up instead of
  // sending a tenth copy.
  clock.set(start + 33525);
  keep_alive();
  client.tick(clock.now());
  EXPECT_EQ(lost, std::vector<std::string>{"packet delivery failed"});
  EXPECT_EQ(pieces_sent(), expected_count);
  EXPECT_FALSE(client.have_rtt());
}

TEST_F(TransportTest, AcknowledgementsOfPiecesSentOnceGiveTheRttSamples) {
  install_keys();
  client.send_command("a", 0);
  clock.advance(100);
  deliver(next_server_datagram(PacketType::Ack0, u32(0)));
  EXPECT_TRUE(client.have_rtt());
  // The first sample sets the smoothed time to itself and the variation to half of it: 100 and 50.
  EXPECT_DOUBLE_EQ(client.srtt_ms(), 100.0);
  EXPECT_DOUBLE_EQ(client.rttvar_ms(), 50.0);

  client.send_command("b", 0);
  clock.advance(200);
  deliver(next_server_datagram(PacketType::Ack0, u32(1)));
  // The second sample weighs one eighth: 100 x 7/8 + 200 / 8 = 112.5. The variation moves by a
  // quarter towards the distance from the old average: 50 x 3/4 + 100 / 4 = 62.5. Using the new
  // average there would give 59.375.
  EXPECT_DOUBLE_EQ(client.srtt_ms(), 112.5);
  EXPECT_DOUBLE_EQ(client.rttvar_ms(), 62.5);
  EXPECT_EQ(client.pending_count(0), 0u);
}

TEST_F(TransportTest, AcknowledgingAResentPieceRemovesItWithoutASample) {
  install_keys();
  client.send_command("a", 0);
  // Exactly the first timeout, so the tick sends the piece a second time.
  clock.advance(600);
  client.tick(clock.now());
  ASSERT_EQ(client.channel(0).pending.at(0).tries, 2u);
  clock.advance(50);
  deliver(next_server_datagram(PacketType::Ack0, u32(0)));
  EXPECT_EQ(client.pending_count(0), 0u);
  // The acknowledgement may answer either copy, so the time it took is unknown: 650 ms or 50 ms.
  EXPECT_FALSE(client.have_rtt());
}

TEST_F(TransportTest, MalformedAcknowledgementsAreIgnored) {
  install_keys();
  client.send_command("a", 0);
  // Three bytes are too few to hold a sequence.
  deliver(next_server_datagram(PacketType::Ack0, {0, 0, 0}));
  deliver(next_server_datagram(PacketType::Ack1, u32(0)));  // the other channel
  deliver(next_server_datagram(PacketType::Ack0, u32(7)));  // never sent
  EXPECT_EQ(client.pending_count(0), 1u);
  // Only the first four bytes are read, so this acknowledges sequence 0 despite the fifth.
  deliver(next_server_datagram(PacketType::Ack0, {0, 0, 0, 0, 0xFF}));  // extra bytes after the sequence
  EXPECT_EQ(client.pending_count(0), 0u);
}

TEST_F(TransportTest, PongStampsGiveSamplesOnlyFromTheLastThirtySeconds) {
  struct Row {
    const char* name;
    int64_t age;  // now - stamp
    size_t payload_size;
    bool sample;
  };
  const Row rows[] = {
      {"100 ms old", 100, 8, true},
      {"sent this very millisecond", 0, 8, true},
      {"exactly 30000 ms old", 30000, 8, true},
      {"30001 ms old", 30001, 8, false},
      {"one millisecond in the future", -1, 8, false},
      {"far in the future", -1'000'000'000, 8, false},
      {"7 bytes", 100, 7, false},
      {"longer than 8 bytes", 100, 12, true},
  };
  for (const Row& row : rows) {
    test::ScopedManualClock row_clock;
    // A new transport for each row starts without a sample and has not yet seen Pong counter 0,
    // which every row uses again.
    Transport transport(Transport::DatagramSender{}, SocketAddress{}, kDirectionClient);
    transport.set_session_keys(keys.client);
    Bytes payload;
    // A negative age puts the stamp in the future: an age of -1 gives now + 1.
    put_u64_be(payload, static_cast<uint64_t>(row_clock.now() - row.age));
    // Cuts the eight-byte stamp to 7 bytes or pads it with zeros to 12, as the row asks.
    payload.resize(row.payload_size, 0);
    const Bytes pong = server_datagram(PacketType::Pong, 0, payload);
    transport.on_datagram(pong.data(), pong.size());
    EXPECT_EQ(transport.have_rtt(), row.sample) << row.name;
    if (row.sample) {
      EXPECT_DOUBLE_EQ(transport.srtt_ms(), static_cast<double>(row.age)) << row.name;
    }
    // A pong whose stamp gives no sample still opened correctly, so it counts as a sign of life in
    // every row.
    EXPECT_EQ(transport.last_receive_ms(), row_clock.now()) << row.name;
  }
}

TEST_F(TransportTest, PingsGoOutOnceASecondAfterTheKeysAndAreAnswered) {
  client.tick(clock.now());
  EXPECT_TRUE(sent_of_type(PacketType::Ping).empty());

  install_keys();
  const int64_t first = clock.now();
  // The first tick with keys sends a ping at once. At exactly 1000 ms nothing is sent, and at 1001
  // ms the second ping goes out, which gives the stamps first and first + 1001.
  client.tick(first);
  clock.advance(1000);
  client.tick(clock.now());
  clock.advance(1);
  client.tick(clock.now());
  const std::vector<Opened> pings = sent_of_type(PacketType::Ping);
  ASSERT_EQ(pings.size(), 2u);
  EXPECT_EQ(read_u64_be(pings[0].payload.data()), static_cast<uint64_t>(first));
  EXPECT_EQ(read_u64_be(pings[1].payload.data()), static_cast<uint64_t>(first + 1001));
  EXPECT_EQ(pings[1].header.sequence, 1);

  // Nine bytes, one more than a stamp, show that the answer echoes the whole payload without
  // interpreting it.
  const Bytes stamp = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  deliver(next_server_datagram(PacketType::Ping, stamp));
  const std::vector<Opened> pongs = sent_of_type(PacketType::Pong);
  ASSERT_EQ(pongs.size(), 1u);
  EXPECT_EQ(pongs[0].payload, stamp);
}

// ---- Receiving pieces ----------------------------------------------------------

TEST_F(TransportTest, OldPiecesAreAcknowledgedAgainAndNotDelivered) {
  install_keys();
  const Bytes piece = server_datagram(PacketType::Reliable1, 0, {'o', 'n', 'e'});
  deliver(piece);
  // A repeated piece counter is not dropped like a repeated voice counter. The sender repeats a
  // piece when the acknowledgement was lost, and without a new one it would go on until it gives
  // up.
  deliver(server_datagram(PacketType::Reliable1, 0, {'o', 'n', 'e'}));
  EXPECT_EQ(commands, std::vector<std::string>{"one"});
  EXPECT_EQ(acked(PacketType::Ack1), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(client.channel(1).next_expected_seq, 1u);
}

TEST_F(TransportTest, PiecesArrivingBackwardsAreAcknowledgedAtOnceAndDeliveredWhole) {
  install_keys();
  const Bytes pieces[] = {
      server_datagram(PacketType::Reliable1, 0, {'a', 'l'}, kFlagMoreFragments),
      server_datagram(PacketType::Reliable1, 1, {'p', 'h'}, kFlagMoreFragments),
      server_datagram(PacketType::Reliable1, 2, {'a'}),
  };
  // An early piece is acknowledged when it is buffered, not when it is delivered, so the sender
  // need not resend it while the gap lasts.
  deliver(pieces[2]);
  EXPECT_EQ(acked(PacketType::Ack1), std::vector<uint32_t>{2});
  deliver(pieces[1]);
  EXPECT_EQ(acked(PacketType::Ack1), (std::vector<uint32_t>{2, 1}));
  EXPECT_TRUE(commands.empty());
  // Piece 0 closes the gap, and the buffered ones follow it in order: al, ph, a.
  deliver(pieces[0]);
  EXPECT_EQ(acked(PacketType::Ack1), (std::vector<uint32_t>{2, 1, 0}));
  EXPECT_EQ(commands, std::vector<std::string>{"alpha"});
  EXPECT_TRUE(client.channel(1).reorder.empty());
}

TEST_F(TransportTest, EmptyTextsAreDroppedAndBothChannelsDeliverApart) {
  install_keys();
  // The empty text is acknowledged and uses up sequence 0 of channel 1, but no command reaches the
  // handler. Channel 0 has its own numbering, so its sequence 0 is new.
  deliver(server_datagram(PacketType::Reliable1, 0, {}));
  deliver(server_datagram(PacketType::Reliable0, 0, {'z', 'e', 'r', 'o'}));
  deliver(server_datagram(PacketType::Reliable1, 1, {'o', 'n', 'e'}));
  EXPECT_EQ(commands, (std::vector<std::string>{"zero", "one"}));
  EXPECT_EQ(acked(PacketType::Ack0), std::vector<uint32_t>{0});
  EXPECT_EQ(acked(PacketType::Ack1), (std::vector<uint32_t>{0, 1}));
}

TEST_F(TransportTest, EarlyPieceRefusedByAFullBufferIsNotAcknowledgedAndDeliveryGoesOn) {
  install_keys();
  // Sequence 0 is held back, so none of these can be delivered and all 1024 stay in the buffer,
  // filling it.
  for (uint32_t sequence = 1; sequence <= 1024; ++sequence) {
    deliver(server_datagram(PacketType::Reliable1, sequence, {'c'}));
  }
  ASSERT_EQ(client.channel(1).reorder.size(), 1024u);
  const size_t before = sent.size();

  deliver(server_datagram(PacketType::Reliable1, 1025, {'c'}));
  // An acknowledgement would make the sender forget a piece that was not kept, and the stream
  // would wait for it forever.
  EXPECT_TRUE(acked(PacketType::Ack1, before).empty());
  EXPECT_EQ(client.channel(1).reorder.count(1025), 0u);

  // A copy of a piece that is buffered is acknowledged again, keeping the first.
  deliver(server_datagram(PacketType::Reliable1, 5, {'d'}));
  EXPECT_EQ(acked(PacketType::Ack1, before), std::vector<uint32_t>{5});

  // Piece 0 releases itself and the 1024 buffered ones, so 1025 commands arrive at once and 1025
  // is the next sequence expected.
  deliver(server_datagram(PacketType::Reliable1, 0, {'c'}));
  EXPECT_EQ(commands.size(), 1025u);
  EXPECT_EQ(client.channel(1).next_expected_seq, 1025u);

  // The sender's resend of the refused piece now gets through.
  deliver(server_datagram(PacketType::Reliable1, 1025, {'e'}));
  EXPECT_EQ(acked(PacketType::Ack1, before).back(), 1025u);
  ASSERT_EQ(commands.size(), 1026u);
  EXPECT_EQ(commands.back(), "e");
  // The buffered first copy was delivered, not the d that came later under the same sequence.
  EXPECT_EQ(commands[5], "c");
}

TEST_F(TransportTest, CommandOfExactlyOneMebibyteIsDeliveredAndOneByteMoreFails) {
  install_keys();
  uint32_t sequence = 0;
  // Cuts a text as the sending side does and marks every piece but the last. It stops once the
  // client has failed, and sequence runs on from one text to the next.
  auto send_text = [&](size_t length) {
    for (size_t offset = 0; offset < length && !client.failed(); offset += kMaxPacketPayload) {
      const size_t piece = std::min(kMaxPacketPayload, length - offset);
      const bool last = offset + piece == length;
      deliver(server_datagram(PacketType::Reliable1, sequence++, Bytes(piece, 'm'), last ? 0 : kFlagMoreFragments));
    }
  };
  // 889 full pieces hold 1,048,131 bytes and the last adds 445. In the second text the last piece
  // has 446 bytes, so only that piece crosses the limit.
  send_text(1'048'576);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].size(), 1'048'576u);
  EXPECT_FALSE(client.failed());

  send_text(1'048'577);
  EXPECT_EQ(lost, std::vector<std::string>{"oversized command"});
  deliver(server_datagram(PacketType::Reliable1, sequence, {'x'}));
  EXPECT_EQ(commands.size(), 1u);
}

// ---- Time-outs and failure -----------------------------------------------------

TEST_F(TransportTest, SilenceOfThirtySecondsIsToleratedAndOneMillisecondMoreIsNot) {
  const int64_t start = clock.now();
  // tick judges by the time it is given, so the clock need not move. Silence counts from when the
  // client was made, as nothing has been received yet.
  client.tick(start + 30000);
  EXPECT_FALSE(client.failed());
  client.tick(start + 30001);
  EXPECT_EQ(lost, std::vector<std::string>{"connection timed out"});
}

TEST_F(TransportTest, OnlyDecodableDatagramsRestartTheSilenceClock) {
  install_keys();
  const int64_t start = clock.now();
  clock.advance(20000);
  Bytes forged = next_server_datagram(PacketType::Ping, Bytes(8, 1));
  // One changed bit is enough to make the datagram fail to open.
  forged[25] ^= 0x01;
  deliver(forged);
  // Too short even to contain the type byte, which sits at index 20.
  const Bytes short_one(20, 0);
  deliver(short_one);
  EXPECT_EQ(client.last_receive_ms(), start);
  keep_alive();
  EXPECT_EQ(client.last_receive_ms(), start + 20000);
  // Exactly 30000 ms after the sign of life at 20000, which is still within the limit.
  client.tick(start + 50000);
  EXPECT_FALSE(client.failed());
}

TEST_F(TransportTest, AfterAFailureTheTransportIsInertAndReportsOnce) {
  install_keys();
  client.send_command("pending", 0);
  clock.advance(30001);
  client.tick(clock.now());
  ASSERT_EQ(lost, std::vector<std::string>{"connection timed out"});
  const size_t before = sent.size();

  client.send_command("more", 0);
  const Bytes voice = {1};
  client.send_voice(PacketType::Voice0, voice.data(), voice.size());
  deliver(next_server_datagram(PacketType::Voice0, {1, 2, 3, 4, 5}));
  deliver(next_server_datagram(PacketType::Ping, Bytes(8, 0)));
  clock.advance(10000);
  client.tick(clock.now());
  // More texts than the window of 1024 holds: if they were still queued, a second failure would be
  // reported.
  for (int i = 0; i < 1100; ++i) client.send_command("x", 0);

  EXPECT_EQ(sent.size(), before);
  EXPECT_TRUE(voices.empty());
  EXPECT_EQ(lost, std::vector<std::string>{"connection timed out"});
  EXPECT_EQ(client.failure_reason(), "connection timed out");
  // The piece waiting at the time of the failure stays pending; nothing clears the list or adds to
  // it.
  EXPECT_EQ(client.pending_count(0), 1u);
}

// The network thread sleeps until next_timer_ms. Over the whole life of an
// unanswered connection (pings, resends of a piece, then the failure), every
// tick a millisecond before that time has nothing to do and every tick at it
// sends something or fails.
TEST_F(TransportTest, TickHasWorkAtTheNextTimerAndNoneJustBefore) {
  install_keys();
  client.send_command("x", 0);
  int turns = 0;
  while (!client.failed()) {
    // Ends the loop if next_timer_ms stops making progress.
    ASSERT_LT(++turns, 1000) << "the timers never end the connection";
    const int64_t next = client.next_timer_ms();
    const size_t before = sent.size();
    // A timer may be due already, as the first ping is. There is then no earlier moment to check,
    // and the clock must not go back.
    if (next - 1 >= clock.now()) {
      clock.set(next - 1);
      client.tick(next - 1);
      ASSERT_EQ(sent.size(), before) << "turn " << turns << " acted early";
      ASSERT_FALSE(client.failed()) << "turn " << turns << " failed early";
    }
    clock.set(std::max(next, clock.now()));
    client.tick(clock.now());
    ASSERT_TRUE(sent.size() > before || client.failed()) << "turn " << turns << " found nothing to do";
  }
  // After the failure no timer is left, so a thread that waits for the next one is not woken for
  // nothing.
  EXPECT_EQ(client.next_timer_ms(), INT64_MAX);
  EXPECT_FALSE(sent_of_type(PacketType::Ping).empty());
  EXPECT_GT(sent_of_type(PacketType::Reliable0).size(), 2u);
}

// ---- Replays -----------------------------------------------------------------------

TEST_F(TransportTest, ReplayedDatagramsAreDroppedAndDoNotRestartTheSilenceClock) {
  install_keys();
  const Bytes voice = next_server_datagram(PacketType::Voice0, {0, 1, 0, 5, 0, 9});
  const Bytes ping = next_server_datagram(PacketType::Ping, Bytes(8, 3));
  // Sequence 77 was never sent, so the acknowledgement has no effect except as a sign of life.
  const Bytes ack = next_server_datagram(PacketType::Ack0, u32(77));
  deliver(voice);
  deliver(ping);
  deliver(ack);
  const int64_t heard = clock.now();
  ASSERT_EQ(voices.size(), 1u);
  ASSERT_EQ(sent_of_type(PacketType::Pong).size(), 1u);

  clock.advance(20000);
  deliver(voice);
  deliver(ping);
  deliver(ack);
  EXPECT_EQ(voices.size(), 1u);
  EXPECT_EQ(sent_of_type(PacketType::Pong).size(), 1u);
  // Late copies must not make a silent peer look alive: the time of the first deliveries still
  // stands.
  EXPECT_EQ(client.last_receive_ms(), heard);
  client.tick(heard + 30001);
  EXPECT_EQ(lost, std::vector<std::string>{"connection timed out"});
}

TEST_F(TransportTest, ReorderedDatagramsInsideTheWindowAreAcceptedOnce) {
  install_keys();
  // Counters 0 and 1 arrive after 2 and are still new, so they are accepted. The second 2 and 0
  // are repeats and are dropped, leaving three voices in the order of arrival.
  const uint32_t order[] = {2, 0, 1, 2, 0};
  for (uint32_t counter : order) {
    deliver(server_datagram(PacketType::Voice0, counter, {static_cast<uint8_t>(counter), 0, 0, 0, 0}));
  }
  ASSERT_EQ(voices.size(), 3u);
  EXPECT_EQ(voices[0].payload[0], 2);
  EXPECT_EQ(voices[1].payload[0], 0);
  EXPECT_EQ(voices[2].payload[0], 1);
  // One more than the newest counter seen, not the number of datagrams accepted.
  EXPECT_EQ(client.receive_counters()[PacketType::Voice0], 3u);

  // Far behind the newest counter is outside the window.
  deliver(server_datagram(PacketType::Voice0, 3000, {9}));
  // The window covers the newest counter and the 1023 before it. With 3000 as the newest, 1976 is
  // just outside and dropped, while 1977 is the oldest still accepted.
  deliver(server_datagram(PacketType::Voice0, 3000 - 1024, {8}));
  deliver(server_datagram(PacketType::Voice0, 3000 - 1023, {7}));
  ASSERT_EQ(voices.size(), 5u);
  EXPECT_EQ(voices[4].payload[0], 7);
  EXPECT_EQ(client.receive_counters()[PacketType::Voice0], 3001u);
}

TEST_F(TransportTest, VoiceOfBothTypesReachesTheHandler) {
  install_keys();
  deliver(next_server_datagram(PacketType::Voice0, {1}));
  deliver(next_server_datagram(PacketType::Voice1, {2}));
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_EQ(voices[0].header.type, PacketType::Voice0);
  EXPECT_EQ(voices[1].header.type, PacketType::Voice1);
  EXPECT_EQ(voices[1].payload, Bytes{2});
}

// ---- Log ------------------------------------------------------------------------------

TEST_F(TransportTest, UndecodableDatagramsAreLoggedAtLevelFourNamingThePeer) {
  Transport named(Transport::DatagramSender{}, test::ipv4_address("192.0.2.1", 9987), kDirectionClient);
  named.set_session_keys(keys.client);
  Bytes broken = next_server_datagram(PacketType::Ping, Bytes(8, 0));
  // The damaged ping used counter 0 and the next one uses 1, so the damaged datagram cannot be
  // what makes the other a replay.
  broken[0] ^= 0xFF;
  const Bytes replayed = next_server_datagram(PacketType::Ping, Bytes(8, 0));

  test::TempDir folder;
  const std::string path = (folder / "client.log").string();
  log_set_file(path, 3, false);
  named.on_datagram(broken.data(), broken.size());
  // The first delivery is accepted and the second is a replay. Neither that replay nor the
  // undecodable datagram may leave a line at level 3.
  named.on_datagram(replayed.data(), replayed.size());
  named.on_datagram(replayed.data(), replayed.size());
  log_set_file(path, 4, false);
  named.on_datagram(broken.data(), broken.size());
  named.on_datagram(replayed.data(), replayed.size());
  log_set_file("", 0, false);

  const std::string log = test::ReadFileText(path);
  // One line of each kind: at level 3 nothing was written.
  EXPECT_EQ(log.find("[peer] dropped undecodable packet from 192.0.2.1:9987"),
            log.rfind("[peer] dropped undecodable packet from 192.0.2.1:9987"));
  EXPECT_NE(log.find("[peer] dropped undecodable packet from 192.0.2.1:9987"), std::string::npos) << log;
  EXPECT_NE(log.find("[peer] dropped replayed packet from 192.0.2.1:9987"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

// ---- Handshake ----------------------------------------------------------------------

TEST_F(TransportTest, BeforeTheKeysOnlyHandshakesGetThrough) {
  // Sealed correctly, but the client has no keys to open it with and drops it.
  deliver(next_server_datagram(PacketType::Voice0, {1, 2, 3, 4, 5}));
  EXPECT_TRUE(voices.empty());
  Bytes challenge;
  const Bytes message = {1, 2, 3};
  ASSERT_TRUE(encode_packet(PacketType::Handshake, kFlagUnencrypted, 0, 0, 0, kDirectionServer, nullptr, message.data(),
                            message.size(), challenge));
  deliver(challenge);
  ASSERT_EQ(handshakes.size(), 1u);
  EXPECT_EQ(handshakes[0], message);
}

// The session resends its handshake response until the server shows it has
// the keys: only a packet opened with them may say so.
TEST_F(TransportTest, OnlyAPacketOpenedWithTheKeysShowsThePeerHasThem) {
  Bytes handshake;
  const Bytes message = {1};
  ASSERT_TRUE(encode_packet(PacketType::Handshake, kFlagUnencrypted, 0, 0, 0, kDirectionServer, nullptr, message.data(),
                            message.size(), handshake));
  deliver(handshake);
  EXPECT_FALSE(client.sealed_received()) << "a handshake message";
  // The same kind of datagram passes at the end of the test; only the missing keys make the
  // difference here.
  deliver(next_server_datagram(PacketType::Ack0, u32(7)));
  EXPECT_FALSE(client.sealed_received()) << "a sealed packet before the keys";
  install_keys();
  // Having the keys is not enough: a handshake is not sealed, so it proves nothing about the
  // peer's keys.
  deliver(handshake);
  EXPECT_FALSE(client.sealed_received()) << "a handshake message after the keys";
  Bytes forged = next_server_datagram(PacketType::Ping, Bytes(8, 1));
  forged[25] ^= 0x01;
  deliver(forged);
  EXPECT_FALSE(client.sealed_received()) << "a packet that does not open";
  keep_alive();
  EXPECT_TRUE(client.sealed_received()) << "a sealed acknowledgement";
}

TEST_F(TransportTest, SilenceIsCountedFromTheEndOfTheHandshakeHandler) {
  // The hook stands for slow work inside the handler and also installs the keys from there, so the
  // client is called back while it is still in on_datagram.
  on_handshake = [this] {
    clock.advance(25000);  // a long connection puzzle
    client.set_session_keys(keys.client);
  };
  Bytes challenge;
  const Bytes message = {1};
  ASSERT_TRUE(encode_packet(PacketType::Handshake, kFlagUnencrypted, 0, 0, 0, kDirectionServer, nullptr, message.data(),
                            message.size(), challenge));
  deliver(challenge);
  const int64_t handler_done = clock.now();
  // The receive time is taken after the handler returns. Taken before it, 25000 of the 30000 ms
  // would already be used up.
  EXPECT_EQ(client.last_receive_ms(), handler_done);
  client.tick(handler_done + 30000);
  EXPECT_FALSE(client.failed());
  client.tick(handler_done + 30001);
  EXPECT_TRUE(client.failed());
}

}  // namespace
}  // namespace qv
