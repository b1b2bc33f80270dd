// Every window of the real client as a screen reader reads it, opened from
// the keyboard on a desktop with a window manager, while a reader listens to
// the bus: no control it can focus goes unnamed, no name keeps the "&" of an
// access key, sliders and the port box read their real range, dialogs read
// their text and start on their button, a greyed button reads as disabled,
// and chat that arrives is told, in the shown tab and in the others.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/desktop_client/accessibility_session.h"
#include "tests/desktop_client/accessible_tree.h"
#include "tests/desktop_client/client_in_room.h"
#include "tests/desktop_client/client_under_x.h"
#include "tests/desktop_client/screen_reader.h"
#include "tools/testserver/room_channels.h"
#include "tools/testserver/test_server.h"

namespace {

using qv::desktop::AccessibilitySession;
using qv::desktop::ByRole;
using qv::desktop::ChildrenOf;
using qv::desktop::ClientInRoom;
using qv::desktop::Find;
using qv::desktop::Focused;
using qv::desktop::HasState;
using qv::desktop::kReadingWaitMs;
using qv::desktop::NameOf;
using qv::desktop::RoleOf;
using qv::desktop::ScreenReaderListener;
using qv::desktop::Xdotool;

// Objects a reader would stop on that it could not name, or whose name shows
// an access-key mark. Scroll bars are left out: this Qt marks them
// focusable, yet they never take the keyboard.
void CollectMisnamed(const QJsonObject& node, const QString& path, QStringList& misnamed) {
  const QString here = path + QLatin1Char('/') + RoleOf(node) + QLatin1Char(':') + NameOf(node);
  const bool focusable = HasState(node, QStringLiteral("focusable"));
  if (focusable && RoleOf(node) != QLatin1String("scroll bar") && NameOf(node).trimmed().isEmpty()) {
    misnamed << QStringLiteral("unnamed ") + here;
  }
  if (NameOf(node).contains(QLatin1Char('&')) && RoleOf(node) != QLatin1String("list item")) {
    misnamed << QStringLiteral("'&' in ") + here;
  }
  for (const QJsonValue child : ChildrenOf(node)) CollectMisnamed(child.toObject(), here, misnamed);
}

// A drop-down reads its caption, then its choice.
std::optional<QJsonObject> DropDown(const QJsonObject& root, const QString& caption) {
  for (const QJsonObject& box : ByRole(root, QStringLiteral("combo box"))) {
    if (NameOf(box).startsWith(caption + QStringLiteral(", "))) return box;
  }
  return std::nullopt;
}

std::optional<QJsonObject> Frame(const QJsonObject& application, const QString& title) {
  return Find(application, QStringLiteral("frame"), title);
}

class DesktopClientScreenReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(session_.Start(AccessibilitySession::WindowManager::kStarted).toStdString(), "");
    ASSERT_EQ(listener_.Start(session_).toStdString(), "");
    ASSERT_EQ(room_.StartServer(), "");
    ASSERT_EQ(room_.Connect(session_.ClientVariables(), QStringLiteral("alice"), kReadingWaitMs), "");
    ASSERT_EQ(room_.ActivateMainWindow(kReadingWaitMs), "");
  }

  QJsonObject ReadUntil(const std::function<bool(const QJsonObject&)>& holds) {
    return qv::desktop::ReadApplicationUntil(session_, room_.client().pid(), holds, kReadingWaitMs);
  }

  // Keys to the active window, as a user presses them.
  static void Keys(std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QString::fromLatin1(key)}))
          << key;
    }
  }

  // Opens a menu by its access key and reads the application once the menu
  // shows the entry. A window just activated may not take the first key
  // yet: the key is pressed again (a few times at most) until it does.
  QJsonObject ShowMenu(const char* menu_key, const QString& entry) {
    const auto entry_showing = [&](const QJsonObject& a) {
      for (const QJsonObject& item : ByRole(a, QStringLiteral("menu item"))) {
        if (NameOf(item) == entry && HasState(item, QStringLiteral("showing"))) return true;
      }
      return false;
    };
    QJsonObject last;
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
      Keys({menu_key});
      shown = QTest::qWaitFor(
          [&] {
            if (const auto read = qv::desktop::ReadApplication(session_, room_.client().pid())) last = *read;
            return entry_showing(last);
          },
          kReadingWaitMs / 3);
    }
    EXPECT_TRUE(shown) << "the menu never showed " << entry.toStdString();
    return last;
  }

  // Opens a window or dialog by its menu's access keys (the letter once the
  // menu shows the entry) and reads it once it holds the keyboard focus.
  QJsonObject OpenByMenu(const char* menu_key, const QString& entry, const char* letter, const QString& title) {
    ShowMenu(menu_key, entry);
    Keys({letter});
    const QJsonObject read = ReadUntil([&](const QJsonObject& a) {
      const auto frame = Frame(a, title);
      return frame && HasState(*frame, QStringLiteral("active")) && Focused(*frame);
    });
    const auto frame = Frame(read, title);
    EXPECT_TRUE(frame) << "no window " << title.toStdString();
    return frame ? *frame : QJsonObject();
  }

  // Closes the window by a key, and gives the main window the keyboard
  // again (where the focus returns is not what this test reads).
  void CloseWith(const char* key, const QString& title) {
    Keys({key});
    EXPECT_FALSE(Frame(ReadUntil([&](const QJsonObject& a) { return !Frame(a, title); }), title))
        << title.toStdString() << " stayed open";
    EXPECT_TRUE(Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), room_.main_window()}));
  }

  static void ExpectWellNamed(const QJsonObject& frame) {
    QStringList misnamed;
    CollectMisnamed(frame, QString(), misnamed);
    EXPECT_TRUE(misnamed.isEmpty()) << misnamed.join(QLatin1Char('\n')).toStdString();
  }

  static void ExpectRange(const QJsonObject& frame, const QString& role, const QString& name, double minimum,
                          double maximum) {
    const auto control = Find(frame, role, name);
    ASSERT_TRUE(control) << name.toStdString();
    const QJsonObject value = control->value(QStringLiteral("value")).toObject();
    EXPECT_EQ(value.value(QStringLiteral("minimum")).toDouble(-1), minimum) << name.toStdString();
    EXPECT_EQ(value.value(QStringLiteral("maximum")).toDouble(-1), maximum) << name.toStdString();
  }

  // An event of the client's that `matches`, waited for.
  bool Heard(const std::function<bool(const QJsonObject&)>& matches) {
    return listener_.WaitForEvent(room_.client().pid(), matches, kReadingWaitMs);
  }

  AccessibilitySession session_;
  ScreenReaderListener listener_;
  ClientInRoom room_;
};

TEST_F(DesktopClientScreenReaderTest, EveryWindowReadsNamedWithRealRangesAndDialogsReadTheirText) {
  // The main window, its menu bar entries read as entries.
  const QJsonObject main = ReadUntil([](const QJsonObject& a) {
    const auto frame = Frame(a, QStringLiteral("Quorvelle"));
    return frame && Find(*frame, QStringLiteral("push button"), QStringLiteral("Disconnect"));
  });
  const auto main_frame = Frame(main, QStringLiteral("Quorvelle"));
  ASSERT_TRUE(main_frame);
  ExpectWellNamed(*main_frame);
  for (const char* entry : {"Connections", "Bookmarks", "Self", "Tools", "Help"}) {
    EXPECT_TRUE(Find(*main_frame, QStringLiteral("menu item"), QString::fromLatin1(entry))) << entry;
  }

  const QJsonObject connect =
      OpenByMenu("alt+c", QStringLiteral("Connect..."), "c", QStringLiteral("Connect to server"));
  ExpectWellNamed(connect);
  EXPECT_TRUE(DropDown(connect, QStringLiteral("Bookmark")));
  ExpectRange(connect, QStringLiteral("spin button"), QStringLiteral("Port"), 0, 65535);
  for (const char* box : {"Server password", "Default channel password"}) {
    EXPECT_TRUE(Find(connect, QStringLiteral("password text"), QString::fromLatin1(box))) << box;
  }
  CloseWith("Escape", QStringLiteral("Connect to server"));

  const QJsonObject options = OpenByMenu("alt+t", QStringLiteral("Options..."), "o", QStringLiteral("Options"));
  ExpectWellNamed(options);
  ExpectRange(options, QStringLiteral("slider"), QStringLiteral("Input volume"), 0, 2);
  ExpectRange(options, QStringLiteral("slider"), QStringLiteral("Voice activation threshold"), -60, -5);
  ExpectRange(options, QStringLiteral("slider"), QStringLiteral("Output volume"), 0, 2);
  ExpectRange(options, QStringLiteral("slider"), QStringLiteral("Notification volume"), 0, 1);
  for (const char* box : {"Input device", "Transmission", "Output device", "Theme"}) {
    EXPECT_TRUE(DropDown(options, QString::fromLatin1(box))) << box;
  }
  CloseWith("Escape", QStringLiteral("Options"));

  // A message reads its text as it opens, the keyboard on its button.
  const QJsonObject about =
      OpenByMenu("alt+h", QStringLiteral("About Quorvelle"), "a", QStringLiteral("About Quorvelle"));
  ExpectWellNamed(about);
  const auto alert = Find(about, QStringLiteral("alert"), QStringLiteral("About Quorvelle"));
  ASSERT_TRUE(alert);
  EXPECT_TRUE(alert->value(QStringLiteral("description")).toString().startsWith(QStringLiteral("Quorvelle ")));
  const auto close = Find(about, QStringLiteral("push button"), QStringLiteral("Close"));
  ASSERT_TRUE(close);
  EXPECT_TRUE(HasState(*close, QStringLiteral("focused")));
  CloseWith("Escape", QStringLiteral("About Quorvelle"));

  // Disconnecting greys "Disconnect", and the reader hears so.
  const QJsonObject menu = ShowMenu("alt+c", QStringLiteral("Disconnect"));
  ASSERT_TRUE(Find(menu, QStringLiteral("menu item"), QStringLiteral("Disconnect")));
  Keys({"d"});
  EXPECT_TRUE(Heard([](const QJsonObject& e) {
    return e.value(QStringLiteral("type")).toString() == QLatin1String("object:state-changed:enabled") &&
           e.value(QStringLiteral("detail1")).toInt() == 0 &&
           e.value(QStringLiteral("name")).toString() == QLatin1String("Disconnect");
  }));
  const QJsonObject greyed = ReadUntil([](const QJsonObject& a) {
    const auto button = Find(a, QStringLiteral("push button"), QStringLiteral("Disconnect"));
    return button && !HasState(*button, QStringLiteral("enabled"));
  });
  const auto disconnect = Find(greyed, QStringLiteral("push button"), QStringLiteral("Disconnect"));
  ASSERT_TRUE(disconnect);
  EXPECT_FALSE(HasState(*disconnect, QStringLiteral("enabled")));
  EXPECT_FALSE(HasState(*disconnect, QStringLiteral("sensitive")));
}

TEST_F(DesktopClientScreenReaderTest, ChatThatArrivesIsToldInTheShownTabAndCountedInTheOthers) {
  // A line in the shown tab (the channel's) is announced with its sender and
  // text.
  room_.server().send_command(room_.client_id(), "chat scope=2 cid=" + std::to_string(qv::testserver::kLobbyChannelId) +
                                                     " from=Echo fromuid=echo msg=Hello\\severyone");
  EXPECT_TRUE(Heard([](const QJsonObject& e) {
    return e.value(QStringLiteral("role")).toString() == QLatin1String("notification") &&
           e.value(QStringLiteral("name")).toString() == QLatin1String("<Echo> Hello everyone");
  })) << "no announcement of the new line";

  // Lines in a tab that is not shown: its title stays, its description counts.
  for (const char* text : {"psst", "still\\sthere?"}) {
    room_.server().send_command(room_.client_id(), std::string("chat scope=1 from=Echo fromuid=echo msg=") + text);
  }
  const auto tab_of_echo = [](const QJsonObject& a) {
    for (const QJsonObject& tab : ByRole(a, QStringLiteral("page tab"))) {
      if (NameOf(tab).startsWith(QStringLiteral("Echo"))) return std::optional<QJsonObject>(tab);
    }
    return std::optional<QJsonObject>();
  };
  const QJsonObject read = ReadUntil([&](const QJsonObject& a) {
    const auto tab = tab_of_echo(a);
    return tab && tab->value(QStringLiteral("description")).toString() == QLatin1String("2 unread lines");
  });
  const auto tab = tab_of_echo(read);
  ASSERT_TRUE(tab) << "no private tab";
  EXPECT_EQ(tab->value(QStringLiteral("description")).toString(), QStringLiteral("2 unread lines"));
  EXPECT_EQ(NameOf(*tab), QStringLiteral("Echo *"));
  EXPECT_TRUE(Heard([](const QJsonObject& e) {
    return e.value(QStringLiteral("type")).toString() ==
               QLatin1String("object:property-change:accessible-description") &&
           e.value(QStringLiteral("role")).toString() == QLatin1String("page tab");
  })) << "the count changed without telling the reader";

  // Typing in the chat box tells what was typed.
  const std::optional<QString> window = qv::desktop::VisibleMainWindow();
  ASSERT_TRUE(window);
  qv::desktop::ChatProbe chat(room_.server(), room_.client_id(), *window);
  ASSERT_TRUE(chat.FocusChatBox());
  ASSERT_TRUE(Xdotool({QStringLiteral("type"), QStringLiteral("hey")}));
  EXPECT_TRUE(Heard([](const QJsonObject& e) {
    return e.value(QStringLiteral("type")).toString() == QLatin1String("object:text-changed:insert") &&
           e.value(QStringLiteral("text")).toString() == QLatin1String("y") &&
           e.value(QStringLiteral("role")).toString() == QLatin1String("text");
  })) << "typing told nothing";
}

// What a reader hears as the user works by keys, and of what comes where the
// user is not: a drop-down's new choice, the tab the keys switched to, a
// private message and a failed join in tabs not shown, and a flood of lines
// in the shown tab, each line once or counted.
TEST_F(DesktopClientScreenReaderTest, KeysAndWhatComesElsewhereAreHeard) {
  const auto notified = [](const QString& name) {
    return [name](const QJsonObject& e) {
      return e.value(QStringLiteral("role")).toString() == QLatin1String("notification") &&
             e.value(QStringLiteral("name")).toString() == name;
    };
  };

  // Elsewhere: a private message while the channel's tab is shown, and a
  // join refused twice, in the server's tab.
  room_.server().send_command(room_.client_id(), "chat scope=1 from=Echo fromuid=echo msg=psst");
  EXPECT_TRUE(Heard(notified(QStringLiteral("Echo: <Echo> psst")))) << "the private message was not told";
  for (int i = 0; i < 2; ++i) room_.server().send_command(room_.client_id(), "error id=3 msg=Wrong\\spassword\\sfor\\s'Locked'.");
  // Both may come in one announcement, a line each.
  const auto refusals = [&] {
    qsizetype told = 0;
    for (const QJsonObject& e : listener_.Events(room_.client().pid())) {
      if (e.value(QStringLiteral("type")).toString().startsWith(QStringLiteral("object:state-changed:showing")) &&
          e.value(QStringLiteral("role")).toString() == QLatin1String("notification")) {
        told += e.value(QStringLiteral("name")).toString().count(QStringLiteral("Server: Wrong password for 'Locked'."));
      }
    }
    return told;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return refusals() >= 2; }, kReadingWaitMs)) << "each refusal is told";

  // The tabs, from the chat box, both ways: the room's, the lobby's (shown),
  // Echo's.
  const std::optional<QString> window = qv::desktop::VisibleMainWindow();
  ASSERT_TRUE(window);
  qv::desktop::ChatProbe chat(room_.server(), room_.client_id(), *window);
  ASSERT_TRUE(chat.FocusChatBox());
  // Each key is heard by what it says after it.
  const auto keyHeard = [&](const char* key, const QString& start) {
    const size_t before = listener_.Events(room_.client().pid()).size();
    Keys({key});
    return QTest::qWaitFor(
        [&] {
          const auto events = listener_.Events(room_.client().pid());
          return std::any_of(events.begin() + static_cast<std::ptrdiff_t>(before), events.end(),
                             [&](const QJsonObject& e) {
                               return e.value(QStringLiteral("role")).toString() == QLatin1String("notification") &&
                                      e.value(QStringLiteral("name")).toString().startsWith(start);
                             });
        },
        kReadingWaitMs);
  };
  EXPECT_TRUE(keyHeard("ctrl+Tab", QStringLiteral("Echo, tab, 3 of 3")));
  EXPECT_TRUE(keyHeard("ctrl+shift+Tab", QStringLiteral("Lobby, tab, 2 of 3")));
  EXPECT_TRUE(keyHeard("ctrl+Prior", QStringLiteral("Quorvelle test room, tab, 1 of 3")));
  EXPECT_TRUE(keyHeard("ctrl+Next", QStringLiteral("Lobby, tab, 2 of 3")));

  // A flood in the shown tab, a few lines every 30 ms as a busy channel
  // sends them.
  constexpr int kLines = 100;
  int sent = 0;
  QTimer sender;
  QObject::connect(&sender, &QTimer::timeout, [&] {
    for (int i = 0; i < 3 && sent < kLines; ++i, ++sent) {
      room_.server().send_command(room_.client_id(), "chat scope=2 cid=" + std::to_string(qv::testserver::kLobbyChannelId) +
                                        " from=Echo fromuid=echo msg=flood" + std::to_string(sent));
    }
    if (sent == kLines) sender.stop();
  });
  sender.start(30);
  std::map<QString, int> read;
  int counted = 0;
  const auto tally = [&] {
    read.clear();
    counted = 0;
    for (const QJsonObject& e : listener_.Events(room_.client().pid())) {
      if (e.value(QStringLiteral("role")).toString() != QLatin1String("notification") ||
          !e.value(QStringLiteral("type")).toString().startsWith(QStringLiteral("object:state-changed:showing"))) {
        continue;
      }
      const QString name = e.value(QStringLiteral("name")).toString();
      if (name.endsWith(QStringLiteral(" new lines in Lobby"))) {
        counted += name.section(u' ', 0, 0).toInt();
        continue;
      }
      for (const QString& line : name.split(u'\n')) {
        if (line.startsWith(QStringLiteral("<Echo> flood"))) ++read[line];
        // A flood in a tab not shown is told with its place.
        if (line.startsWith(QStringLiteral("Lobby: <Echo> flood"))) ++read[line.mid(7)];
      }
    }
    return static_cast<int>(read.size()) + counted;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return sent == kLines && tally() >= kLines; }, kReadingWaitMs))
      << "lines neither read nor counted: " << kLines - tally();
  for (const auto& [line, times] : read) EXPECT_EQ(times, 1) << line.toStdString() << " read " << times << " times";
  EXPECT_EQ(tally(), kLines);

  // Options: Tab to the transmission's drop-down, Down picks the next mode
  // and the reader hears it; the open list, closed by Escape, puts the
  // reader back on the drop-down.
  OpenByMenu("alt+t", QStringLiteral("Options..."), "o", QStringLiteral("Options"));
  const auto onTransmission = [](const QJsonObject& a) {
    for (const QJsonObject& box : ByRole(a, QStringLiteral("combo box"))) {
      if (NameOf(box).startsWith(QStringLiteral("Transmission, ")) && HasState(box, QStringLiteral("focused"))) {
        return true;
      }
    }
    return false;
  };
  bool reached = false;
  for (int i = 0; i < 12 && !reached; ++i) {
    Keys({"Tab"});
    reached = QTest::qWaitFor(
        [&] {
          const auto reading = qv::desktop::ReadApplication(session_, room_.client().pid());
          return reading && onTransmission(*reading);
        },
        2000);
  }
  ASSERT_TRUE(reached) << "Tab never reached the transmission's drop-down";
  Keys({"Down"});
  EXPECT_TRUE(Heard([](const QJsonObject& e) {
    return e.value(QStringLiteral("type")).toString() == QLatin1String("object:property-change:accessible-name") &&
           e.value(QStringLiteral("role")).toString() == QLatin1String("combo box") &&
           e.value(QStringLiteral("name")).toString() == QLatin1String("Transmission, Push to talk");
  })) << "the new choice was not told";
  Keys({"space"});
  EXPECT_TRUE(Heard([](const QJsonObject& e) {
    return e.value(QStringLiteral("type")).toString() == QLatin1String("focus:") &&
           e.value(QStringLiteral("role")).toString() == QLatin1String("list item") &&
           e.value(QStringLiteral("name")).toString() == QLatin1String("Push to talk");
  })) << "the open list did not put the reader on the chosen entry";
  const size_t before = listener_.Events(room_.client().pid()).size();
  Keys({"Escape"});
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const auto events = listener_.Events(room_.client().pid());
        return std::any_of(events.begin() + static_cast<std::ptrdiff_t>(before), events.end(),
                           [](const QJsonObject& e) {
                             return e.value(QStringLiteral("type")).toString() == QLatin1String("focus:") &&
                                    e.value(QStringLiteral("role")).toString() == QLatin1String("combo box");
                           });
      },
      kReadingWaitMs))
      << "the reader was left on the closed list";
  CloseWith("Escape", QStringLiteral("Options"));
}

}  // namespace
