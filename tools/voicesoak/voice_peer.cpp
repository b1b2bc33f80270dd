// One client of a soak run, in a process of its own so that its sound
// devices are its own (the driver points SDL's disk driver at its pipes):
//   quorvelle-voice-peer PORT NICK TIMINGS_FILE
// Connects to the room server on the loopback address in voice activation,
// stays until SIGTERM, then writes the time of every capture and playback
// callback to TIMINGS_FILE ("capture MS" / "playback MS" lines).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/client.h"
#include "core/identity.h"
#include "tools/voicesoak/timing_backend.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

// Two minutes of callbacks each way, with room to spare.
constexpr size_t kMaxCallbacks = 20000;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quorvelle-voice-peer PORT NICK TIMINGS_FILE\n");
    return 2;
  }
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  auto backend = std::make_unique<qv::soak::TimingBackend>(kMaxCallbacks);
  qv::soak::TimingBackend* timing = backend.get();
  int status = 0;
  {
    qv::Client client(std::move(backend));
    if (!client.connect("127.0.0.1", port, argv[2], "", qv::Identity::generate())) {
      std::fprintf(stderr, "%s: cannot connect: %s\n", argv[2], client.last_error().c_str());
      return 1;
    }
    std::vector<char> event(65536);
    while (g_stop == 0) {
      // The events are not looked at; read, they cannot fill the queue.
      while (client.poll_event(event.data(), static_cast<int>(event.size())) > 0) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    status = client.status() == qv::kConnected ? 0 : 1;
    // Closes the devices, so the times are complete; the backend goes with the client.
    client.disconnect("soak over");
    FILE* out = std::fopen(argv[3], "w");
    if (out == nullptr) return 1;
    for (double ms : timing->times(qv::AudioDirection::capture).taken()) std::fprintf(out, "capture %.3f\n", ms);
    for (double ms : timing->times(qv::AudioDirection::playback).taken()) std::fprintf(out, "playback %.3f\n", ms);
    std::fclose(out);
  }
  return status;
}
