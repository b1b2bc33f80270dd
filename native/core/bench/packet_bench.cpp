// The codec's cost over the cipher it wraps: encode_packet + decode_packet
// of one datagram against raw libsodium ChaCha20-Poly1305 seal + open of the
// same payload size. The ratio raw / codec time is the codec's efficiency.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdint>
#include <vector>

#include "core/crypto.h"
#include "core/packet.h"

namespace {

qv::SessionKeys sender_keys() {
  qv::SessionKeys keys;
  keys.send_key.assign(32, 0x11);
  keys.receive_key.assign(32, 0x22);
  return keys;
}

void BM_CodecSealAndOpen(benchmark::State& state) {
  // As the client does at start-up: libsodium picks its fast code paths here.
  if (!qv::crypto_init()) state.SkipWithError("libsodium unavailable");
  const qv::SessionKeys sender = sender_keys();
  const qv::SessionKeys receiver{sender.send_key, sender.receive_key};
  const qv::Bytes payload(static_cast<size_t>(state.range(0)), 0x5A);
  qv::Bytes datagram;
  qv::Bytes opened;
  qv::PacketHeader header;
  uint16_t sequence = 0;
  for (auto _ : state) {
    const bool sealed = qv::encode_packet(qv::PacketType::Voice0, 0, sequence, 3, 0, qv::kDirectionClient, &sender,
                                          payload.data(), payload.size(), datagram);
    const bool ok =
        qv::decode_packet(datagram.data(), datagram.size(), 0, qv::kDirectionClient, &receiver, header, opened);
    if (!sealed || !ok) state.SkipWithError("codec round trip failed");
    benchmark::DoNotOptimize(opened.data());
    ++sequence;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_RawChaChaPolySealAndOpen(benchmark::State& state) {
  if (sodium_init() < 0) state.SkipWithError("libsodium unavailable");
  const size_t length = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> key(32, 0x11);
  const std::vector<uint8_t> payload(length, 0x5A);
  std::vector<uint8_t> ciphertext(length);
  std::vector<uint8_t> plain(length);
  uint8_t tag[16];
  uint8_t nonce[12] = {};
  const uint8_t ad[5] = {0, 1, 0, 3, 0};
  for (auto _ : state) {
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(ciphertext.data(), tag, nullptr, payload.data(), length, ad,
                                                       sizeof ad, nullptr, nonce, key.data());
    if (crypto_aead_chacha20poly1305_ietf_decrypt_detached(plain.data(), nullptr, ciphertext.data(), length, tag, ad,
                                                           sizeof ad, nonce, key.data()) != 0) {
      state.SkipWithError("raw round trip failed");
    }
    benchmark::DoNotOptimize(plain.data());
    ++nonce[7];
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_CodecSealAndOpen)->Arg(160)->Arg(1179);
BENCHMARK(BM_RawChaChaPolySealAndOpen)->Arg(160)->Arg(1179);

}  // namespace

BENCHMARK_MAIN();
