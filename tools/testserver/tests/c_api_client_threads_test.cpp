// The C interface of the shared library, as the application calls it,
// against the test server. The process-wide identity makes order matter:
// the first test runs before any identity is loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/quorvelle_native.h"
#include "tests/support/pipe_reader.h"
#include "tests/support/temp_dir.h"
#include "tools/testserver/tests/session_harness.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// A text entry read with the fixed buffer the application uses.
std::string read_text(int (*entry)(char*, int)) {
  // Zero and negative results both become an empty string, so a text that does not fit would show
  // up as a failed comparison.
  char buffer[1024];
  const int length = entry(buffer, sizeof buffer);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string last_error() { return read_text(qv_last_error); }
std::string uid() { return read_text(qv_identity_uid); }

std::vector<std::string> poll_all(qv_client* client) {
  return drain_with([&](char* buffer, int capacity) { return qv_client_poll(client, buffer, capacity); });
}

// Destroys the client on every way out, including a failed ASSERT. Tests declare it after the
// server, so the client goes first while the server is still running.
struct Handle {
  qv_client* client = qv_client_create();
  ~Handle() { qv_client_destroy(client); }
};

// Needs no server, because the call is refused before a connection starts: the state stays 0 and
// no event is queued.
TEST(CApiClientTest, ConnectBeforeAnyIdentityLoadIsRefused) {
  Handle handle;
  ASSERT_NE(handle.client, nullptr);
  EXPECT_EQ(qv_client_connect(handle.client, "127.0.0.1", 9, "guest", nullptr), 0);
  EXPECT_EQ(last_error(), "call qv_identity_load first");
  EXPECT_EQ(qv_client_state(handle.client), 0);
  EXPECT_EQ(qv_client_poll(handle.client, nullptr, 0), 0);
}

class LoadedIdentityTest : public ::testing::Test {
 protected:
  // Each test loads from its own new folder, which replaces the process-wide identity left by the
  // test before.
  void SetUp() override { ASSERT_EQ(qv_identity_load((folder_ / "identity.txt").c_str()), 1); }
  TempDir folder_;
};

TEST_F(LoadedIdentityTest, PortAboveSixteenBitsUsesItsLowBits) {
  auto server = start_server();
  Handle handle;
  // 65536 is 2 to the 16th, so adding it leaves the low 16 bits alone: 40000 becomes 105536, which
  // cuts back to 40000.
  ASSERT_EQ(qv_client_connect(handle.client, "127.0.0.1", server->port() + 65536, "guest", nullptr), 1);
  ASSERT_TRUE(eventually([&] { return qv_client_state(handle.client) == 2; }));
  // A new server numbers its peers from 1, so the first client can be asked for by that id
  // throughout these tests.
  EXPECT_EQ(qv_client_id(handle.client), 1);
  // The state changes just before its event is queued: read until the
  // welcome is there too.
  std::vector<std::string> events;
  EXPECT_TRUE(eventually([&] {
    // A poll takes its event off the queue, so results are gathered across rounds instead of being
    // compared per round.
    for (std::string& event : poll_all(handle.client)) events.push_back(std::move(event));
    return events.size() >= 4;
  }));
  EXPECT_THAT(events, ElementsAre("notifyconnectstatus status=1", "connected clid=1", "notifyconnectstatus status=2",
                                  "welcome"));
  EXPECT_GT(qv_client_ping(handle.client), -1);

  qv_client_disconnect(handle.client, nullptr);
  EXPECT_EQ(qv_client_state(handle.client), 0);
  // The local state drops to 0 at once, but the command still has to cross the link and be logged
  // on the server's thread, hence the wait.
  ASSERT_TRUE(eventually([&] { return server->commands_from(1).size() >= 2; }));
  EXPECT_THAT(server->commands_from(1),
              ElementsAre("clientinit name=guest password version=0.3.0", "disconnect msg=disconnected"));
}

TEST_F(LoadedIdentityTest, PollFollowsTheBufferRule) {
  auto server = start_server();
  Handle handle;
  ASSERT_EQ(qv_client_connect(handle.client, "127.0.0.1", server->port(), "guest", ""), 1);
  const std::string first = "notifyconnectstatus status=1";
  // The text has 28 characters, so 29 bytes are needed with the terminator. A null or 28-byte
  // buffer gives -29, leaves the buffer untouched and keeps the event queued; 29 bytes give 28 and
  // the text.
  const int needed = static_cast<int>(first.size()) + 1;
  std::vector<char> buffer(64, 'x');
  EXPECT_EQ(qv_client_poll(handle.client, nullptr, 100), -needed);
  EXPECT_EQ(qv_client_poll(handle.client, buffer.data(), needed - 1), -needed);
  EXPECT_EQ(buffer[0], 'x');
  ASSERT_EQ(qv_client_poll(handle.client, buffer.data(), needed), needed - 1);
  EXPECT_EQ(std::string(buffer.data()), first);
}

TEST_F(LoadedIdentityTest, FailedConnectLeavesItsTextInTheLastError) {
  Handle handle;
  EXPECT_EQ(qv_client_connect(handle.client, "no..such..host", 9987, "guest", nullptr), 0);
  EXPECT_EQ(last_error(), "cannot resolve no..such..host");
  // A missing nickname fails before anything else and leaves the text alone.
  EXPECT_EQ(qv_client_connect(handle.client, "127.0.0.1", 9987, nullptr, nullptr), 0);
  // The text of the earlier failure is still there, so a caller cannot take a non-empty last error
  // as proof that the latest call set it.
  EXPECT_EQ(last_error(), "cannot resolve no..such..host");
}

TEST_F(LoadedIdentityTest, TicketAndSendReachTheServer) {
  auto server = start_server();
  Handle handle;
  // Set before connecting, because the ticket travels inside clientinit; its space arrives escaped
  // as \s.
  qv_client_set_ticket(handle.client, "tok en");
  ASSERT_EQ(qv_client_connect(handle.client, "localhost", server->port(), "guest 1", "secret"), 1);
  EXPECT_EQ(qv_client_send(handle.client, ""), 0);
  // Sent without waiting for state 2, so the line has to be accepted while the handshake may still
  // be running.
  EXPECT_EQ(qv_client_send(handle.client, "chat scope=3 msg=hi\\sall"), 1);
  ASSERT_TRUE(eventually([&] { return server->commands_from(1).size() >= 2; }));
  // The sign-in goes out when the handshake ends: before the line when the
  // network thread gets there before this one queues it.
  EXPECT_THAT(server->commands_from(1),
              UnorderedElementsAre("chat scope=3 msg=hi\\sall",
                                   "clientinit name=guest\\s1 password=secret version=0.3.0 ticket=tok\\sen"));
}

// The server drops a connection whose command outgrows its reassembly limit,
// so such a command is refused before anything of it is queued.
TEST_F(LoadedIdentityTest, ACommandOverTheReassemblyLimitIsRefused) {
  auto server = start_server();
  Handle handle;
  ASSERT_EQ(qv_client_connect(handle.client, "127.0.0.1", server->port(), "guest", nullptr), 1);
  ASSERT_TRUE(eventually([&] { return qv_client_state(handle.client) == 2; }));

  constexpr size_t kLimit = 1'048'576;
  const std::string prefix = "chat msg=";
  // The prefix is 9 bytes, so 1048576 - 9 + 1 letters make 1048577 bytes in total, one over the
  // limit. Without the extra one, the command below lands exactly on it.
  const std::string too_long = prefix + std::string(kLimit - prefix.size() + 1, 'a');
  EXPECT_EQ(qv_client_send(handle.client, too_long.c_str()), 0);
  EXPECT_EQ(last_error(), "command too long: 1048577 bytes, the server takes at most 1048576");

  // A different filler letter tells the two commands apart, so a piece of the refused one could
  // not pass for this one.
  const std::string longest = prefix + std::string(kLimit - prefix.size(), 'b');
  EXPECT_EQ(qv_client_send(handle.client, longest.c_str()), 1);
  ASSERT_TRUE(eventually([&] { return server->commands_from(1).size() >= 2; }));
  const std::vector<std::string> received = server->commands_from(1);
  ASSERT_EQ(received.size(), 2u) << "only clientinit and the command at the limit";
  EXPECT_EQ(received[1], longest);
  EXPECT_EQ(qv_client_state(handle.client), 2);
}

TEST_F(LoadedIdentityTest, UnwritableIdentityFileKeepsTheLoadedIdentityAndLogsTheReason) {
  const std::string before = uid();
  {
    // A plain file stands where a folder is needed, so opening anything below it fails with "Not a
    // directory", even for a user whom permission bits would not stop.
    FILE* file = std::fopen((folder_ / "not-a-folder").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  const std::string unwritable = (folder_ / "not-a-folder" / "identity.txt").string();
  const std::string reason = "cannot write the identity file " + unwritable + ": Not a directory";
  const std::string log_path = (folder_ / "client.log").string();
  qv_set_log_file(log_path.c_str(), 2);
  EXPECT_EQ(qv_identity_load(unwritable.c_str()), 0);
  EXPECT_EQ(last_error(), reason);
  // The failed load must leave the process with the identity it had, not with none or a
  // half-loaded one.
  EXPECT_EQ(uid(), before);

  // Improving still raises the identity in use; the failed write is logged.
  const int level = qv_identity_level();
  const int improved = qv_identity_improve(unwritable.c_str(), level + 1, 10'000'000);
  // Compared with the old level rather than with level + 1, since a search may land on a hash that
  // is better than asked for.
  EXPECT_GT(improved, level);
  EXPECT_EQ(qv_identity_level(), improved);
  qv_set_log_file(nullptr, 2);
  std::vector<std::string> logged;
  if (FILE* file = std::fopen(log_path.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr) {
      const std::string text = line;
      const size_t tag = text.find(" [WARN ]");
      // Cuts off what stands before the tag, along with the tag's leading space, so lines can be
      // compared whole.
      if (tag != std::string::npos) logged.push_back(text.substr(tag + 1));
    }
    std::fclose(file);
  }
  const std::string expected = "[WARN ] [identity] " + reason + "\n";
  ASSERT_EQ(logged.size(), 2u) << "the load's warning and the improvement's";
  EXPECT_EQ(logged[0], expected);
}

// The disk driver's playback pipe losing its reader stands for a headset
// pulled out mid-session: the loss comes out of the polls the application
// makes anyway, once, and the next reader hears the session again.
TEST_F(LoadedIdentityTest, APlaybackDeviceLostMidSessionIsToldOnceAndComesBackWithoutReconnecting) {
  const auto pipe = folder_ / "out.pipe";
  // A named pipe lets the test decide when the device has a listener: closing the read end makes
  // the driver's writes fail.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto input = folder_ / "in.raw";
  // All-zero floats are silence, 48000 of 4 bytes each, which gives the capture side a file to
  // read.
  std::ofstream(input, std::ios::binary) << std::string(48000 * sizeof(float), '\0');
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", pipe.c_str(), 1);
  ::setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
  // Restores the environment even when an ASSERT leaves early. Being declared before server and
  // client, it is destroyed after them, so the driver settings do not change under an open device.
  struct DriverBack {
    ~DriverBack() {
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      ::unsetenv("SDL_DISKAUDIOFILE");
      ::unsetenv("SDL_DISKAUDIOFILEIN");
    }
  } driver_back;

  auto server = start_server();
  // Opening a pipe for writing normally blocks until a reader has it open, so the reader comes
  // before the connect. It is held by pointer so that it can be closed mid-test.
  auto reader = std::make_unique<PipeReader>(pipe);
  ASSERT_TRUE(reader->opened());
  Handle handle;
  ASSERT_EQ(qv_client_connect(handle.client, "127.0.0.1", server->port(), "guest", nullptr), 1);
  ASSERT_TRUE(eventually([&] { return qv_client_state(handle.client) == 2; }));
  // Sound has to be flowing before the reader goes, otherwise the test would show a device that
  // never opened rather than one that was lost.
  ASSERT_TRUE(eventually([&] { return reader->bytes() > 0; }));
  std::vector<std::string> events = poll_all(handle.client);

  reader.reset();
  const std::string told = "notifyaudiounavailable msg=the\\splayback\\sdevice\\swas\\slost";
  ASSERT_TRUE(eventually([&] {
    for (std::string& event : poll_all(handle.client)) events.push_back(std::move(event));
    return std::count(events.begin(), events.end(), told) > 0;
  }));

  PipeReader next_reader(pipe);
  ASSERT_TRUE(next_reader.opened());
  ASSERT_TRUE(eventually([&] {
    // Polling goes on while waiting, and every event is kept, so a second notice during the
    // recovery would spoil the count below.
    for (std::string& event : poll_all(handle.client)) events.push_back(std::move(event));
    return next_reader.bytes() > 0;
  })) << "the device was not opened again";
  EXPECT_EQ(std::count(events.begin(), events.end(), told), 1) << "told once";
  EXPECT_EQ(qv_client_state(handle.client), 2) << "no reconnect";
}

}  // namespace
}  // namespace qv::test
