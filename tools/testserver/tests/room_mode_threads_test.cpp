// The test server's room mode against two clients driven through the shared
// library's C interface over loopback UDP: what each command a client sends
// makes both clients see.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/quorvelle_native.h"
#include "core/wire_constants.h"
#include "tests/support/temp_dir.h"
#include "tools/testserver/room.h"
#include "tools/testserver/tests/session_harness.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string identity_uid() {
  char buffer[256];
  const int length = qv_identity_uid(buffer, sizeof buffer);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// Replaces every "ts=<seconds>" pair by "ts=T" once the time is checked to
// be the wall clock's, so the rest of the text can be compared exactly. Only
// a key counts: a uid such as "...1ts=" holds the same letters.
std::string without_times(std::string text, int64_t earliest) {
  for (size_t at = text.find("ts="); at != std::string::npos; at = text.find("ts=", at + 3)) {
    if (at > 0 && text[at - 1] != ' ' && text[at - 1] != '|') continue;
    const size_t digits = at + 3;
    size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const int64_t seconds = std::strtoll(text.substr(digits, end - digits).c_str(), nullptr, 10);
    EXPECT_GE(seconds, earliest) << text;
    EXPECT_LE(seconds, unix_now() + 1) << text;
    text.replace(digits, end - digits, "T");
  }
  return text;
}

// One client through the C interface, with the events it has polled so far.
class CClient {
 public:
  CClient() : handle_(qv_client_create()) {}
  ~CClient() { qv_client_destroy(handle_); }
  CClient(const CClient&) = delete;
  CClient& operator=(const CClient&) = delete;

  qv_client* handle() const { return handle_; }

  // Waits until at least `count` events are in, then hands them all over.
  std::vector<std::string> take(size_t count, int64_t earliest) {
    eventually([&] {
      poll();
      return events_.size() >= count;
    });
    std::vector<std::string> taken;
    for (const std::string& event : events_) taken.push_back(without_times(event, earliest));
    events_.clear();
    return taken;
  }

 private:
  // The dummy sound driver has one device each way, which the first client
  // of the process holds; the others are told so, which is not what these
  // tests look at.
  void poll() {
    for (auto& event : drain_with([&](char*buffer, int capacity) { return qv_client_poll(handle_, buffer, capacity); })) {
      if (event.rfind("notifyaudiounavailable ", 0) != 0) events_.push_back(std::move(event));
    }
  }

  qv_client* handle_;
  std::vector<std::string> events_;
};

// A room-mode server with alice (client 1, the admin) and bob (client 2),
// each with an identity of its own, both in the lobby and every event of the
// joining taken.
class TwoClients {
 public:
  TwoClients() {
    testserver::ServerOptions options = loopback_options();
    options.room = true;
    server = start_server(options);
    alice_uid = join(alice, "alice", "alice.txt");
    alice_joined = alice.take(6, start);
    bob_uid = join(bob, "bob", "bob.txt");
    bob_joined = bob.take(6, start);
    alice_saw_bob = alice.take(1, start);
  }

  // Writes the uids into a text as they travel: {A} for alice's, {B} for bob's.
  std::string expand(std::string text) const {
    const std::map<std::string, std::string> names = {{"{A}", Command::escape(alice_uid)},
                                                      {"{B}", Command::escape(bob_uid)}};
    for (const auto& [name, value] : names) {
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    }
    return text;
  }

  std::vector<std::string> expand(const std::vector<std::string>& texts) const {
    std::vector<std::string> expanded;
    for (const std::string& text : texts) expanded.push_back(expand(text));
    return expanded;
  }

  const int64_t start = unix_now();
  TempDir folder;
  std::unique_ptr<testserver::TestServer> server;
  CClient alice;
  CClient bob;
  std::string alice_uid;
  std::string bob_uid;
  std::vector<std::string> alice_joined;
  std::vector<std::string> bob_joined;
  std::vector<std::string> alice_saw_bob;

 private:
  // The identity is copied into the connection when it starts, so each
  // client keeps the one loaded just before its connect.
  std::string join(CClient& client, const char* nickname, const char* identity_file) {
    EXPECT_EQ(qv_identity_load((folder / identity_file).c_str()), 1);
    EXPECT_EQ(qv_client_connect(client.handle(), "127.0.0.1", server->port(), nickname, ""), 1);
    return identity_uid();
  }
};

const char* const kWelcomeKeys =
    "server=Quorvelle\\stest\\sroom motd=Welcome\\sto\\sthe\\stest\\sroom.\\sEcho\\srepeats\\sprivate\\smessages. "
    "max_users=32";
const char* const kPerms = "perms=speak=1,createchannel=1";
const char* const kFixedChannels =
    "channellist cid=1 name=Lobby topic locked=0 max_users=0"
    "|cid=2 name=Meeting\\sroom topic=Planning,\\seight\\sseats locked=0 max_users=8"
    "|cid=3 name=Locked topic locked=1 max_users=0";
const char* const kEchoRow = "clid=65535 name=Echo cid=1 uid=echo admin=0 mic_muted=0 speakers_muted=0 away=0";
const char* const kAliceRow = "clid=1 name=alice cid=1 uid={A} admin=1 mic_muted=0 speakers_muted=0 away=0";
const char* const kBobRow = "clid=2 name=bob cid=1 uid={B} admin=0 mic_muted=0 speakers_muted=0 away=0";

TEST(RoomModeTest, AJoiningClientGetsTheRoomAndTheOthersHearOfIt) {
  TwoClients room;
  EXPECT_EQ(room.alice_uid.size(), 28u);
  EXPECT_NE(room.alice_uid, room.bob_uid);
  const std::string connected = "notifyconnectstatus status=2";
  // Only the run's first client is the admin.
  EXPECT_THAT(room.alice_joined,
              ElementsAre("notifyconnectstatus status=1", "connected clid=1", connected,
                          std::string("welcome ") + kWelcomeKeys + " admin=1 " + kPerms, kFixedChannels,
                          room.expand(std::string("userlist ") + kEchoRow + "|" + kAliceRow)));
  EXPECT_THAT(room.bob_joined,
              ElementsAre("notifyconnectstatus status=1", "connected clid=2", connected,
                          std::string("welcome ") + kWelcomeKeys + " " + kPerms, kFixedChannels,
                          room.expand(std::string("userlist ") + kEchoRow + "|" + kAliceRow + "|" + kBobRow)));
  EXPECT_THAT(room.alice_saw_bob, ElementsAre(room.expand(std::string("userjoined ") + kBobRow)));
}

enum Sender { kAlice, kBob };

struct Step {
  const char* name;
  Sender sender;
  const char* command;
  std::vector<std::string> alice_sees;
  std::vector<std::string> bob_sees;
};

// Played in order on one room: each step starts where the one before left
// the clients. Every event is compared, so one that a step should not have
// sent shows up in the next step's list.
const std::vector<Step> kSteps = {
    {"a server chat reaches everyone, sender included",
     kAlice,
     "chat scope=3 msg=hello\\sall",
     {"chat scope=3 from=alice fromuid={A} ts=T msg=hello\\sall"},
     {"chat scope=3 from=alice fromuid={A} ts=T msg=hello\\sall"}},
    {"a channel chat names the channel",
     kBob,
     "chat scope=2 msg=hi",
     {"chat scope=2 from=bob fromuid={B} ts=T msg=hi cid=1"},
     {"chat scope=2 from=bob fromuid={B} ts=T msg=hi cid=1"}},
    {"a private chat reaches sender and partner with the partner's uid",
     kAlice,
     "chat scope=1 msg=psst target=2",
     {"chat scope=1 from=alice fromuid={A} ts=T msg=psst targetuid={B}"},
     {"chat scope=1 from=alice fromuid={A} ts=T msg=psst targetuid={B}"}},
    {"Echo repeats a private message to its sender only",
     kBob,
     "chat scope=1 msg=ping target=65535",
     {},
     {"chat scope=1 from=bob fromuid={B} ts=T msg=ping targetuid=echo",
      "chat scope=1 from=Echo fromuid=echo ts=T msg=ping targetuid={B}"}},
    {"history holds the private messages with that partner, oldest first",
     kBob,
     "history scope=1 partneruid=echo limit=100",
     {},
     {"history scope=1 partneruid=echo|from=bob ts=T msg=ping|from=Echo ts=T msg=ping"}},
    {"history keeps to the limit, the newest lines kept",
     kBob,
     "history scope=1 partneruid=echo limit=1",
     {},
     {"history scope=1 partneruid=echo|from=Echo ts=T msg=ping"}},
    {"history is kept per pair of uids",
     kAlice,
     "history scope=1 partneruid=echo limit=100",
     {"history scope=1 partneruid=echo"},
     {}},
    {"history of the partner's side of the same pair",
     kBob,
     "history scope=1 partneruid={A} limit=100",
     {},
     {"history scope=1 partneruid={A}|from=alice ts=T msg=psst"}},
    {"a private chat to nobody is an error",
     kAlice,
     "chat scope=1 msg=anyone target=9",
     {"error id=4 msg=No\\sconnected\\sclient\\shas\\sthe\\sid\\s9."},
     {}},
    {"a wrong channel password is an error",
     kBob,
     "joinchannel cid=3 password=nope",
     {},
     {"error id=2 msg=Wrong\\spassword\\sfor\\s'Locked'."}},
    {"the right password moves the client",
     kBob,
     "joinchannel cid=3 password=letmein",
     {"usermoved clid=2 cid=3"},
     {"usermoved clid=2 cid=3"}},
    {"an unknown channel is an error",
     kAlice,
     "joinchannel cid=99",
     {"error id=1 msg=There\\sis\\sno\\schannel\\s99."},
     {}},
    {"a channel chat stays in its channel",
     kAlice,
     "chat scope=2 msg=lobby\\sonly",
     {"chat scope=2 from=alice fromuid={A} ts=T msg=lobby\\sonly cid=1"},
     {}},
    {"the admin passes a locked channel without its password",
     kAlice,
     "joinchannel cid=3",
     {"usermoved clid=1 cid=3"},
     {"usermoved clid=1 cid=3"}},
    {"a status change goes to everyone",
     kBob,
     "setstatus mic_muted=1 speakers_muted=0 away=1",
     {"userupdated clid=2 mic_muted=1 speakers_muted=0 away=1"},
     {"userupdated clid=2 mic_muted=1 speakers_muted=0 away=1"}},
    {"a created channel comes in a new list",
     kBob,
     "createchannel name=\\sGames\\s topic=Play",
     {std::string(kFixedChannels) + "|cid=4 name=Games topic=Play locked=0 max_users=0"},
     {std::string(kFixedChannels) + "|cid=4 name=Games topic=Play locked=0 max_users=0"}},
    {"a channel without a name is not made",
     kBob,
     "createchannel name=\\s topic",
     {},
     {"error id=5 msg=A\\schannel\\sneeds\\sa\\sname."}},
    {"a renamed channel comes in a new list",
     kAlice,
     "renamechannel cid=4 name=Cards",
     {std::string(kFixedChannels) + "|cid=4 name=Cards topic=Play locked=0 max_users=0"},
     {std::string(kFixedChannels) + "|cid=4 name=Cards topic=Play locked=0 max_users=0"}},
    {"a deleted channel's clients go to the lobby before the new list",
     kAlice,
     "deletechannel cid=3",
     {"usermoved clid=1 cid=1", "usermoved clid=2 cid=1",
      "channellist cid=1 name=Lobby topic locked=0 max_users=0"
      "|cid=2 name=Meeting\\sroom topic=Planning,\\seight\\sseats locked=0 max_users=8"
      "|cid=4 name=Cards topic=Play locked=0 max_users=0"},
     {"usermoved clid=1 cid=1", "usermoved clid=2 cid=1",
      "channellist cid=1 name=Lobby topic locked=0 max_users=0"
      "|cid=2 name=Meeting\\sroom topic=Planning,\\seight\\sseats locked=0 max_users=8"
      "|cid=4 name=Cards topic=Play locked=0 max_users=0"}},
    {"the lobby cannot be deleted", kBob, "deletechannel cid=1", {}, {"error id=5 msg=The\\slobby\\sstays."}},
    {"Echo cannot be kicked",
     kBob,
     "kick clid=65535 reason=x",
     {},
     {"error id=4 msg=No\\sconnected\\sclient\\shas\\sthe\\sid\\s65535."}},
    {"a kicked client is told why and the others see it leave",
     kAlice,
     "kick clid=2 reason=bye",
     {"userleft clid=2 msg=kicked:\\sbye"},
     {"notifyconnectstatus status=0", "kicked reason=bye"}},
};

TEST(RoomModeTest, CommandsReachTheirAudience) {
  TwoClients room;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    CClient& sender = step.sender == kAlice ? room.alice : room.bob;
    ASSERT_EQ(qv_client_send(sender.handle(), room.expand(step.command).c_str()), 1);
    const std::vector<std::string> alice_sees = room.expand(step.alice_sees);
    const std::vector<std::string> bob_sees = room.expand(step.bob_sees);
    // History lines carry the times of earlier steps: any time of this run will do.
    EXPECT_THAT(room.alice.take(alice_sees.size(), room.start), ElementsAreArray(alice_sees));
    EXPECT_THAT(room.bob.take(bob_sees.size(), room.start), ElementsAreArray(bob_sees));
  }
  EXPECT_EQ(qv_client_state(room.bob.handle()), 0);

  // The kicked client is out of the room for whoever comes next.
  CClient carol;
  ASSERT_EQ(qv_identity_load((room.folder / "carol.txt").c_str()), 1);
  const std::string carol_uid = Command::escape(identity_uid());
  ASSERT_EQ(qv_client_connect(carol.handle(), "127.0.0.1", room.server->port(), "carol", ""), 1);
  const std::vector<std::string> carol_joined = carol.take(6, room.start);
  ASSERT_EQ(carol_joined.size(), 6u);
  EXPECT_EQ(carol_joined.back(),
            room.expand(std::string("userlist ") + kEchoRow + "|" + kAliceRow +
                        "|clid=3 name=carol cid=1 uid=" + carol_uid + " admin=0 mic_muted=0 speakers_muted=0 away=0"));
}

TEST(RoomModeTest, EveryWayOfLeavingTellsTheOthers) {
  struct Leaving {
    const char* name;
    const char* command;  // sent by alice; none: bob disconnects
    std::vector<std::string> bob_sees;
    const char* alice_sees;
  };
  const std::vector<Leaving> cases = {
      {"ban",
       "ban clid=2 reason=spam seconds=0",
       {"notifyconnectstatus status=0", "banned reason=spam"},
       "userleft clid=2 msg=banned:\\sspam"},
      {"kick without a reason",
       "kick clid=2 reason",
       {"notifyconnectstatus status=0", "kicked reason"},
       "userleft clid=2 msg=kicked"},
      {"disconnect", nullptr, {"notifyconnectstatus status=0"}, "userleft clid=2 msg=see\\syou"},
  };
  for (const Leaving& leaving : cases) {
    SCOPED_TRACE(leaving.name);
    TwoClients room;
    if (leaving.command != nullptr) {
      ASSERT_EQ(qv_client_send(room.alice.handle(), leaving.command), 1);
    } else {
      qv_client_disconnect(room.bob.handle(), "see you");
    }
    EXPECT_THAT(room.bob.take(leaving.bob_sees.size(), room.start), ElementsAreArray(leaving.bob_sees));
    EXPECT_THAT(room.alice.take(1, room.start), ElementsAre(leaving.alice_sees));
  }
}

// Voice through the C++ client, whose engine shows the talkers it has
// streams for. The dummy driver opens its devices once per process, so only
// the talker, connecting first, has running devices; the listeners' engines
// still take in voice.
TEST(RoomModeTest, VoiceGoesToTheTalkersChannelWithTheTalkersId) {
  testserver::ServerOptions options = loopback_options();
  options.room = true;
  auto server = start_server(options);
  Client talker;
  Client neighbour(make_sdl_audio_backend());
  Client elsewhere(make_sdl_audio_backend());
  EventLog talker_log(talker);
  EventLog neighbour_log(neighbour);
  EventLog elsewhere_log(elsewhere);
  ASSERT_TRUE(talker.connect("127.0.0.1", server->port(), "talker", "", test_identity()));
  ASSERT_TRUE(talker_log.wait_for("notifyconnectstatus status=2"));
  ASSERT_TRUE(talker.audio().running()) << "the talker needs the dummy devices";
  ASSERT_TRUE(neighbour.connect("127.0.0.1", server->port(), "neighbour", "", test_identity()));
  ASSERT_TRUE(neighbour_log.wait_for("notifyconnectstatus status=2"));
  ASSERT_TRUE(elsewhere.connect("127.0.0.1", server->port(), "elsewhere", "", test_identity()));
  // Its "clientinit" is queued when "connected" arrives, so before anything queued after "welcome".
  ASSERT_TRUE(elsewhere_log.wait_for("notifyconnectstatus status=2"));
  ASSERT_TRUE(elsewhere.queue_command("joinchannel cid=2"));
  ASSERT_TRUE(neighbour_log.wait_for("usermoved clid=3 cid=2"));
  // Silence stays below the voice-activation threshold: talking starts only now.
  ASSERT_THAT(server->voice_from(1), ::testing::IsEmpty());
  talker.audio().input_mode.store(2);  // continuous: every captured frame goes out

  ASSERT_TRUE(eventually([&] { return neighbour.audio().stream_count() == 1; }));
  // The neighbour's list shows the talker talking.
  ASSERT_TRUE(neighbour_log.wait_for("userupdated clid=1 talking=1"));
  // Twenty more payloads from the talker (400 ms of voice) have been relayed
  // since; none of them went to the other channel, nor word of the talking.
  const size_t heard = server->voice_from(1).size();
  ASSERT_TRUE(eventually([&] { return server->voice_from(1).size() >= heard + 20; }));
  EXPECT_EQ(elsewhere.audio().stream_count(), 0u);

  // Back to voice activation, the dummy's silence stops the talk with an end
  // of talk, and the neighbour's list shows it.
  neighbour_log.clear();
  talker.audio().input_mode.store(0);
  ASSERT_TRUE(neighbour_log.wait_for("userupdated clid=1 talking=0"));
  EXPECT_EQ(server->voice_from(1).back().size(), kVoiceSendHeaderSize) << "the last payload is the end of talk";
  for (const std::string& event : elsewhere_log.events()) EXPECT_EQ(event.find("talking"), std::string::npos) << event;

  // The stream is the talker's: its leaving drops it.
  talker.disconnect("done");
  ASSERT_TRUE(neighbour_log.wait_for("userleft clid=1 msg=done"));
  EXPECT_EQ(neighbour.audio().stream_count(), 0u);
  EXPECT_TRUE(elsewhere_log.wait_for("userleft clid=1 msg=done"));
}

}  // namespace
}  // namespace qv::test
