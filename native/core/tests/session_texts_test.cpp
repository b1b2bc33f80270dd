// The texts the session writes itself, the filter on server commands named
// like its own events, and the ping it derives from the transport.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "core/client.h"
#include "core/command.h"
#include "core/session_commands.h"

namespace qv {
namespace {

TEST(SessionTextsTest, CommandsTheClientSends) {
  // An empty password is still written, as a bare key, while an empty ticket is left out
  // altogether. The next line shows the escapes: a space becomes \s, a pipe \p and a slash \/,
  // each with its backslash doubled in the C++ literal.
  EXPECT_EQ(clientinit_text("guest 1", "", ""), "clientinit name=guest\\s1 password version=0.3.0");
  EXPECT_EQ(clientinit_text("a|b", "p w", "t/k"), "clientinit name=a\\pb password=p\\sw version=0.3.0 ticket=t\\/k");
  EXPECT_EQ(disconnect_text("reconnecting"), "disconnect msg=reconnecting");
}

TEST(SessionTextsTest, EventsTheClientRaises) {
  EXPECT_EQ(connect_status_text(2), "notifyconnectstatus status=2");
  EXPECT_EQ(connect_error_text(1, "the server did not respond"),
            "notifyconnecterror id=1 msg=the\\sserver\\sdid\\snot\\srespond");
  // An empty message leaves the bare key, without an equals sign.
  EXPECT_EQ(connect_error_text(7, ""), "notifyconnecterror id=7 msg");
  EXPECT_EQ(connect_error_text(-1, "x"), "notifyconnecterror id=-1 msg=x");
  EXPECT_EQ(connection_lost_text("connection timed out"), "notifyconnectionlost reasonmsg=connection\\stimed\\sout");
  EXPECT_EQ(audio_unavailable_text("cannot open the capture device; cannot open the playback device"),
            "notifyaudiounavailable msg=cannot\\sopen\\sthe\\scapture\\sdevice;\\scannot\\sopen\\sthe\\splayback\\sdevice");
  // The count is the largest 64-bit unsigned value, so a narrower or signed conversion on the way
  // would show.
  EXPECT_EQ(events_lost_text(18446744073709551615u), "notifyeventslost count=18446744073709551615");
}

struct FilterCase {
  const char* name;
  const char* server_text;  // as the server sent it
  bool dropped;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in place
// of the raw bytes of the struct.
void PrintTo(const FilterCase& row, std::ostream* os) { *os << row.name; }

class CoreEventFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(CoreEventFilterTest, ReadsTheRewrittenTextAsTheApplicationWould) {
  Command command;
  // The filter is given the parsed and serialized text, not the server's own, because rewriting
  // can change how a name reads: "notifyconnectstatus= status=0" comes out with the event name as
  // a bare word.
  Command::parse(GetParam().server_text, command);
  EXPECT_EQ(names_core_event(command.serialize()), GetParam().dropped) << command.serialize();
}

// Rows expected to be dropped carry the exact event name as the command's first word. A longer
// name, other letter case, or the name used as a value or as a key with a value passes. Row names
// become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreEventFilterTest,
    ::testing::Values(FilterCase{"status", "notifyconnectstatus status=0", true},
                      FilterCase{"error", "notifyconnecterror id=1 msg=x", true},
                      FilterCase{"lost", "notifyconnectionlost reasonmsg=x", true},
                      FilterCase{"audio", "notifyaudiounavailable msg=x", true},
                      FilterCase{"events_lost", "notifyeventslost count=1", true},
                      FilterCase{"leading_spaces", "   notifyconnectstatus status=2", true},
                      FilterCase{"name_then_record", "notifyconnectionlost|a=1", true},
                      FilterCase{"bare_name", "notifyconnecterror", true},
                      FilterCase{"empty_name_form", "notifyconnectstatus= status=0", true},
                      FilterCase{"empty_name_form_of_lost", "notifyconnectionlost= reasonmsg=x", true},
                      FilterCase{"longer_name", "notifyconnectstatusx status=0", false},
                      FilterCase{"other_case", "NotifyConnectStatus status=0", false},
                      FilterCase{"as_a_value", "notifyclientupdated name=notifyconnectstatus", false},
                      FilterCase{"pair_with_value_first", "notifyconnectstatus=1 status=0", false},
                      FilterCase{"ordinary", "welcome", false}),
    [](const ::testing::TestParamInfo<FilterCase>& row) { return std::string(row.param.name); });

// This is why the filter has to look past leading spaces: a first key with an empty value is
// rewritten with a space in front, and a comparison from the first character would miss it.
TEST(SessionTextsTest, EmptyNameFormIsWrittenWithALeadingSpace) {
  Command command;
  Command::parse("notifyconnectstatus= status=0", command);
  EXPECT_EQ(command.serialize(), " notifyconnectstatus status=0");
}

// Fractions are cut, not rounded, so 112.9 gives 112. Converting a double outside the int range,
// or NaN, is undefined behaviour in C++, so these must be handled before the cast: 3e9 exceeds
// 2147483647 and is held there, and NaN becomes 0.
TEST(PingFromSrttTest, TruncatesAndStaysInsideTheIntRange) {
  EXPECT_EQ(ping_from_srtt(200.0), 200);
  EXPECT_EQ(ping_from_srtt(112.9), 112);
  EXPECT_EQ(ping_from_srtt(0.0), 0);
  EXPECT_EQ(ping_from_srtt(3e9), INT32_MAX);
  EXPECT_EQ(ping_from_srtt(std::numeric_limits<double>::infinity()), INT32_MAX);
  EXPECT_EQ(ping_from_srtt(-3e9), INT32_MIN);
  EXPECT_EQ(ping_from_srtt(std::nan("")), 0);
}

}  // namespace
}  // namespace qv
