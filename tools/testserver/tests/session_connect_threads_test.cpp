// A client connecting to the test server over loopback UDP: the event texts
// and their order, and what reaches the server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/testserver/tests/session_harness.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;

const std::vector<std::string> kConnectionMade = {"notifyconnectstatus status=1", "connected clid=1",
                                                  "notifyconnectstatus status=2", "welcome"};

class ConnectionMadeTest : public ::testing::TestWithParam<int> {};

TEST_P(ConnectionMadeTest, GivesStatusConnectedWelcomeAndSendsOneClientinit) {
  testserver::ServerOptions options = loopback_options();
  options.difficulty = static_cast<uint8_t>(GetParam());
  auto server = start_server(options);
  Client client;
  EventLog log(client);

  ASSERT_TRUE(client.connect("127.0.0.1", server->port(), "guest 1", "", test_identity()));
  ASSERT_TRUE(log.wait_for("welcome"));
  EXPECT_EQ(log.events(), kConnectionMade);
  EXPECT_EQ(client.status(), kConnected);
  EXPECT_EQ(client.client_id(), 1);
  ASSERT_TRUE(eventually([&] { return !server->commands_from(1).empty(); }));
  EXPECT_THAT(server->commands_from(1), ElementsAre("clientinit name=guest\\s1 password version=0.3.0"));
}

INSTANTIATE_TEST_SUITE_P(Difficulty, ConnectionMadeTest, ::testing::Values(0, 12),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return "difficulty_" + std::to_string(row.param);
                         });

// A client already through "welcome" on a fresh server, with its events read.
class ConnectedClientTest : public ::testing::Test {
 protected:
  void connect_client(testserver::ServerOptions options = loopback_options()) {
    server_ = start_server(std::move(options));
    ASSERT_TRUE(client_.connect("127.0.0.1", server_->port(), "guest", "pw", test_identity()));
    ASSERT_TRUE(log_.wait_for("welcome"));
    log_.clear();
  }

  std::vector<std::string> server_commands(size_t at_least) {
    EXPECT_TRUE(eventually([&] { return server_->commands_from(1).size() >= at_least; }));
    return server_->commands_from(1);
  }

  std::unique_ptr<testserver::TestServer> server_;
  Client client_;
  EventLog log_{client_};
};

TEST(SessionConnectTest, CommandsQueuedBeforeTheKeysGoOutInOrderBeforeClientinit) {
  auto server = start_server();
  Client client;
  ASSERT_TRUE(client.connect("localhost", server->port(), "guest", "", test_identity()));
  ASSERT_TRUE(client.queue_command("first"));
  ASSERT_TRUE(client.queue_command("second x=1"));
  ASSERT_TRUE(client.queue_command("third"));
  EXPECT_FALSE(client.queue_command(""));
  ASSERT_TRUE(eventually([&] { return server->commands_from(1).size() >= 4; }));
  EXPECT_THAT(server->commands_from(1),
              ElementsAre("first", "second x=1", "third", "clientinit name=guest password version=0.3.0"));
}

TEST(SessionConnectTest, ClientinitCarriesTheTicketAsItWasAtConnect) {
  auto server = start_server();
  Client client;
  EventLog log(client);
  client.set_ticket("abc=1 2");
  ASSERT_TRUE(client.connect("127.0.0.1", server->port(), "guest 1", "pw", test_identity()));
  // A ticket set while a connection is made belongs to the next one.
  client.set_ticket("later");
  ASSERT_TRUE(log.wait_for("welcome"));
  ASSERT_TRUE(eventually([&] { return !server->commands_from(1).empty(); }));
  EXPECT_EQ(server->commands_from(1).front(), "clientinit name=guest\\s1 password=pw version=0.3.0 ticket=abc=1\\s2");

  ASSERT_TRUE(client.connect("127.0.0.1", server->port(), "guest 1", "pw", test_identity()));
  ASSERT_TRUE(eventually([&] { return !server->commands_from(2).empty(); }));
  EXPECT_EQ(server->commands_from(2).front(), "clientinit name=guest\\s1 password=pw version=0.3.0 ticket=later");
}

TEST_F(ConnectedClientTest, SecondConnectedChangesTheIdButQueuesNoSecondClientinit) {
  connect_client();
  server_->send_command(1, "connected clid=9");
  ASSERT_TRUE(log_.wait_for("connected clid=9"));
  EXPECT_EQ(client_.client_id(), 9);
  ASSERT_TRUE(client_.queue_command("marker"));
  EXPECT_THAT(server_commands(2), ElementsAre("clientinit name=guest password=pw version=0.3.0", "marker"));
}

TEST_F(ConnectedClientTest, DisconnectWhileConnectedTellsTheServer) {
  connect_client();
  client_.disconnect("bye now");
  EXPECT_THAT(log_.events(), ElementsAre("notifyconnectstatus status=0"));
  EXPECT_EQ(server_commands(2).back(), "disconnect msg=bye\\snow");
}

TEST_F(ConnectedClientTest, ReconnectEndsTheOldConnectionAndStartsAfresh) {
  connect_client();
  ASSERT_TRUE(client_.connect("::1", server_->port(), "guest", "pw", test_identity()));
  ASSERT_TRUE(log_.wait_for("welcome"));
  // The queues were emptied by the new connect: its own sequence comes first.
  EXPECT_THAT(log_.events(), ElementsAre("notifyconnectstatus status=1", "connected clid=2",
                                         "notifyconnectstatus status=2", "welcome"));
  EXPECT_EQ(server_commands(2).back(), "disconnect msg=reconnecting");
  EXPECT_EQ(client_.client_id(), 2);
}

class RemovedByServerTest : public ConnectedClientTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RemovedByServerTest, StatusDropsBeforeTheForwardedCommand) {
  connect_client();
  const std::string command = std::string(GetParam()) + " reasonmsg=go\\saway";
  server_->send_command(1, command);
  ASSERT_TRUE(eventually([&] { return log_.events().size() >= 2; }));
  EXPECT_EQ(client_.status(), kDisconnected);
  EXPECT_THAT(log_.events(), ElementsAre("notifyconnectstatus status=0", command));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemovedByServerTest, ::testing::Values("kicked", "banned"));

TEST(SessionRefusalTest, ServerErrorMessageEndsTheAttempt) {
  testserver::ServerOptions options = loopback_options();
  options.refusal = testserver::Refusal{7, "server is full"};
  auto server = start_server(options);
  Client client;
  EventLog log(client);
  ASSERT_TRUE(client.connect("127.0.0.1", server->port(), "guest", "", test_identity()));
  ASSERT_TRUE(log.wait_for("notifyconnectstatus status=0"));
  EXPECT_THAT(log.events(),
              ElementsAre("notifyconnectstatus status=1", "notifyconnecterror id=7 msg=server\\sis\\sfull",
                          "notifyconnectstatus status=0"));
}

TEST(SessionRefusalTest, BadServerSignatureEndsTheAttempt) {
  testserver::ServerOptions options = loopback_options();
  options.corrupt_signature = true;
  auto server = start_server(options);
  Client client;
  EventLog log(client);
  ASSERT_TRUE(client.connect("127.0.0.1", server->port(), "guest", "", test_identity()));
  ASSERT_TRUE(log.wait_for("notifyconnectstatus status=0"));
  EXPECT_THAT(log.events(),
              ElementsAre("notifyconnectstatus status=1",
                          "notifyconnecterror id=1 msg=the\\sserver's\\sidentity\\ssignature\\sis\\sinvalid",
                          "notifyconnectstatus status=0"));
  EXPECT_EQ(server->responses_read(), 0);
}

TEST_F(ConnectedClientTest, RefusalAfterTheKeysEndsTheConnection) {
  connect_client();
  server_->refuse(1, 3, "bye");
  ASSERT_TRUE(log_.wait_for("notifyconnectstatus status=0"));
  EXPECT_THAT(log_.events(), ElementsAre("notifyconnecterror id=3 msg=bye", "notifyconnectstatus status=0"));
}

TEST_F(ConnectedClientTest, ServerCommandsNamedLikeConnectionEventsAreDropped) {
  connect_client();
  for (const char* text :
       {"notifyconnectstatus status=0", "notifyconnectstatus= status=0", "notifyconnecterror id=1 msg=fake",
        "notifyconnectionlost|reasonmsg=fake", "notifyconnectstatusx status=0", "marker"}) {
    server_->send_command(1, text);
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
  ASSERT_TRUE(client_.connect("127.0.0.1", server_->port(), "guest", "pw", test_identity()));
  ASSERT_TRUE(eventually([&] { return client_.status() == kConnected; }));
  for (int i = 0; i < 4093; ++i) server_->send_command(2, "n i=" + std::to_string(i));
  ASSERT_TRUE(eventually([&] { return client_.dropped_events() == 1; }, 30s));
  const std::vector<std::string> events = drain_events(client_);
  ASSERT_EQ(events.size(), 4096u);
  EXPECT_EQ(events.front(), "connected clid=2");
  EXPECT_EQ(events[2], "welcome");
  EXPECT_EQ(events.back(), "n i=4092");
}

TEST_F(ConnectedClientTest, MegabyteCommandGoesBothWays) {
  connect_client();
  const std::string upward = "big v=" + std::string(1'048'576 - 6, 'u');
  const std::string downward = "big v=" + std::string(1'048'576 - 6, 'd');
  ASSERT_TRUE(client_.queue_command(upward));
  server_->send_command(1, downward);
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
  const std::vector<std::string> received = server_commands(6);
  ASSERT_EQ(received.size(), 6u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(received[static_cast<size_t>(i) + 1].substr(0, 16), "chunk n=" + std::to_string(i) + " v=xxxx");
  }
  EXPECT_EQ(received.back(), "marker");
  EXPECT_EQ(client_.status(), kConnected);
  EXPECT_TRUE(log_.events().empty());
}

TEST(SessionConnectTest, SeveralClientsAtOnceGetTheirOwnIds) {
  auto server = start_server();
  Client first;
  Client second;
  EventLog first_log(first);
  EventLog second_log(second);
  ASSERT_TRUE(first.connect("127.0.0.1", server->port(), "one", "", test_identity()));
  ASSERT_TRUE(second.connect("::1", server->port(), "two", "", Identity::generate()));
  ASSERT_TRUE(first_log.wait_for("welcome"));
  ASSERT_TRUE(second_log.wait_for("welcome"));
  EXPECT_NE(first.client_id(), second.client_id());
  EXPECT_THAT(server->welcomed_clients(), ::testing::UnorderedElementsAre(1, 2));
}

TEST_F(ConnectedClientTest, UnresolvableHostEndsTheOldConnectionAndKeepsTheQueues) {
  connect_client();
  server_->send_command(1, "still here");
  ASSERT_TRUE(eventually([&] { return client_.dropped_events() == 0 && client_.poll_event(nullptr, 0) < 0; }));
  EXPECT_FALSE(client_.connect("no..such..host", server_->port(), "guest", "", test_identity()));
  EXPECT_EQ(client_.last_error(), "cannot resolve no..such..host");
  EXPECT_EQ(client_.status(), kDisconnected);
  EXPECT_THAT(drain_events(client_), ElementsAre("still here", "notifyconnectstatus status=0"));
  EXPECT_EQ(server_commands(2).back(), "disconnect msg=reconnecting");
}

TEST(SessionConnectTest, ConnectWithoutAnIdentityFails) {
  Client client;
  EXPECT_FALSE(client.connect("127.0.0.1", 9, "guest", "", Identity{}));
  EXPECT_EQ(client.last_error(), "no identity loaded");
  EXPECT_EQ(client.status(), kDisconnected);
  EXPECT_EQ(client.poll_event(nullptr, 0), 0);
}

}  // namespace
}  // namespace qv::test
