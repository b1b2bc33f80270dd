// The socket layer on the loopback interface: resolving, exchanging
// datagrams, the address match across the two IPv4 forms, and the texts.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/socket_address.h"
#include "core/tests/socket_addresses.h"
#include "core/udp_socket.h"

namespace qv {
namespace {

using test::ipv4_address;
using test::ipv6_address;

// The tests bind to port 0, which lets the system pick a free one, so the real port has to be read
// back from the socket.
uint16_t bound_port(const UdpSocket& socket) {
  SocketAddress bound;
  EXPECT_TRUE(socket.local_address(bound));
  return bound.port();
}

TEST(SocketAddressText, EndpointTexts) {
  SocketAddress unknown_family = ipv4_address("192.0.2.1", 9987);
  // Only the family is changed. Length, port and address bytes stay those of a good IPv4 address,
  // so the family alone must make the texts come out as invalid.
  unknown_family.storage.ss_family = AF_UNIX;
  struct Row {
    const char* name;
    SocketAddress address;
    std::string address_text;
    std::string endpoint_text;
  };
  // IPv4 reads the same in plain and mapped form, and only real IPv6 gets brackets, which keep the
  // port apart from the colons of the address.
  const Row rows[] = {
      {"v4-mapped", ipv6_address("::ffff:192.0.2.1", 9987), "192.0.2.1", "192.0.2.1:9987"},
      {"IPv6 loopback", ipv6_address("::1", 9987), "::1", "[::1]:9987"},
      {"plain IPv4", ipv4_address("192.0.2.1", 9987), "192.0.2.1", "192.0.2.1:9987"},
      {"IPv6 documentation address", ipv6_address("2001:db8::5", 1), "2001:db8::5", "[2001:db8::5]:1"},
      {"empty address", SocketAddress{}, "", "<invalid>"},
      {"unknown family", unknown_family, "", "<invalid>"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(address_text(row.address), row.address_text) << row.name;
    EXPECT_EQ(endpoint_text(row.address), row.endpoint_text) << row.name;
  }
}

// Equality looks at address and port after bridging the two IPv4 forms. The mapped and plain rows
// appear in both orders because either operand may be the one that needs bridging.
TEST(SocketAddressMatch, SameEndpointInEitherFormMatches) {
  const SocketAddress mapped = ipv6_address("::ffff:127.0.0.1", 9987);
  struct Row {
    const char* name;
    SocketAddress a;
    SocketAddress b;
    bool equal;
  };
  const Row rows[] = {
      {"plain IPv4 and its v4-mapped form", ipv4_address("127.0.0.1", 9987), mapped, true},
      {"v4-mapped and plain IPv4", mapped, ipv4_address("127.0.0.1", 9987), true},
      {"flow label and scope id are not compared", ipv6_address("::1", 5, 7, 0), ipv6_address("::1", 5, 0, 1), true},
      {"other port", ipv4_address("127.0.0.1", 9988), mapped, false},
      {"other address", ipv4_address("127.0.0.2", 9987), mapped, false},
      {"IPv6 loopback is not IPv4 loopback", ipv6_address("::1", 9987), mapped, false},
      {"two empty addresses", SocketAddress{}, SocketAddress{}, true},
      {"empty and set", SocketAddress{}, mapped, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.a == row.b, row.equal) << row.name;
  }
}

TEST(SocketAddressMatch, PlainIPv4BecomesTheMappedFormAndOthersStayAsTheyAre) {
  const SocketAddress mapped = to_v4_mapped(ipv4_address("192.0.2.7", 4242));
  EXPECT_EQ(mapped.family(), AF_INET6);
  // 28 bytes is the size of sockaddr_in6; a plain IPv4 address has 16.
  EXPECT_EQ(mapped.length, 28);
  EXPECT_EQ(endpoint_text(mapped), "192.0.2.7:4242");
  const SocketAddress expected = ipv6_address("::ffff:192.0.2.7", 4242);
  // The byte comparison is stricter than operator==, which ignores flow label and scope id: here
  // both must be zero.
  EXPECT_EQ(std::memcmp(&mapped.storage, &expected.storage, 28), 0);

  // Non-zero flow and scope values show that an address already in IPv6 form is passed through
  // whole.
  const SocketAddress v6 = ipv6_address("2001:db8::1", 80, 3, 4);
  const SocketAddress same = to_v4_mapped(v6);
  EXPECT_EQ(same.length, v6.length);
  EXPECT_EQ(std::memcmp(&same.storage, &v6.storage, sizeof(sockaddr_in6)), 0);
  EXPECT_TRUE(to_v4_mapped(SocketAddress{}).empty());
}

TEST(SocketResolve, IPv4ResultsAreStoredV4Mapped) {
  // "localhost" may resolve to either loopback, so the loop checks only what holds for both: the
  // IPv6 family, the 28-byte length and the port. The exact text is checked on numeric hosts
  // below.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SocketAddress address;
    ASSERT_TRUE(resolve_address(host, 9987, address)) << host;
    EXPECT_EQ(address.family(), AF_INET6) << host;
    EXPECT_EQ(address.length, 28) << host;
    EXPECT_EQ(address.port(), 9987) << host;
  }
  SocketAddress numeric;
  ASSERT_TRUE(resolve_address("127.0.0.1", 9987, numeric));
  EXPECT_EQ(endpoint_text(numeric), "127.0.0.1:9987");
  EXPECT_TRUE(numeric == ipv4_address("127.0.0.1", 9987));

  SocketAddress v6;
  ASSERT_TRUE(resolve_address("::1", 1, v6));
  EXPECT_EQ(endpoint_text(v6), "[::1]:1");

  // Starting from a filled address shows that a failed lookup clears the output and leaves no
  // stale peer behind. The .invalid domain is reserved and never resolves.
  SocketAddress missing = numeric;
  EXPECT_FALSE(resolve_address("no-such-host.invalid", 1, missing));
  EXPECT_TRUE(missing.empty());
}

// Opens a socket bound to host; false (with why) when the machine lacks that loopback.
bool open_on(UdpSocket& socket, const std::string& host, std::string& why) {
  if (socket.open(host, 0)) return true;
  why = socket.last_error();
  return false;
}

// The parameter is the host the server binds to and the client resolves.
class SocketExchange : public ::testing::TestWithParam<const char*> {};

TEST_P(SocketExchange, DatagramsTravelBothWaysAndRepliesMatchTheResolvedPeer) {
  const std::string host = GetParam();
  // The probe only tells which loopback the host resolves to; its port is never used.
  SocketAddress probe;
  ASSERT_TRUE(resolve_address(host, 1, probe)) << host;
  UdpSocket server;
  std::string why;
  if (!open_on(server, host, why)) {
    // Only a missing IPv6 loopback excuses a failed open, and that includes "localhost" when it
    // resolves to ::1. For IPv4 it is a real failure.
    if (address_text(probe) == "::1") GTEST_SKIP() << "no IPv6 loopback on this machine: " << why;
    FAIL() << why;
  }
  UdpSocket client;
  // The client binds to no particular host, so the same kind of socket has to reach both IPv4 and
  // IPv6 servers.
  ASSERT_TRUE(client.open_any()) << client.last_error();

  SocketAddress server_address;
  ASSERT_TRUE(resolve_address(host, bound_port(server), server_address));
  // The zero byte and 0xFF show that the payload is carried by length and not treated as text.
  const std::vector<uint8_t> hello = {'h', 'i', 0, 0xFF};
  ASSERT_TRUE(client.send_to(server_address, hello.data(), static_cast<int>(hello.size())));

  // Receiving returns at once when nothing is there, so each receive is preceded by a bounded
  // wait.
  ASSERT_TRUE(server.wait_readable(2000));
  uint8_t buffer[1200];
  SocketAddress source;
  ASSERT_EQ(server.receive_from(buffer, sizeof buffer, source), static_cast<int>(hello.size()));
  EXPECT_TRUE(std::equal(hello.begin(), hello.end(), buffer));
  EXPECT_EQ(source.port(), bound_port(client));

  const std::vector<uint8_t> reply = {'o', 'k'};
  // The reply goes to the source exactly as the socket reported it, so that address must be usable
  // as a destination without conversion.
  ASSERT_TRUE(server.send_to(source, reply.data(), static_cast<int>(reply.size())));
  ASSERT_TRUE(client.wait_readable(2000));
  SocketAddress reply_source;
  ASSERT_EQ(client.receive_from(buffer, sizeof buffer, reply_source), 2);
  // This is the session's test for "from the server": it must hold for the
  // address the client resolved, whichever form the socket reports.
  EXPECT_TRUE(reply_source == server_address) << endpoint_text(reply_source) << " vs " << endpoint_text(server_address);
}

// GoogleTest allows only letters, digits and underscores in these names, so the dots and colons of
// the hosts cannot be used directly.
INSTANTIATE_TEST_SUITE_P(Loopback, SocketExchange, ::testing::Values("127.0.0.1", "localhost", "::1"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                           const std::string host = row.param;
                           return host == "::1"         ? std::string("ipv6_loopback")
                                  : host == "localhost" ? std::string("localhost")
                                                        : std::string("ipv4_loopback");
                         });

// Gives each test a fresh receiver on the IPv4 loopback and an unbound-host sender. A failed
// assertion in SetUp keeps the test body from running on half-opened sockets.
class LoopbackPair : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(receiver.open("127.0.0.1", 0)) << receiver.last_error();
    ASSERT_TRUE(sender.open_any()) << sender.last_error();
    ASSERT_TRUE(resolve_address("127.0.0.1", bound_port(receiver), receiver_address));
  }

  // A length of 0 sends an empty datagram, which still arrives as one.
  bool send(size_t length) {
    const std::vector<uint8_t> data(length, 0x42);
    return sender.send_to(receiver_address, data.data(), static_cast<int>(data.size()));
  }

  UdpSocket receiver;
  UdpSocket sender;
  SocketAddress receiver_address;
};

// A reader stops at "nothing waiting" but goes on after a dropped datagram,
// so one junk datagram cannot end its reading turn.
TEST_F(LoopbackPair, JunkDatagramsAreDroppedAndTheNextOneIsIntact) {
  uint8_t buffer[1200];
  SocketAddress source;
  EXPECT_FALSE(receiver.wait_readable(0));
  EXPECT_EQ(receiver.receive_from(buffer, sizeof buffer, source), UdpSocket::kNothingWaiting);
  // 1500 bytes overflow the 1200-byte buffer and 0 bytes carry nothing; both must be reported as
  // dropped. The 1200-byte datagram that follows fills the buffer exactly and must arrive whole.
  for (const size_t junk : {size_t{1500}, size_t{0}}) {
    ASSERT_TRUE(send(junk));
    ASSERT_TRUE(send(1200));
    ASSERT_TRUE(receiver.wait_readable(2000));
    EXPECT_EQ(receiver.receive_from(buffer, sizeof buffer, source), UdpSocket::kDropped) << junk;
    // A dropped datagram leaves no source, so its sender cannot be mistaken for that of a good
    // one.
    EXPECT_TRUE(source.empty());
    ASSERT_TRUE(receiver.wait_readable(2000));
    EXPECT_EQ(receiver.receive_from(buffer, sizeof buffer, source), 1200) << "after " << junk;
    EXPECT_FALSE(source.empty());
  }
  EXPECT_FALSE(receiver.wait_readable(0));
  EXPECT_EQ(receiver.receive_from(buffer, sizeof buffer, source), UdpSocket::kNothingWaiting);
  // Neither a drop nor an empty queue counts as an error, so the error text stays empty.
  EXPECT_EQ(receiver.last_error(), "");
}

TEST_F(LoopbackPair, PlainIPv4DestinationIsSentInItsMappedForm) {
  const std::vector<uint8_t> data = {1, 2, 3};
  // The plain 16-byte form is passed in directly, without resolve_address, so send_to itself has
  // to map it.
  ASSERT_TRUE(sender.send_to(ipv4_address("127.0.0.1", bound_port(receiver)), data.data(), 3));
  ASSERT_TRUE(receiver.wait_readable(2000));
  uint8_t buffer[16];
  SocketAddress source;
  EXPECT_EQ(receiver.receive_from(buffer, sizeof buffer, source), 3);
}

TEST(UdpSocketLifecycle, ClosedSocketRefusesEverything) {
  UdpSocket socket;
  uint8_t buffer[16];
  SocketAddress source;
  const SocketAddress somewhere = ipv4_address("127.0.0.1", 9);
  // A closed socket reports failure, not "nothing waiting", so a reader can tell it from an idle
  // one.
  EXPECT_EQ(socket.receive_from(buffer, sizeof buffer, source), UdpSocket::kReceiveFailed);
  EXPECT_FALSE(socket.send_to(somewhere, buffer, 1));
  EXPECT_FALSE(socket.wait_readable(0));
  // Refusals on a socket that was never opened set no error text.
  EXPECT_EQ(socket.last_error(), "");

  ASSERT_TRUE(socket.open_any());
  // An empty destination is refused even while the socket is open.
  EXPECT_FALSE(socket.send_to(SocketAddress{}, buffer, 1));
  socket.close();
  EXPECT_FALSE(socket.is_open());
  EXPECT_EQ(socket.receive_from(buffer, sizeof buffer, source), UdpSocket::kReceiveFailed);
  EXPECT_FALSE(socket.send_to(somewhere, buffer, 1));
}

TEST(UdpSocketLifecycle, AnyHostsBindTheIPv6AnyAddress) {
  for (const char* host : {"", "0.0.0.0", "::"}) {
    UdpSocket socket;
    ASSERT_TRUE(socket.open(host, 0)) << host << ": " << socket.last_error();
    SocketAddress bound;
    ASSERT_TRUE(socket.local_address(bound));
    EXPECT_EQ(bound.family(), AF_INET6) << host;
    EXPECT_EQ(address_text(bound), "::") << host;
    EXPECT_NE(bound.port(), 0) << host;
  }
}

TEST(UdpSocketLifecycle, OpeningFailuresExplainThemselvesAndLeaveItClosed) {
  UdpSocket unresolvable;
  EXPECT_FALSE(unresolvable.open("no-such-host.invalid", 0));
  EXPECT_EQ(unresolvable.last_error(), "cannot resolve bind address no-such-host.invalid");
  EXPECT_FALSE(unresolvable.is_open());

  UdpSocket first;
  ASSERT_TRUE(first.open("::", 0));
  UdpSocket second;
  // The first socket still holds this port on the same address, so the bind must fail with
  // EADDRINUSE. The first must stay open until the end, as the re-open below collides with it too.
  EXPECT_FALSE(second.open("::", bound_port(first)));
  EXPECT_EQ(second.last_error(), "bind(): " + socket_error_text(EADDRINUSE));
  EXPECT_FALSE(second.is_open());

  // A failed re-open closes what was open before.
  ASSERT_TRUE(unresolvable.open_any());
  EXPECT_FALSE(unresolvable.open("::", bound_port(first)));
  EXPECT_FALSE(unresolvable.is_open());
}

TEST(SocketErrorText, MessageThenNumber) {
  const std::string text = socket_error_text(EADDRINUSE);
  // For a number such as 98 the text has to end in " (98)"; the wording before it comes from the
  // system and is not compared.
  const std::string number = " (" + std::to_string(EADDRINUSE) + ")";
  ASSERT_GT(text.size(), number.size());
  EXPECT_EQ(text.substr(text.size() - number.size()), number);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // The form without an argument reads errno, which the calls above may have changed, so it is set
  // right before.
  errno = EADDRINUSE;
  EXPECT_EQ(socket_error_text(), text);
}

}  // namespace
}  // namespace qv
