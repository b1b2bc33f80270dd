// A client connecting to the test server over loopback UDP: the event texts
// and their order, and what reaches the server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/testserver/tests/session_harness.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;

class ConnectionMadeTest : public ::testing::TestWithParam<int> {};

TEST_P(ConnectionMadeTest, GivesStatusConnectedWelcomeAndSendsOneClientinit) {
  testserver::ServerOptions options = loopback_options();
  // The test parameter is an int and the option a uint8_t, so values added to the list below have
  // to stay within 0 to 255.
  options.difficulty = static_cast<uint8_t>(GetParam());
  Session session(options);

  ASSERT_TRUE(session.connect("127.0.0.1", "guest 1"));
  ASSERT_TRUE(session.log.wait_for("welcome"));
  EXPECT_EQ(session.log.events(), kConnectionMade);
  EXPECT_EQ(session.client.status(), kConnected);
  EXPECT_EQ(session.client.client_id(), 1);
  // ElementsAre wants exactly one command, so a second clientinit already received would fail
  // here. The space in the nickname travels as \s, and the empty password as a bare key without
  // "=".
  EXPECT_THAT(session.commands_from(1, 1), ElementsAre("clientinit name=guest\\s1 password version=0.3.0"));
}

INSTANTIATE_TEST_SUITE_P(Difficulty, ConnectionMadeTest, ::testing::Values(0, 12),
                         [](const ::testing::TestParamInfo<int>& row) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names; the two rows become difficulty_0 and difficulty_12.
                           return "difficulty_" + std::to_string(row.param);
                         });

TEST(SessionConnectTest, ScriptedCommandsFollowWelcomeInOrder) {
  testserver::ServerOptions options = loopback_options();
  options.script = {"notifytextmessage msg=hi", "notifyclientupdated clid=1 away=1"};
  Session session(options);
  ASSERT_TRUE(session.connect());
  // Commands arrive in the order they were sent, so once the last scripted one is logged the
  // earlier ones are in too and the whole list can be compared.
  ASSERT_TRUE(session.log.wait_for(options.script.back()));
  std::vector<std::string> expected = kConnectionMade;
  expected.insert(expected.end(), options.script.begin(), options.script.end());
  EXPECT_EQ(session.log.events(), expected);
}

// A client already through "welcome" on a fresh server, with its events read.
class ConnectedClientTest : public ::testing::Test {
 protected:
  void connect_client() {
    ASSERT_TRUE(session_.connect("127.0.0.1", "guest", "pw"));
    ASSERT_TRUE(log_.wait_for("welcome"));
    // Drops the events of the connecting, so that a test can compare the log exactly with what its
    // own steps caused.
    log_.clear();
  }

  // The count includes the clientinit sent while connecting: a test that waits for one command of
  // its own asks for 2 and finds it at the back.
  std::vector<std::string> server_commands(size_t at_least) { return session_.commands_from(1, at_least); }

  // Has to stay the first member: members are initialised in the order of declaration, and the
  // three references below bind to parts of this session.
  Session session_;
  testserver::TestServer& server_ = *session_.server;
  Client& client_ = session_.client;
  EventLog& log_ = session_.log;
};

TEST(SessionConnectTest, CommandsQueuedBeforeTheKeysGoOutInOrderBeforeClientinit) {
  // The server ignores the first hellos until the commands are queued, so the
  // handshake cannot finish before them.
  testserver::ServerOptions options = loopback_options();
  options.silent = true;
  Session session(options);
  // Refused while disconnected: the connect would drop it unsent.
  EXPECT_FALSE(session.client.queue_command("stale"));
  ASSERT_TRUE(session.connect("localhost"));
  // With the handshake held up the client is connecting, not connected, and that is enough for a
  // command to be accepted and kept.
  ASSERT_TRUE(session.client.queue_command("first"));
  ASSERT_TRUE(session.client.queue_command("second x=1"));
  ASSERT_TRUE(session.client.queue_command("third"));
  // An empty command is refused whatever the state; the list of four below shows that it left no
  // trace among the others.
  EXPECT_FALSE(session.client.queue_command(""));
  session.server->set_silent(false);
  // The clientinit comes last because it is queued when "connected" arrives, behind the three
  // commands that were already waiting.
  EXPECT_THAT(session.commands_from(1, 4),
              ElementsAre("first", "second x=1", "third", "clientinit name=guest password version=0.3.0"));
}

TEST(SessionConnectTest, ClientinitCarriesTheTicketAsItWasAtConnect) {
  Session session;
  // Holds both a "=" and a space to show how a value is escaped: the "=" goes out as it is, the
  // space becomes \s.
  session.client.set_ticket("abc=1 2");
  ASSERT_TRUE(session.connect("127.0.0.1", "guest 1", "pw"));
  // A ticket set while a connection is made belongs to the next one.
  session.client.set_ticket("later");
  ASSERT_TRUE(session.log.wait_for("welcome"));
  EXPECT_EQ(session.commands_from(1, 1).front(),
            "clientinit name=guest\\s1 password=pw version=0.3.0 ticket=abc=1\\s2");

  // Connecting again without a disconnect gives a new connection, which the server counts as
  // client 2; its first command has to carry the ticket set after the first connect.
  ASSERT_TRUE(session.connect("127.0.0.1", "guest 1", "pw"));
  EXPECT_EQ(session.commands_from(2, 1).front(), "clientinit name=guest\\s1 password=pw version=0.3.0 ticket=later");
}

TEST_F(ConnectedClientTest, SecondConnectedChangesTheIdButQueuesNoSecondClientinit) {
  connect_client();
  server_.send_command(1, "connected clid=9");
  ASSERT_TRUE(log_.wait_for("connected clid=9"));
  EXPECT_EQ(client_.client_id(), 9);
  // Commands keep their order, so a second clientinit would stand before the marker. Waiting for
  // the marker makes its absence certain without a delay.
  ASSERT_TRUE(client_.queue_command("marker"));
  // The server still files the commands under 1, the id it gave the connection; the 9 changed only
  // what the client reports.
  EXPECT_THAT(server_commands(2), ElementsAre("clientinit name=guest password=pw version=0.3.0", "marker"));
}

TEST_F(ConnectedClientTest, DisconnectWhileConnectedTellsTheServer) {
  connect_client();
  client_.disconnect("bye now");
  // Read without waiting: the status event is already queued when disconnect() returns.
  EXPECT_THAT(log_.events(), ElementsAre("notifyconnectstatus status=0"));
  EXPECT_EQ(server_commands(2).back(), "disconnect msg=bye\\snow");
}

TEST_F(ConnectedClientTest, ReconnectEndsTheOldConnectionAndStartsAfresh) {
  connect_client();
  ASSERT_TRUE(client_.connect("::1", server_.port(), "guest", "pw", test_identity()));
  ASSERT_TRUE(log_.wait_for("welcome"));
  // The queues were emptied by the new connect: its own sequence comes first.
  EXPECT_THAT(log_.events(), ElementsAre("notifyconnectstatus status=1", "connected clid=2",
                                         "notifyconnectstatus status=2", "welcome"));
  // The first connection was client 1, and its last command is the farewell that the new connect
  // sent on its behalf.
  EXPECT_EQ(server_commands(2).back(), "disconnect msg=reconnecting");
  EXPECT_EQ(client_.client_id(), 2);
}

// The parameter is the name of the removing command. WithParamInterface adds it without a second
// ::testing::Test base, which TestWithParam would bring in beside the fixture's own.
class RemovedByServerTest : public ConnectedClientTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RemovedByServerTest, StatusDropsBeforeTheForwardedCommand) {
  connect_client();
  const std::string command = std::string(GetParam()) + " reasonmsg=go\\saway";
  server_.send_command(1, command);
  // Waits for a number of events and not for a text, so that a wrong order shows in the comparison
  // below and not as a timeout.
  ASSERT_TRUE(eventually([&] { return log_.events().size() >= 2; }));
  EXPECT_EQ(client_.status(), kDisconnected);
  EXPECT_THAT(log_.events(), ElementsAre("notifyconnectstatus status=0", command));
  // The connection is over, but its id stays readable until the next connect.
  EXPECT_EQ(client_.client_id(), 1);
}

// The server goes on talking after the removal: none of it may reach the
// caller, who has already reset the session the status change ended.
TEST_P(RemovedByServerTest, NothingTheServerSendsAfterTheRemovalIsDelivered) {
  connect_client();
  const std::string command = std::string(GetParam()) + " reasonmsg=go\\saway";
  server_.send_command(1, command);
  // Sent straight after the removal without waiting for the client, so that there is traffic
  // behind the command that ends the connection.
  for (int i = 0; i < 300; ++i) server_.send_command(1, "chat scope=3 msg=after\\sremoval\\s" + std::to_string(i));
  ASSERT_TRUE(eventually([&] { return client_.status() == kDisconnected && log_.events().size() >= 2; }));
  // Joining the network thread: whatever it was going to deliver is in.
  client_.disconnect("done");
  EXPECT_THAT(log_.events(), ElementsAre("notifyconnectstatus status=0", command));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemovedByServerTest, ::testing::Values("kicked", "banned"));

struct RefusalCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*arrange)(testserver::ServerOptions& options);
  const char* error_event;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// messages, in place of the raw bytes of the struct.
void PrintTo(const RefusalCase& row, std::ostream* os) { *os << row.name; }

class SessionRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SessionRefusalTest, TheAttemptEndsWithTheError) {
  testserver::ServerOptions options = loopback_options();
  GetParam().arrange(options);
  Session session(options);
  ASSERT_TRUE(session.connect());
  // The status drop is the last event of a failed attempt, so the error before it is in the log by
  // now.
  ASSERT_TRUE(session.log.wait_for("notifyconnectstatus status=0"));
  EXPECT_THAT(session.log.events(),
              ElementsAre("notifyconnectstatus status=1", GetParam().error_event, "notifyconnectstatus status=0"));
  // In both cases the attempt is over before the server has read a response from the client.
  EXPECT_EQ(session.server->responses_read(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Server, SessionRefusalTest,
    ::testing::Values(RefusalCase{"error_message",
                                  [](testserver::ServerOptions& options) {
                                    options.refusal = testserver::Refusal{7, "server is full"};
                                  },
                                  "notifyconnecterror id=7 msg=server\\sis\\sfull"},
                      RefusalCase{"bad_signature",
                                  [](testserver::ServerOptions& options) { options.corrupt_signature = true; },
                                  "notifyconnecterror id=1 msg=the\\sserver's\\sidentity\\ssignature\\sis\\sinvalid"}),
    [](const ::testing::TestParamInfo<RefusalCase>& row) { return std::string(row.param.name); });

TEST_F(ConnectedClientTest, RefusalAfterTheKeysEndsTheConnection) {
  connect_client();
  server_.refuse(1, 3, "bye");
  ASSERT_TRUE(log_.wait_for("notifyconnectstatus status=0"));
  // The same order as for a refusal during the handshake: the reason first, then the drop, so a
  // caller that reacts to the status already has the reason.
  EXPECT_THAT(log_.events(), ElementsAre("notifyconnecterror id=3 msg=bye", "notifyconnectstatus status=0"));
}

TEST_F(ConnectedClientTest, ServerCommandsNamedLikeConnectionEventsAreDropped) {
  connect_client();
  // Names are compared whole: the one with an added "x" is delivered, while a "=" or "|" right
  // after a reserved name does not get it through. The marker goes last, so its arrival shows that
  // all the texts before it have been dealt with.
  for (const char* text :
       {"notifyconnectstatus status=0", "notifyconnectstatus= status=0", "notifyconnecterror id=1 msg=fake",
        "notifyconnectionlost|reasonmsg=fake", "notifyaudiounavailable msg=fake", "notifyeventslost count=1",
        "notifyconnectstatusx status=0", "marker"}) {
    server_.send_command(1, text);
  }
  ASSERT_TRUE(log_.wait_for("marker"));
  // The empty-named form is written back with a leading space, which the
  // application would skip before reading the name: it is dropped too.
  EXPECT_THAT(log_.events(), ElementsAre("notifyconnectstatusx status=0", "marker"));
  EXPECT_EQ(client_.status(), kConnected);
}

TEST_F(ConnectedClientTest, FullEventQueueDropsTheOldest) {
  connect_client();
  // Four events are already queued: status 1, connected, status 2, welcome.
  // Clearing them through the log above would change the count, so start over.
  ASSERT_TRUE(client_.connect("127.0.0.1", server_.port(), "guest", "pw", test_identity()));
  // Asks for the status and leaves the log alone, because reading events would take them off the
  // queue that is to be filled.
  ASSERT_TRUE(eventually([&] { return client_.status() == kConnected; }));
  // The reconnected client is number 2. Its 4 connection events and these 4093 make 4097, one more
  // than the queue holds, so exactly one is dropped: the "notifyconnectstatus status=1" at the
  // front.
  for (int i = 0; i < 4093; ++i) server_.send_command(2, "n i=" + std::to_string(i));
  ASSERT_TRUE(eventually([&] { return client_.dropped_events() == 1; }, 30s));
  const std::vector<std::string> events = drain_events(client_);
  // The 4096 events kept and the notice of the loss. Three connection events are left at 0 to 2,
  // so "n i=0" is at 3 and "n i=4092" at 3 + 4092 = 4095.
  ASSERT_EQ(events.size(), 4097u);
  EXPECT_EQ(events.front(), "connected clid=2");
  EXPECT_EQ(events[2], "welcome");
  EXPECT_EQ(events[4095], "n i=4092");
  // The loss is told once the queue has been caught up with.
  EXPECT_EQ(events.back(), "notifyeventslost count=1");
}

TEST_F(ConnectedClientTest, MegabyteCommandGoesBothWays) {
  connect_client();
  // "big v=" is 6 characters long, so each command is exactly 1,048,576 bytes. The different fill
  // letters keep one direction from passing for the other.
  const std::string upward = "big v=" + std::string(1'048'576 - 6, 'u');
  const std::string downward = "big v=" + std::string(1'048'576 - 6, 'd');
  ASSERT_TRUE(client_.queue_command(upward));
  server_.send_command(1, downward);
  ASSERT_TRUE(log_.wait_for(downward, 30s));
  EXPECT_EQ(server_commands(2).back(), upward);
}

TEST_F(ConnectedClientTest, BurstOfLargeCommandsKeepsTheConnection) {
  connect_client();
  // Each command takes about 800 pieces: handed over at once, the third would
  // find the send window full and fail a healthy connection.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(client_.queue_command("chunk n=" + std::to_string(i) + " v=" + std::string(900'000, 'x')));
  }
  ASSERT_TRUE(client_.queue_command("marker"));
  // Six are the clientinit, the four chunks and the marker.
  const std::vector<std::string> received = server_commands(6);
  ASSERT_EQ(received.size(), 6u);
  for (int i = 0; i < 4; ++i) {
    // The + 1 skips the clientinit. "chunk n=0 v=" has 12 characters, so 16 take in the start of
    // the value too, and a failure does not print 900,000 letters.
    EXPECT_EQ(received[static_cast<size_t>(i) + 1].substr(0, 16), "chunk n=" + std::to_string(i) + " v=xxxx");
  }
  EXPECT_EQ(received.back(), "marker");
  EXPECT_EQ(client_.status(), kConnected);
  // A failed connection would have left at least a status event here.
  EXPECT_TRUE(log_.events().empty());
}

TEST(SessionConnectTest, SeveralClientsAtOnceGetTheirOwnIds) {
  Session session;
  Client second;
  EventLog second_log(second);
  ASSERT_TRUE(session.connect("127.0.0.1", "one"));
  ASSERT_TRUE(second.connect("::1", session.server->port(), "two", "", Identity::generate()));
  ASSERT_TRUE(session.log.wait_for("welcome"));
  ASSERT_TRUE(second_log.wait_for("welcome"));
  EXPECT_NE(session.client.client_id(), second.client_id());
  // Both handshakes run at the same time, so which client gets 1 and which gets 2 is not fixed.
  EXPECT_THAT(session.server->welcomed_clients(), ::testing::UnorderedElementsAre(1, 2));
}

TEST_F(ConnectedClientTest, UnresolvableHostEndsTheOldConnectionAndKeepsTheQueues) {
  connect_client();
  server_.send_command(1, "still here");
  // Polling without a buffer gives a negative result while an event waits and leaves it in the
  // queue; "still here" has to remain there for the check below.
  ASSERT_TRUE(eventually([&] { return client_.dropped_events() == 0 && client_.poll_event(nullptr, 0) < 0; }));
  EXPECT_FALSE(client_.connect("no..such..host", server_.port(), "guest", "", test_identity()));
  EXPECT_EQ(client_.last_error(), "cannot resolve no..such..host");
  EXPECT_EQ(client_.status(), kDisconnected);
  // A connect that gets under way empties the queue, but this one fails at the host name, so the
  // unread command survives and the end of the old connection follows it.
  EXPECT_THAT(drain_events(client_), ElementsAre("still here", "notifyconnectstatus status=0"));
  // The old connection is given up before the new one is known to work: the server has been told
  // even though connect() failed.
  EXPECT_EQ(server_commands(2).back(), "disconnect msg=reconnecting");
}

TEST(SessionConnectTest, ConnectWithoutAnIdentityFails) {
  Client client;
  // Needs no server: the empty identity is turned down before the address matters.
  EXPECT_FALSE(client.connect("127.0.0.1", 9, "guest", "", Identity{}));
  EXPECT_EQ(client.last_error(), "no identity loaded");
  EXPECT_EQ(client.status(), kDisconnected);
  // 0 means an empty queue: the refused call reports through its result and last_error() and
  // queues no status event.
  EXPECT_EQ(client.poll_event(nullptr, 0), 0);
}

}  // namespace
}  // namespace qv::test
