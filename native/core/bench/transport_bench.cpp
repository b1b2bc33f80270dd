// One 1 MiB command from a client transport to a server transport over a
// clean in-memory link, acknowledgements included; reported in pieces/s.
#include <benchmark/benchmark.h>

#include <string>

#include "core/tests/transport_link.h"
#include "core/transport.h"
#include "tests/support/manual_clock.h"

namespace {

void BM_OneMebibyteCommandThroughTwoTransports(benchmark::State& state) {
  if (!qv::crypto_init()) state.SkipWithError("libsodium unavailable");
  qv::test::ScopedManualClock clock;
  const qv::test::KeyPairing keys = qv::test::make_key_pairing();
  // One seed and three zero rates make the link clean, so the figure holds the transports' own
  // work and no recovery from loss.
  qv::test::MemoryLink link(1, 0.0, 0.0, 0.0);
  qv::Transport client(link.client_sender(), qv::SocketAddress{}, qv::kDirectionClient);
  qv::Transport server(link.server_sender(), qv::SocketAddress{}, qv::kDirectionServer);
  client.set_session_keys(keys.client);
  server.set_session_keys(keys.server);
  size_t delivered = 0;
  // The text has no space or parameter, so all of it arrives as the command's name, and a nonzero
  // size means the whole command was put together.
  server.command_handler = [&delivered](const qv::Command& command) { delivered += command.name.size(); };

  const std::string text(1'048'576, 'm');
  // Rounds up so that a partly filled last piece counts: at 1000 bytes a piece, 1,048,576 bytes
  // would make 1049.
  const size_t pieces = (text.size() + qv::kMaxPacketPayload - 1) / qv::kMaxPacketPayload;
  for (auto _ : state) {
    delivered = 0;
    client.send_command(text, 0);
    // Waiting for the client's pending count as well keeps the acknowledgements inside the timing
    // and lets the next iteration start with nothing outstanding.
    while (delivered == 0 || client.pending_count(0) != 0) {
      link.pump(client, server);
      // A failed transport would never meet the loop's condition, so the run ends here instead of
      // spinning.
      if (client.failed() || server.failed()) {
        state.SkipWithError("transport failed");
        return;
      }
    }
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["pieces/s"] =
      benchmark::Counter(iterations * static_cast<double>(pieces), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_OneMebibyteCommandThroughTwoTransports)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
