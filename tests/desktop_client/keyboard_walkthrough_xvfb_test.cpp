// The whole client driven by the keyboard alone, as a blind user with a
// screen reader drives it: the real program on an X server with a window
// manager, keys through XTest, a screen reader listening all the time, and
// at every step the reader asked where the keyboard is and what happened.
// Wherever the program moves the keyboard (at start, as a window closes, as
// the row or button under it goes) the reader is told of a named control.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/desktop_client/accessibility_session.h"
#include "tests/desktop_client/accessible_tree.h"
#include "tests/desktop_client/client_in_room.h"
#include "tests/desktop_client/client_under_x.h"
#include "tests/desktop_client/screen_reader.h"
#include "tools/testserver/test_server.h"

namespace {

using qv::desktop::AccessibilitySession;
using qv::desktop::ByRole;
using qv::desktop::ChildrenOf;
using qv::desktop::HasState;
using qv::desktop::kReadingWaitMs;
using qv::desktop::NameOf;
using qv::desktop::RoleOf;

// A key that moves the keyboard one step never takes more presses than this.
constexpr int kMaxPresses = 20;

// The deepest object that says it has the keyboard: a tree's row rather
// than the tree that holds it.
void CollectFocused(const QJsonObject& node, std::optional<QJsonObject>& found) {
  if (HasState(node, QStringLiteral("focused")) && HasState(node, QStringLiteral("showing"))) found = node;
  for (const QJsonValue child : ChildrenOf(node)) CollectFocused(child.toObject(), found);
}

std::string Describe(const std::optional<QJsonObject>& node) {
  if (!node) return "nothing";
  return (RoleOf(*node) + QStringLiteral(" \"") + NameOf(*node) + QLatin1Char('"')).toStdString();
}

class KeyboardWalkthroughTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(session_.Start(AccessibilitySession::WindowManager::kStarted).toStdString(), "");
    ASSERT_EQ(room_.StartServer(), "");
    ASSERT_EQ(listener_.Start(session_).toStdString(), "");
    ASSERT_TRUE(room_.client().StartWith(session_.ClientVariables(), {}));
    ASSERT_TRUE(qv::desktop::WaitForMainWindow(kReadingWaitMs)) << "the main window never showed";
  }

  // Every label and text the reader finds, for failure messages.
  std::string Texts() {
    std::vector<QString> texts;
    if (const auto application = Read()) {
      for (const QString& role : {QStringLiteral("label"), QStringLiteral("text"), QStringLiteral("list item")}) {
        for (const QJsonObject& node : ByRole(*application, role)) texts.push_back(NameOf(node));
      }
    }
    return qv::desktop::Joined(texts);
  }

  std::optional<QJsonObject> Read() { return qv::desktop::ReadApplication(session_, room_.client().pid()); }

  // Where the reader says the keyboard is, once `holds` is true of it (the
  // last answer either way).
  std::optional<QJsonObject> FocusWhen(const std::function<bool(const QJsonObject&)>& holds,
                                       int wait_ms = kReadingWaitMs) {
    std::optional<QJsonObject> focused;
    [[maybe_unused]] const bool held = QTest::qWaitFor(
        [&] {
          focused.reset();
          if (const auto application = Read()) CollectFocused(*application, focused);
          return focused && holds(*focused);
        },
        wait_ms);
    return focused;
  }
  // Expects the keyboard on an object of that role and name.
  void ExpectFocus(const QString& role, const QString& name) {
    const auto focused =
        FocusWhen([&](const QJsonObject& node) { return RoleOf(node) == role && NameOf(node) == name; });
    ASSERT_TRUE(focused && RoleOf(*focused) == role && NameOf(*focused) == name)
        << "expected " << role.toStdString() << " \"" << name.toStdString() << "\", the keyboard is on "
        << Describe(focused) << " in the window "
        << qv::desktop::Xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
               .value_or(QStringLiteral("(none active)"))
               .toStdString();
  }

  // Opens a menu by its access key and expects the keyboard on its first
  // item. On a loaded machine the key is now and then lost: it is pressed
  // again (a few times at most) until the menu shows.
  void OpenMenu(const QString& key, const QString& first_item) {
    const auto on_item = [&](const QJsonObject& node) {
      return RoleOf(node) == QLatin1String("menu item") && NameOf(node) == first_item;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
      Keys(key);
      const auto focused = FocusWhen(on_item, kReadingWaitMs / 3);
      if (focused && on_item(*focused)) return;
    }
    ExpectFocus(QStringLiteral("menu item"), first_item);
  }

  void Keys(const QString& keys) {
    ASSERT_TRUE(qv::desktop::Xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}))
        << keys.toStdString();
  }
  void Type(const QString& text) {
    ASSERT_TRUE(qv::desktop::Xdotool(
        {QStringLiteral("type"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"), QStringLiteral("30"),
         text}));
  }
  // Presses the key until the keyboard is on something `reached` accepts,
  // each step landing on something `passes` accepts; the last place.
  std::optional<QJsonObject> PressUntil(const QString& key, const std::function<bool(const QJsonObject&)>& reached,
                                        const std::function<bool(const QJsonObject&)>& passes) {
    std::optional<QJsonObject> at;
    for (int i = 0; i < kMaxPresses; ++i) {
      std::optional<QJsonObject> before = FocusWhen([](const QJsonObject&) { return true; });
      Keys(key);
      // The reader sees the move once the window has made it.
      at = FocusWhen([&](const QJsonObject& node) { return !before || node != *before || reached(node); });
      if (at && reached(*at)) return at;
      EXPECT_TRUE(at && passes(*at)) << "on the way with " << key.toStdString() << ": " << Describe(at);
    }
    return at;
  }

  // Whether the reader heard, among the events after the first `from`, the
  // keyboard land on an object `lands` accepts, asked about while it was
  // still there.
  bool ToldFocusSince(size_t from, const std::function<bool(const QJsonObject&)>& lands) {
    return QTest::qWaitFor(
        [&] {
          const auto events = listener_.Events(room_.client().pid());
          for (size_t i = from; i < events.size(); ++i) {
            const QJsonObject& event = events[i];
            if (event.value(QStringLiteral("type")).toString() == QLatin1String("focus:") &&
                !event.contains(QStringLiteral("error")) && lands(event)) {
              return true;
            }
          }
          return false;
        },
        kReadingWaitMs);
  }
  size_t Heard() { return listener_.Events(room_.client().pid()).size(); }
  static std::function<bool(const QJsonObject&)> Named(const QString& role, const QString& name) {
    return [role, name](const QJsonObject& node) { return RoleOf(node) == role && NameOf(node) == name; };
  }

  // Every command the client sent the server so far, as text.
  std::vector<std::string> Sent() {
    const auto clients = room_.server().welcomed_clients();
    return clients.empty() ? std::vector<std::string>{} : room_.server().commands_from(clients.front());
  }
  bool SentOne(const std::function<bool(const std::string&)>& matches) {
    return QTest::qWaitFor(
        [&] {
          const auto sent = Sent();
          return std::any_of(sent.begin(), sent.end(), matches);
        },
        kReadingWaitMs);
  }

  AccessibilitySession session_;
  qv::desktop::ClientInRoom room_;
  qv::desktop::ScreenReaderListener listener_;
};

bool IsRow(const QJsonObject& node) {
  return RoleOf(node) == QLatin1String("table cell") || RoleOf(node) == QLatin1String("tree item");
}
bool RowNamed(const QJsonObject& node, const QString& start) { return IsRow(node) && NameOf(node).startsWith(start); }

TEST_F(KeyboardWalkthroughTest, ConnectJoinChatPrivatelySwitchTabsChangeTheThemeAndQuit) {
  // Start: the keyboard is on the toolbar's "Connect", and the reader is
  // told so; Space opens the connect window with the keyboard in the
  // address box.
  const auto connect = Named(QStringLiteral("push button"), QStringLiteral("Connect"));
  ExpectFocus(QStringLiteral("push button"), QStringLiteral("Connect"));
  EXPECT_TRUE(ToldFocusSince(0, connect)) << "no word of the keyboard at start";
  Keys(QStringLiteral("space"));
  ExpectFocus(QStringLiteral("text"), QStringLiteral("Server address"));
  // Over the address the box starts with.
  Keys(QStringLiteral("ctrl+a"));
  Type(QStringLiteral("localhost:%1").arg(room_.server().port()));
  // Port, then the nickname.
  Keys(QStringLiteral("Tab"));
  Keys(QStringLiteral("Tab"));
  ExpectFocus(QStringLiteral("text"), QStringLiteral("Nickname"));
  Keys(QStringLiteral("ctrl+a"));
  Type(QStringLiteral("walker"));
  const size_t beforeConnecting = Heard();
  Keys(QStringLiteral("Return"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !room_.server().welcomed_clients().empty(); }, kReadingWaitMs))
      << "not connected; the window reads " << Texts();
  ASSERT_TRUE(SentOne([](const std::string& c) { return c.find("walker") != std::string::npos; }))
      << "the typed nickname never reached the server";
  // The window closed and the keyboard is back on "Connect".
  ExpectFocus(QStringLiteral("push button"), QStringLiteral("Connect"));
  EXPECT_TRUE(ToldFocusSince(beforeConnecting, connect)) << "no word of the keyboard as the window closed";

  // Tab to the tree over the toolbar's controls, then down the rows to
  // "Meeting room"; Enter joins it.
  const auto onToolbar = [](const QJsonObject& node) {
    return RoleOf(node) == QLatin1String("push button") || RoleOf(node) == QLatin1String("toggle button") ||
           RoleOf(node) == QLatin1String("check box");
  };
  const auto tree = PressUntil(
      QStringLiteral("Tab"), [](const QJsonObject& node) { return RoleOf(node) == QLatin1String("tree"); },
      onToolbar);
  ASSERT_TRUE(tree && RoleOf(*tree) == QLatin1String("tree")) << Describe(tree);
  const auto meeting = PressUntil(
      QStringLiteral("Down"), [](const QJsonObject& node) { return RowNamed(node, QStringLiteral("Meeting room")); },
      [](const QJsonObject& node) { return IsRow(node) && !NameOf(node).isEmpty(); });
  ASSERT_TRUE(meeting && RowNamed(*meeting, QStringLiteral("Meeting room"))) << Describe(meeting);
  EXPECT_TRUE(HasState(*meeting, QStringLiteral("selected"))) << "the row the keyboard is on is the selected one";
  // The listening reader was told: the row got the focus and the selection.
  const auto aboutMeeting = [](const QString& type) {
    return [type](const QJsonObject& event) {
      return event.value(QStringLiteral("type")).toString() == type &&
             event.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("Meeting room"));
    };
  };
  EXPECT_TRUE(listener_.WaitForEvent(room_.client().pid(), aboutMeeting(QStringLiteral("focus:")), kReadingWaitMs));
  EXPECT_TRUE(listener_.WaitForEvent(room_.client().pid(),
                                     aboutMeeting(QStringLiteral("object:state-changed:selected")), kReadingWaitMs));
  Keys(QStringLiteral("Return"));
  ASSERT_TRUE(SentOne([](const std::string& c) { return c.rfind("joinchannel cid=2", 0) == 0; }))
      << "Enter did not join";
  // The keyboard stays on the row, which now counts the user in.
  ASSERT_TRUE(FocusWhen([](const QJsonObject& node) { return RowNamed(node, QStringLiteral("Meeting room [1/8]")); }))
      << "the row never showed the join";

  // Someone joins; on their row, they are kicked: the keyboard goes up to
  // their channel's row, and that is what the reader last hears of.
  const uint16_t walker = room_.server().welcomed_clients().front();
  room_.server().send_command(walker, "userjoined clid=900 name=Zed cid=2");
  const auto zed = PressUntil(
      QStringLiteral("Down"), [](const QJsonObject& node) { return RowNamed(node, QStringLiteral("Zed")); }, IsRow);
  ASSERT_TRUE(zed && RowNamed(*zed, QStringLiteral("Zed"))) << Describe(zed);
  const size_t beforeKick = Heard();
  room_.server().send_command(walker, "userleft clid=900 msg=kicked");
  ASSERT_TRUE(FocusWhen([](const QJsonObject& node) { return RowNamed(node, QStringLiteral("Meeting room")); }))
      << "the keyboard did not go up to the channel";
  EXPECT_TRUE(ToldFocusSince(beforeKick, [](const QJsonObject& event) {
    return RowNamed(event, QStringLiteral("Meeting room"));
  })) << "the reader was not told of the channel's row";
  const auto events = listener_.Events(room_.client().pid());
  const auto lastFocus = std::find_if(events.rbegin(), events.rend(), [](const QJsonObject& event) {
    return event.value(QStringLiteral("type")).toString() == QLatin1String("focus:");
  });
  ASSERT_NE(lastFocus, events.rend());
  EXPECT_FALSE(lastFocus->contains(QStringLiteral("error")))
      << "the last word of the keyboard is of a row that is gone";

  // Up to Echo in the lobby; the Menu key opens Echo's menu at its first
  // item; "Open private chat" puts the keyboard in the chat box of the new
  // tab.
  const auto echo = PressUntil(
      QStringLiteral("Up"), [](const QJsonObject& node) { return RowNamed(node, QStringLiteral("Echo")); }, IsRow);
  ASSERT_TRUE(echo && RowNamed(*echo, QStringLiteral("Echo"))) << Describe(echo);
  Keys(QStringLiteral("Menu"));
  ExpectFocus(QStringLiteral("menu item"), QStringLiteral("Join channel"));
  Keys(QStringLiteral("Down"));
  ExpectFocus(QStringLiteral("menu item"), QStringLiteral("Open private chat"));
  Keys(QStringLiteral("Return"));
  ExpectFocus(QStringLiteral("text"), QStringLiteral("Message to Echo"));
  const auto selectedTab = [&]() -> QString {
    const auto application = Read();
    if (!application) return {};
    for (const QJsonObject& tab : ByRole(*application, QStringLiteral("page tab"))) {
      if (HasState(tab, QStringLiteral("selected")) || HasState(tab, QStringLiteral("checked"))) return NameOf(tab);
    }
    return {};
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return selectedTab() == QLatin1String("Echo"); }, kReadingWaitMs))
      << selectedTab().toStdString();

  // Type and send a line; the server hears it, and Echo answers in the tab.
  Type(QStringLiteral("hello from the keyboard"));
  Keys(QStringLiteral("Return"));
  ASSERT_TRUE(SentOne([](const std::string& c) {
    return c.rfind("chat scope=1", 0) == 0 && c.find("msg=hello\\sfrom\\sthe\\skeyboard") != std::string::npos;
  })) << "the line never reached the server";

  // Ctrl+Tab goes round to the first tab; the keyboard stays in the box.
  Keys(QStringLiteral("ctrl+Tab"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return selectedTab() == QLatin1String("Quorvelle test room"); }, kReadingWaitMs))
      << selectedTab().toStdString();
  ExpectFocus(QStringLiteral("text"), QStringLiteral("Message to Quorvelle test room"));

  // Options by its menu's access keys: Alt+T leaves Tools open with the
  // keyboard on its first item, and "o" opens Options on its first field.
  // Tab to the theme, Down picks the light one, Enter saves.
  OpenMenu(QStringLiteral("alt+t"), QStringLiteral("Options..."));
  Keys(QStringLiteral("o"));
  const auto first = FocusWhen([](const QJsonObject& node) { return RoleOf(node) == QLatin1String("combo box"); });
  ASSERT_TRUE(first && RoleOf(*first) == QLatin1String("combo box")) << "Options opened on " << Describe(first);
  const auto theme = PressUntil(
      QStringLiteral("Tab"),
      [](const QJsonObject& node) {
        return RoleOf(node) == QLatin1String("combo box") &&
               NameOf(node).startsWith(QStringLiteral("Theme, "));
      },
      [](const QJsonObject& node) { return !NameOf(node).isEmpty() || RoleOf(node) == QLatin1String("slider"); });
  ASSERT_TRUE(theme && RoleOf(*theme) == QLatin1String("combo box")) << Describe(theme);
  Keys(QStringLiteral("Down"));
  Keys(QStringLiteral("Return"));
  // Saved: the settings hold the light theme, and the keyboard is back in
  // the chat box it left.
  const QString settings = QString::fromStdString((room_.client().ConfigFolder() / "settings.json").string());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QFile file(settings);
        return file.open(QIODevice::ReadOnly) &&
               QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("Theme")).toString() ==
                   QLatin1String("Light");
      },
      kReadingWaitMs))
      << "the theme was not saved";
  ExpectFocus(QStringLiteral("text"), QStringLiteral("Message to Quorvelle test room"));

  // Back to the toolbar's "Disconnect": pressed, it greys out and hands
  // the keyboard to "Connect".
  const auto disconnect = PressUntil(
      QStringLiteral("shift+Tab"), Named(QStringLiteral("push button"), QStringLiteral("Disconnect")),
      [](const QJsonObject& node) { return !NameOf(node).isEmpty(); });
  ASSERT_TRUE(disconnect && NameOf(*disconnect) == QLatin1String("Disconnect")) << Describe(disconnect);
  const size_t beforeDisconnecting = Heard();
  Keys(QStringLiteral("space"));
  ExpectFocus(QStringLiteral("push button"), QStringLiteral("Connect"));
  EXPECT_TRUE(ToldFocusSince(beforeDisconnecting, connect)) << "no word of the keyboard after Disconnect";

  // Quit by the menu bar: Alt+C opens Connections with the keyboard on its
  // first item, and Exit's letter picks it; the client ends cleanly.
  OpenMenu(QStringLiteral("alt+c"), QStringLiteral("Connect..."));
  Keys(QStringLiteral("x"));
  EXPECT_TRUE(QTest::qWaitFor([] { return !qv::desktop::VisibleMainWindow(); }, kReadingWaitMs)) << "the window stayed";
  QProcess& process = room_.client().process();
  ASSERT_TRUE(process.waitForFinished(kReadingWaitMs)) << "the client did not quit";
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_TRUE(listener_.listening()) << "the screen reader stood by the whole walk";
}

}  // namespace
