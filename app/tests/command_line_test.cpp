// The command line: which profile, and which server to connect to when the
// main window opens.
#include <gtest/gtest.h>

#include "app/Startup/CommandLine.h"
#include "app/tests/app_test_environment.h"

namespace {

using Quorvelle::App::Services::Bookmark;
using Quorvelle::App::Startup::ParseConnectArguments;
using Quorvelle::App::Startup::ProfileFromArguments;

// Runs lists of arguments through the two parsers of the command line, one table for each.
// ProfileFromArguments gives the profile name if there is one, and ParseConnectArguments gives a
// bookmark to connect to, or nothing when no connect option has a value. Args builds the argument
// lists of both tables.
QStringList Args(std::initializer_list<const char*> texts) {
  QStringList list;
  for (const char* text : texts) list << QString::fromUtf8(text);
  return list;
}

TEST(CommandLineTest, TheLastProfileWithAValueWins) {
  struct Row {
    QStringList arguments;
    std::optional<QString> profile;
  };
  // The row starting with "x" shows that each position is looked at in turn: the first --profile
  // is followed by the second, which is then read as an option itself and gives "c". An empty
  // value counts as a value, unlike a missing one.
  const Row rows[] = {
      {Args({}), std::nullopt},
      {Args({"--profile", "team"}), QStringLiteral("team")},
      {Args({"--profile"}), std::nullopt},
      {Args({"--profile", "a", "--profile", "b"}), QStringLiteral("b")},
      {Args({"--profile", "a", "--profile"}), QStringLiteral("a")},
      {Args({"x", "--profile", "--profile", "c"}), QStringLiteral("c")},
      {Args({"--profile", ""}), QString()},
      {Args({"--Profile", "a"}), std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ProfileFromArguments(row.arguments), row.profile) << row.arguments.join(QLatin1Char(' ')).toStdString();
  }
}

// Any of --connect, --nick or --password with a value is enough to give a target, and what was not
// named is filled in with defaults. An option at the very end has no value and is skipped.
TEST(CommandLineTest, ConnectionTargetFromTheOptions) {
  Quorvelle::App::Services::Testing::AppTestEnvironment environment;  // the user name is "tester"
  // Used only when --nick is given an empty text. Without --nick the nickname is the user name, so
  // the two sources must differ here.
  const QString settingsNickname = QStringLiteral("from-settings");
  struct Row {
    const char* name;
    QStringList arguments;
    bool target;
    // The members from here on hold the expected defaults, so a row states only what its arguments
    // change.
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 9987;
    QString nickname = QStringLiteral("tester");
    QString password = QString();
  };
  // A port that is not a number up to 65535 is not split off: "example.org:70000" stays whole as
  // the host, and the port stays 9987. An option takes the next argument as its value even if that
  // looks like an option, as --password does with --nick. --profile is not known to this parser,
  // so the --connect after it still counts.
  const Row rows[] = {
      {"no arguments", Args({}), false},
      {"no option", Args({"hello", "--profile", "p"}), false},
      {"host and port", Args({"--connect", "example.org:9000"}), true, QStringLiteral("example.org"), 9000},
      {"host alone", Args({"--connect", "example.org"}), true, QStringLiteral("example.org")},
      {"letters after the colon", Args({"--connect", "example.org:abc"}), true, QStringLiteral("example.org:abc")},
      {"port beyond 16 bits", Args({"--connect", "example.org:70000"}), true, QStringLiteral("example.org:70000")},
      {"colon first", Args({"--connect", ":9000"}), true, QStringLiteral(":9000")},
      // Bracketed and bare IPv6 addresses are read as an address, not split
      // inside their groups.
      {"bracketed IPv6 with port", Args({"--connect", "[::1]:9000"}), true, QStringLiteral("::1"), 9000},
      {"bare IPv6", Args({"--connect", "2001:db8::1"}), true, QStringLiteral("2001:db8::1")},
      {"nickname alone", Args({"--nick", "smoke"}), true, QStringLiteral("127.0.0.1"), 9987, QStringLiteral("smoke")},
      {"all three", Args({"--connect", "h:1", "--nick", "n", "--password", "pw"}), true, QStringLiteral("h"), 1,
       QStringLiteral("n"), QStringLiteral("pw")},
      {"connect last is ignored", Args({"--nick", "n", "--connect"}), true, QStringLiteral("127.0.0.1"), 9987,
       QStringLiteral("n")},
      {"only connect, last", Args({"--connect"}), false},
      {"password takes the next option as its text", Args({"--password", "--nick", "n"}), true,
       QStringLiteral("127.0.0.1"), 9987, QStringLiteral("tester"), QStringLiteral("--nick")},
      {"empty nickname becomes the settings one", Args({"--nick", "", "--connect", "h"}), true, QStringLiteral("h"),
       9987, QStringLiteral("from-settings")},
      {"a profile value is read in its turn", Args({"--profile", "--connect", "h"}), true, QStringLiteral("h")},
      {"the later connect wins", Args({"--connect", "a:1", "--connect", "b"}), true, QStringLiteral("b")},
      {"options are case-sensitive", Args({"--Connect", "h", "--NICK", "n"}), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<Bookmark> target = ParseConnectArguments(row.arguments, settingsNickname);
    // Stops the test on a mismatch, so past the next line there is a target to read.
    ASSERT_EQ(target.has_value(), row.target);
    if (!target) continue;
    EXPECT_EQ(target->Host, row.host);
    EXPECT_EQ(target->Port, row.port);
    EXPECT_EQ(target->Nickname, row.nickname);
    EXPECT_EQ(target->ServerPassword, row.password);
    // No option sets the label, the channel password or the default channel, so these stay at
    // their defaults in every row.
    EXPECT_EQ(target->Label, QString());
    EXPECT_EQ(target->ChannelPassword, QString());
    EXPECT_EQ(target->DefaultChannel, 0u);
  }
}

}  // namespace
