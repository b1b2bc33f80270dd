// quorvelle-testserver: the test server as a program, for trying the client.
//   quorvelle-testserver [--port N] [--bind HOST] [--difficulty BITS]
//                        [--refuse CODE:TEXT] [--bad-signature] [--silent]
//                        [--loss P] [--duplicate P] [--reorder P] [--seed N]
//                        [--script COMMAND]... [--echo-voice] [--room]
// Runs until interrupted. --room: channels, users, chat and the resident
// user Echo, as the desktop client expects of a server.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "tools/testserver/test_server.h"

namespace {

// The type a signal handler may write; volatile makes the waiting loop read it afresh each time.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag, since little else is allowed in a signal handler. main() looks at it every
// 100 ms and stops the server itself.
void on_signal(int) { g_stop = 1; }

// Returns the exit code for a bad command line, 2, so that main() can return it directly; a server
// that does not start gives 1.
int usage() {
  std::fprintf(stderr,
               "usage: quorvelle-testserver [--port N] [--bind HOST] [--difficulty BITS] [--refuse CODE:TEXT]\n"
               "                            [--bad-signature] [--silent] [--loss P] [--duplicate P] [--reorder P]\n"
               "                            [--seed N] [--script COMMAND]... [--echo-voice] [--room]\n");
  return 2;
}

// The whole text must be a number: "80x" leaves end at the x and fails, and an empty text leaves
// end at its start. out is written even on failure, so it counts only when the result is true.
bool read_number(const char* text, unsigned long long limit, unsigned long long& out) {
  char* end = nullptr;
  out = std::strtoull(text, &end, 10);
  return end != text && *end == '\0' && out <= limit;
}

// Both ends of the range are allowed. "nan" parses but fails the comparisons, so it is refused
// too.
bool read_chance(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out >= 0.0 && out <= 1.0;
}

}  // namespace

int main(int argc, char** argv) {
  qv::testserver::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Null for the last argument. The flags without a value are therefore tested first, so that
    // one of them may end the line.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long long number = 0;
    if (flag == "--bad-signature") {
      options.corrupt_signature = true;
    } else if (flag == "--silent") {
      options.silent = true;
    } else if (flag == "--echo-voice") {
      options.echo_voice = true;
    } else if (flag == "--room") {
      options.room = true;
    } else if (value == nullptr) {
      return usage();
    } else if (flag == "--port" && read_number(value, 65535, number)) {
      options.port = static_cast<uint16_t>(number);
      ++i;
    } else if (flag == "--bind") {
      options.bind_host = value;
      ++i;
    } else if (flag == "--difficulty" && read_number(value, 255, number)) {
      options.difficulty = static_cast<uint8_t>(number);
      ++i;
    } else if (flag == "--refuse") {
      const std::string_view code_and_text = value;
      // Splits at the first colon, so the text may hold more of them: "7:try again: later" gives
      // code 7 and the text "try again: later". The code is copied into a string because
      // read_number() needs a terminated one.
      const size_t colon = code_and_text.find(':');
      if (colon == std::string_view::npos ||
          !read_number(std::string(code_and_text.substr(0, colon)).c_str(), 0xFFFFFFFFull, number)) {
        return usage();
      }
      options.refusal =
          qv::testserver::Refusal{static_cast<uint32_t>(number), std::string(code_and_text.substr(colon + 1))};
      ++i;
    } else if (flag == "--loss" && read_chance(value, options.faults.loss)) {
      ++i;
    } else if (flag == "--duplicate" && read_chance(value, options.faults.duplication)) {
      ++i;
    } else if (flag == "--reorder" && read_chance(value, options.faults.reordering)) {
      ++i;
    } else if (flag == "--seed" && read_number(value, ~0ull, number)) {
      options.faults.seed = number;
      ++i;
    } else if (flag == "--script") {
      options.script.emplace_back(value);
      ++i;
    } else {
      return usage();
    }
  }

  qv::testserver::TestServer server(options);
  if (!server.start()) {
    std::fprintf(stderr, "quorvelle-testserver: %s\n", server.error().c_str());
    return 1;
  }
  // Set up only after a successful start; from here on Ctrl+C leads to an orderly stop() instead
  // of ending the process at once.
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  // Asks the server for its port instead of printing the option, because with --port 0 the system
  // picks one.
  std::printf("quorvelle-testserver listening on %s port %u (UDP%s)\n", options.bind_host.c_str(),
              static_cast<unsigned>(server.port()), options.bind_host == "::" ? ", IPv6 and IPv4" : "");
  std::printf("connect the client to localhost:%u (or 127.0.0.1 / ::1); Ctrl+C stops the server\n",
              static_cast<unsigned>(server.port()));
  if (options.room) {
    std::printf("room mode: Echo answers private messages; the channel 'Locked' takes the password '%s'\n",
                std::string(qv::testserver::kLockedChannelPassword).c_str());
  }
  // Output into a pipe or file is buffered in blocks, and without the flush these lines would stay
  // unseen while the loop below waits.
  std::fflush(stdout);
  while (g_stop == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server.stop();
  return 0;
}
