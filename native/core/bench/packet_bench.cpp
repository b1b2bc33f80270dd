// The codec's cost over the cipher it wraps: encode_packet + decode_packet
// of one datagram against raw libsodium ChaCha20-Poly1305 seal + open of the
// same payload size. The "raw_over_codec" counter is raw throughput divided
// by codec throughput (1.0 means the codec adds nothing; the target is at
// least 0.9).
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/crypto.h"
#include "core/packet.h"

namespace {

constexpr int kRoundsPerSample = 256;

// One side's datagram loop: seal with the sender's keys, open with the receiver's.
class CodecRoundTrip {
 public:
  explicit CodecRoundTrip(size_t length) : payload_(length, 0x5A) {
    sender_.send_key.assign(32, 0x11);
    sender_.receive_key.assign(32, 0x22);
    receiver_ = qv::SessionKeys{sender_.send_key, sender_.receive_key};
  }

  bool run() {
    const bool sealed = qv::encode_packet(qv::PacketType::Voice0, 0, sequence_++, 3, 0, qv::kDirectionClient, &sender_,
                                          payload_.data(), payload_.size(), datagram_);
    const bool opened =
        qv::decode_packet(datagram_.data(), datagram_.size(), 0, qv::kDirectionClient, &receiver_, header_, opened_);
    benchmark::DoNotOptimize(opened_.data());
    return sealed && opened;
  }

 private:
  qv::SessionKeys sender_;
  qv::SessionKeys receiver_;
  const qv::Bytes payload_;
  qv::Bytes datagram_;
  qv::Bytes opened_;
  qv::PacketHeader header_;
  uint16_t sequence_ = 0;
};

// The same work straight on libsodium with buffers made once.
class RawRoundTrip {
 public:
  explicit RawRoundTrip(size_t length) : payload_(length, 0x5A), ciphertext_(length), plain_(length) {}

  bool run() {
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(ciphertext_.data(), tag_, nullptr, payload_.data(),
                                                       payload_.size(), ad_, sizeof ad_, nullptr, nonce_, key_.data());
    const bool opened = crypto_aead_chacha20poly1305_ietf_decrypt_detached(plain_.data(), nullptr, ciphertext_.data(),
                                                                           ciphertext_.size(), tag_, ad_, sizeof ad_,
                                                                           nonce_, key_.data()) == 0;
    benchmark::DoNotOptimize(plain_.data());
    ++nonce_[7];
    return opened;
  }

 private:
  const std::vector<uint8_t> payload_;
  std::vector<uint8_t> ciphertext_;
  std::vector<uint8_t> plain_;
  const std::vector<uint8_t> key_ = std::vector<uint8_t>(32, 0x11);
  uint8_t tag_[16] = {};
  uint8_t nonce_[12] = {};
  const uint8_t ad_[5] = {0, 1, 0, 3, 0};
};

// As the client does at start-up: libsodium picks its fast code paths here.
bool ready(benchmark::State& state) {
  if (qv::crypto_init()) return true;
  state.SkipWithError("libsodium unavailable");
  return false;
}

template <class RoundTrip>
void BM_RoundTrip(benchmark::State& state) {
  if (!ready(state)) return;
  RoundTrip round_trip(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    if (!round_trip.run()) state.SkipWithError("round trip failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Both in one iteration, alternating, so clock drift and noise hit them alike.
void BM_CodecVsRaw(benchmark::State& state) {
  if (!ready(state)) return;
  using Clock = std::chrono::steady_clock;
  const auto length = static_cast<size_t>(state.range(0));
  CodecRoundTrip codec(length);
  RawRoundTrip raw(length);
  Clock::duration raw_time{}, codec_time{};
  for (auto _ : state) {
    bool ok = true;
    const auto t0 = Clock::now();
    for (int i = 0; i < kRoundsPerSample; ++i) ok = raw.run() && ok;
    const auto t1 = Clock::now();
    for (int i = 0; i < kRoundsPerSample; ++i) ok = codec.run() && ok;
    const auto t2 = Clock::now();
    if (!ok) state.SkipWithError("round trip failed");
    raw_time += t1 - t0;
    codec_time += t2 - t1;
  }
  state.counters["raw_over_codec"] =
      std::chrono::duration<double>(raw_time).count() / std::chrono::duration<double>(codec_time).count();
}

BENCHMARK(BM_RoundTrip<CodecRoundTrip>)->Name("BM_CodecSealAndOpen")->Arg(160)->Arg(1179);
BENCHMARK(BM_RoundTrip<RawRoundTrip>)->Name("BM_RawChaChaPolySealAndOpen")->Arg(160)->Arg(1179);
BENCHMARK(BM_CodecVsRaw)->Arg(160)->Arg(1179);

}  // namespace

BENCHMARK_MAIN();
