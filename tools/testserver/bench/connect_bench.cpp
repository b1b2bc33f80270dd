// Connect time through the C interface against the in-process test server
// at difficulty 0: from qv_client_connect on a disconnected client to status
// 2. Each iteration is one connection; the median is the figure to watch
// (target <= 15 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/quorvelle_native.h"
#include "tests/support/temp_dir.h"
#include "tools/testserver/test_server.h"

namespace {

void BM_ConnectToWelcome(benchmark::State& state) {
  qv::test::TempDir folder;
  if (qv_identity_load((folder / "identity.txt").c_str()) != 1) {
    state.SkipWithError("cannot load an identity");
    return;
  }
  qv::testserver::ServerOptions options;
  options.port = 0;
  qv::testserver::TestServer server(options);
  if (!server.start()) {
    state.SkipWithError("cannot start the test server");
    return;
  }
  qv_client* client = qv_client_create();
  std::vector<double> connect_ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (qv_client_connect(client, "127.0.0.1", server.port(), "bench", nullptr) != 1) {
      state.SkipWithError("connect refused");
      break;
    }
    while (qv_client_state(client) != 2) std::this_thread::yield();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    connect_ms.push_back(elapsed.count() * 1000.0);
    state.PauseTiming();
    qv_client_disconnect(client, "again");
    char event[256];
    while (qv_client_poll(client, event, sizeof event) > 0) {
    }
    state.ResumeTiming();
  }
  qv_client_destroy(client);
  if (!connect_ms.empty()) {
    std::sort(connect_ms.begin(), connect_ms.end());
    state.counters["median_ms"] = connect_ms[connect_ms.size() / 2];
    state.counters["p90_ms"] = connect_ms[connect_ms.size() * 9 / 10];
  }
}

BENCHMARK(BM_ConnectToWelcome)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
