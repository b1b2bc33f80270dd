// How a typed server address splits into host and port. Rows marked
// "changed" differ from the older last-colon rule, which cut bare IPv6
// addresses at their last group and kept brackets in the host.

#include <gtest/gtest.h>

#include <QString>

#include "app/Services/Shared/ServerAddress.h"

namespace Quorvelle::App::Services {
namespace {

struct AddressCase {
  const char* name;
  const char* text;
  quint16 default_port;
  const char* host;
  quint16 port;
};

void PrintTo(const AddressCase& row, std::ostream* os) { *os << row.name; }

class SplitServerAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SplitServerAddressTest, GivesHostAndPort) {
  const AddressCase& row = GetParam();
  const ServerAddress address = SplitServerAddress(QString::fromUtf8(row.text), row.default_port);
  EXPECT_EQ(address.Host.toStdString(), row.host);
  EXPECT_EQ(address.Port, row.port);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitServerAddressTest,
    ::testing::Values(
        AddressCase{"name_alone_takes_default", "voice.example.org", 9987, "voice.example.org", 9987},
        AddressCase{"name_and_port", "voice.example.org:5000", 9987, "voice.example.org", 5000},
        AddressCase{"port_beats_a_different_default", "voice.example.org:5000", 1234, "voice.example.org", 5000},
        AddressCase{"ipv4_and_port", "192.0.2.7:9000", 9987, "192.0.2.7", 9000},
        AddressCase{"largest_port", "host:65535", 9987, "host", 65535},
        AddressCase{"port_zero_is_read", "host:0", 9987, "host", 0},
        AddressCase{"port_past_16_bits_taken_whole", "host:70000", 9987, "host:70000", 9987},
        AddressCase{"letters_after_colon_taken_whole", "host:abc", 9987, "host:abc", 9987},
        AddressCase{"empty_after_colon_taken_whole", "host:", 9987, "host:", 9987},
        AddressCase{"colon_at_start_taken_whole", ":9000", 9987, ":9000", 9987},
        AddressCase{"blanks_and_sign_around_port", "host: +5000 ", 9987, "host", 5000},
        AddressCase{"minus_zero_reads_as_zero", "host:-0", 9987, "host", 0},
        AddressCase{"negative_port_taken_whole", "host:-5", 9987, "host:-5", 9987},
        AddressCase{"inner_blank_in_port_taken_whole", "host:50 00", 9987, "host:50 00", 9987},
        AddressCase{"non_ascii_digits_taken_whole", "host:\xd9\xa5", 9987, "host:\xd9\xa5", 9987},
        AddressCase{"closing_bracket_without_form_taken_whole", "host]:5000", 9987, "host]:5000", 9987},
        AddressCase{"bracketed_port_past_16_bits_taken_whole", "[::1]:70000", 9987, "[::1]:70000", 9987},
        AddressCase{"bracketed_junk_after_taken_whole", "[::1]x", 9987, "[::1]x", 9987},
        AddressCase{"empty_brackets_taken_whole", "[]:5000", 9987, "[]:5000", 9987},
        AddressCase{"empty_text_is_empty_host", "", 9987, "", 9987},
        // changed: the host loses its brackets and the port is read.
        AddressCase{"changed_bracketed_ipv6_and_port", "[::1]:9987", 1234, "::1", 9987},
        AddressCase{"changed_bracketed_ipv6_with_zone", "[fe80::1%eth0]:5000", 9987, "fe80::1%eth0", 5000},
        // changed: brackets alone give the inner host and the default port.
        AddressCase{"changed_bracketed_ipv6_alone", "[2001:db8::1]", 4000, "2001:db8::1", 4000},
        // changed: a bare IPv6 address is a host, never host and last group.
        AddressCase{"changed_bare_ipv6", "2001:db8::1", 9987, "2001:db8::1", 9987},
        AddressCase{"changed_bare_ipv6_decimal_last_group", "fe80::1:5000", 9987, "fe80::1:5000", 9987},
        AddressCase{"changed_loopback_ipv6", "::1", 4000, "::1", 4000}),
    [](const auto& row) { return std::string(row.param.name); });

// How a host and port are shown, and that the shown form reads back as the
// same host and port.
TEST(ShownServerAddressTest, PutsAnIpv6HostInBracketsAndReadsBack) {
  struct Row {
    const char* name;
    const char* host;
    quint16 port;
    const char* shown;
  };
  const Row rows[] = {
      {"name", "voice.example.org", 9987, "voice.example.org:9987"},
      {"ipv4", "127.0.0.1", 45000, "127.0.0.1:45000"},
      {"ipv6 loopback", "::1", 45000, "[::1]:45000"},
      {"ipv6 whose last group looks like a port", "fe80::1:5000", 9987, "[fe80::1:5000]:9987"},
      {"ipv6 with zone", "fe80::1%eth0", 1, "[fe80::1%eth0]:1"},
      {"ipv4-mapped ipv6", "::ffff:192.0.2.7", 65535, "[::ffff:192.0.2.7]:65535"},
      {"empty host", "", 0, ":0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString shown = ShownServerAddress(QString::fromUtf8(row.host), row.port);
    EXPECT_EQ(shown.toStdString(), row.shown);
    if (*row.host == '\0') continue;  // ":0" reads as a host of its own
    const ServerAddress read = SplitServerAddress(shown, 1234);
    EXPECT_EQ(read.Host.toStdString(), row.host);
    EXPECT_EQ(read.Port, row.port);
  }
}

}  // namespace
}  // namespace Quorvelle::App::Services
