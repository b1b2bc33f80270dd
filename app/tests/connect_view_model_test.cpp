// The connect window's state and result, without a window: what it offers
// at first, what picking a saved server fills in, and the target "Connect"
// builds from the fields.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/Services/Settings/AppSettings.h"
#include "app/Services/Settings/OsUserName.h"
#include "app/ViewModels/ConnectViewModel.h"

namespace Quorvelle::App::ViewModels {
namespace {

using Services::AppSettings;
using Services::Bookmark;

// Builds the connect window's model from settings, changes it through its setters or by picking a
// bookmark, and reads back the target that Connect makes. Result and AddToBookmarks have something
// to report only after Connect has succeeded; until then the fields are just what the user sees.
// Each saved bookmark made here also carries a channel password and default channel 77, which must
// not turn up in the window or in the result.
Bookmark Saved(const char* label, const char* host, quint16 port, const char* nickname, const char* password) {
  Bookmark bookmark;
  bookmark.Label = QString::fromUtf8(label);
  bookmark.Host = QString::fromUtf8(host);
  bookmark.Port = port;
  bookmark.Nickname = QString::fromUtf8(nickname);
  bookmark.ServerPassword = QString::fromUtf8(password);
  bookmark.ChannelPassword = QStringLiteral("bookmark-channel-secret");
  bookmark.DefaultChannel = 77;
  return bookmark;
}

class ConnectViewModelTest : public testing::Test {
 protected:
  // Fixes the operating system's user name while a test runs, so no outcome depends on the account
  // running it.
  Services::OsUserName::ScopedOverride user_{QStringLiteral("osuser")};
};

// The expected port is an int because the model's port is one. It can differ from the saved port,
// as 0 is offered as 9987.
struct InitialCase {
  const char* name;
  quint16 last_port;
  const char* last_nickname;
  const char* settings_nickname;
  int expected_port;
  const char* expected_nickname;
};

void PrintTo(const InitialCase& row, std::ostream* os) { *os << row.name; }

// Takes the user name override from the fixture and the rows from the parameter interface, which
// is how GoogleTest lets an existing fixture be used with parameters.
class ConnectInitialStateTest : public ConnectViewModelTest, public testing::WithParamInterface<InitialCase> {};

TEST_P(ConnectInitialStateTest, OffersTheLastConnection) {
  const InitialCase& row = GetParam();
  AppSettings settings;
  settings.Nickname = QString::fromUtf8(row.settings_nickname);
  settings.LastConnection.Host = QStringLiteral("last.example.org");
  settings.LastConnection.Port = row.last_port;
  settings.LastConnection.Nickname = QString::fromUtf8(row.last_nickname);
  // Both passwords are set so that the empty fields below prove something: saved passwords are not
  // offered again.
  settings.LastConnection.ServerPassword = QStringLiteral("never-shown");
  settings.LastConnection.ChannelPassword = QStringLiteral("never-shown-either");
  const ConnectViewModel model(settings);
  EXPECT_EQ(model.Address(), QStringLiteral("last.example.org"));
  EXPECT_EQ(model.Port(), row.expected_port);
  EXPECT_EQ(model.Nickname().toStdString(), row.expected_nickname);
  EXPECT_EQ(model.ServerPassword(), QString());
  EXPECT_EQ(model.ChannelPassword(), QString());
  EXPECT_FALSE(model.AddToBookmarksChecked());
  EXPECT_EQ(model.SelectedBookmark(), -1);
  EXPECT_FALSE(model.Result().has_value());
  // This is the decision that goes with a result, not the check box itself, so it is false before
  // Connect has run.
  EXPECT_FALSE(model.AddToBookmarks());
}

// Only an empty nickname falls back to the one in the settings. A single blank counts as a
// nickname here and is trimmed no earlier than Connect.
INSTANTIATE_TEST_SUITE_P(Cases, ConnectInitialStateTest,
                         testing::Values(InitialCase{"last_port_and_nickname", 5000, "lastnick", "settingsnick", 5000,
                                                     "lastnick"},
                                         InitialCase{"port_zero_offers_9987", 0, "lastnick", "settingsnick", 9987,
                                                     "lastnick"},
                                         InitialCase{"empty_nickname_falls_back", 9000, "", "settingsnick", 9000,
                                                     "settingsnick"},
                                         InitialCase{"blank_nickname_is_kept", 9000, " ", "settingsnick", 9000, " "}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ConnectViewModelTest, ThePlaceholderSaysWhetherThereIsAnythingToPick) {
  AppSettings empty;
  EXPECT_EQ(ConnectViewModel(empty).BookmarkPlaceholder(), QStringLiteral("No bookmarks yet"));
  EXPECT_TRUE(ConnectViewModel(empty).BookmarkTexts().isEmpty());

  AppSettings some;
  // The second bookmark has no label, so its host and port stand in for one in the list.
  some.Bookmarks = {Saved("Home", "home.example.org", 1, "a", ""), Saved("", "10.0.0.2", 4000, "b", "")};
  const ConnectViewModel model(some);
  EXPECT_EQ(model.BookmarkPlaceholder(), QStringLiteral("Pick a bookmark"));
  EXPECT_EQ(model.BookmarkTexts(), (QStringList{QStringLiteral("Home"), QStringLiteral("10.0.0.2:4000")}));
}

// Picking copies the address, port, nickname and server password. The channel password and the
// check box are given values first, to show that a pick does not reset them.
TEST_F(ConnectViewModelTest, PickingFillsFourFieldsAndLeavesTheRestAlone) {
  AppSettings settings;
  settings.Bookmarks = {Saved("One", "one.example.org", 1111, "nick-one", "pw-one"),
                        Saved("Two", "two.example.org", 2222, "nick-two", "pw-two")};
  ConnectViewModel model(settings);
  model.SetChannelPassword(QStringLiteral("typed channel pw"));
  model.SetAddToBookmarksChecked(true);
  // Attached after the setters above, so it counts only what picking causes.
  QSignalSpy address_spy(&model, &ConnectViewModel::AddressChanged);

  model.PickBookmark(1);
  EXPECT_EQ(model.SelectedBookmark(), 1);
  EXPECT_EQ(model.Address(), QStringLiteral("two.example.org"));
  EXPECT_EQ(model.Port(), 2222);
  EXPECT_EQ(model.Nickname(), QStringLiteral("nick-two"));
  EXPECT_EQ(model.ServerPassword(), QStringLiteral("pw-two"));
  EXPECT_EQ(model.ChannelPassword(), QStringLiteral("typed channel pw"));
  EXPECT_TRUE(model.AddToBookmarksChecked());
  // One signal for the one pick. The picks that follow are not counted here.
  EXPECT_EQ(address_spy.count(), 1);

  // Clearing the pick, or an index off the list, changes no field.
  for (const int index : {-1, 2, 99}) {
    model.PickBookmark(index);
    EXPECT_EQ(model.SelectedBookmark(), -1) << index;
    EXPECT_EQ(model.Address(), QStringLiteral("two.example.org")) << index;
    EXPECT_EQ(model.Port(), 2222) << index;
  }

  ASSERT_TRUE(model.Connect());
  // Built by hand from the fields, not from Saved, which would bring in a label, the saved channel
  // password and channel 77.
  Bookmark expected;
  expected.Host = QStringLiteral("two.example.org");
  expected.Port = 2222;
  expected.Nickname = QStringLiteral("nick-two");
  expected.ServerPassword = QStringLiteral("pw-two");
  expected.ChannelPassword = QStringLiteral("typed channel pw");
  // Label and default channel stay at their defaults, so an added bookmark has no label.
  EXPECT_EQ(model.Result(), std::optional<Bookmark>(expected));
  EXPECT_TRUE(model.Result()->Label.isEmpty());
  EXPECT_EQ(model.Result()->DefaultChannel, 0u);
  // True because the box was checked and Connect succeeded. Both are needed.
  EXPECT_TRUE(model.AddToBookmarks());
}

// Blanks around an address or a nickname are typing slips, but in a password they may be part of
// it, so passwords pass through unchanged.
TEST_F(ConnectViewModelTest, ConnectTrimsAddressAndNicknameButNotPasswords) {
  AppSettings settings;
  ConnectViewModel model(settings);
  model.SetAddress(QStringLiteral("  voice.example.org \t"));
  model.SetPort(9987);
  model.SetNickname(QStringLiteral("  Ann  "));
  model.SetServerPassword(QStringLiteral(" s p "));
  model.SetChannelPassword(QStringLiteral("\tc "));
  ASSERT_TRUE(model.Connect());
  EXPECT_EQ(model.Result()->Host, QStringLiteral("voice.example.org"));
  EXPECT_EQ(model.Result()->Port, 9987);
  EXPECT_EQ(model.Result()->Nickname, QStringLiteral("Ann"));
  EXPECT_EQ(model.Result()->ServerPassword, QStringLiteral(" s p "));
  EXPECT_EQ(model.Result()->ChannelPassword, QStringLiteral("\tc "));
  // Connect succeeded, but the box was never checked.
  EXPECT_FALSE(model.AddToBookmarks());

  // A nickname of blanks gives an empty nickname, not the user name.
  model.SetNickname(QStringLiteral("   "));
  ASSERT_TRUE(model.Connect());
  EXPECT_EQ(model.Result()->Nickname, QString());
}

// The box is checked first, so AddToBookmarks can be false only because there is no result to add.
TEST_F(ConnectViewModelTest, ABlankAddressBuildsNothing) {
  AppSettings settings;
  ConnectViewModel model(settings);
  model.SetAddToBookmarksChecked(true);
  // A null text, blanks, and a tab with a line break: all of them are empty once trimmed.
  for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")}) {
    model.SetAddress(blank);
    EXPECT_FALSE(model.Connect());
    EXPECT_FALSE(model.Result().has_value());
    EXPECT_FALSE(model.AddToBookmarks());
  }
}

// A port written in the address wins over the box for that target only. The box still holds 4000
// afterwards, and the second address, which names no port, gets it.
TEST_F(ConnectViewModelTest, TheAddressPortBeatsThePortBoxAndTheBoxIsTheDefault) {
  AppSettings settings;
  ConnectViewModel model(settings);
  model.SetPort(4000);
  model.SetAddress(QStringLiteral("host.example.org:5000"));
  ASSERT_TRUE(model.Connect());
  EXPECT_EQ(model.Result()->Host, QStringLiteral("host.example.org"));
  EXPECT_EQ(model.Result()->Port, 5000);

  // The colons inside the brackets belong to the address, so none of them is taken as the start of
  // a port. The host is stored without the brackets.
  model.SetAddress(QStringLiteral("[2001:db8::7]"));
  ASSERT_TRUE(model.Connect());
  EXPECT_EQ(model.Result()->Host, QStringLiteral("2001:db8::7"));
  EXPECT_EQ(model.Result()->Port, 4000);
}

// Values out of range go to the nearest limit. Cutting them to 16 bits would instead turn 70000
// into 4464 and -3 into 65533, which look like ordinary ports.
TEST_F(ConnectViewModelTest, ThePortStaysWithinSixteenBits) {
  AppSettings settings;
  ConnectViewModel model(settings);
  model.SetPort(70000);
  EXPECT_EQ(model.Port(), 65535);
  model.SetPort(-3);
  EXPECT_EQ(model.Port(), 0);
}

}  // namespace
}  // namespace Quorvelle::App::ViewModels
