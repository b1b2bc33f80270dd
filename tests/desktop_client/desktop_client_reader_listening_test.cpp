// The desktop client with a screen reader listening the whole time, as a
// blind user runs it: the real program on an X server with a window manager,
// on a private session bus with the accessibility bus, and a reader that
// asks every event's source about itself. Opening and closing windows and
// drop-down lists, then quitting, must end the program cleanly: objects torn
// down while the reader still asks about them once crashed it.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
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
using qv::desktop::ClientInRoom;
using qv::desktop::ScreenReaderListener;
using qv::desktop::Xdotool;

constexpr int kStartMs = 30000;
constexpr int kEventMs = 10000;
// Far more Tab presses than the Options window has stops.
constexpr int kMaxTabs = 40;

bool Key(const QString& keys) {
  return Xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}).has_value();
}

bool IsFocusIn(const QJsonObject& event) {
  return event.value(QStringLiteral("type")).toString() == QLatin1String("object:state-changed:focused") &&
         event.value(QStringLiteral("detail1")).toInt() == 1;
}
// A drop-down's list shows (1) or hides (0) its items.
std::function<bool(const QJsonObject&)> ListItemShowing(int showing) {
  return [showing](const QJsonObject& event) {
    return event.value(QStringLiteral("type")).toString() == QLatin1String("object:state-changed:showing") &&
           event.value(QStringLiteral("detail1")).toInt() == showing &&
           qv::desktop::RoleOf(event) == QLatin1String("list item");
  };
}
// The innermost object holding the keyboard: a focus scope around a control
// reads as focused too.
std::optional<QJsonObject> InnermostFocused(const QJsonObject& node) {
  for (const QJsonValue child : qv::desktop::ChildrenOf(node)) {
    if (std::optional<QJsonObject> found = InnermostFocused(child.toObject())) return found;
  }
  if (qv::desktop::HasState(node, QStringLiteral("focused"))) return node;
  return std::nullopt;
}
bool WindowShown(const QString& title) {
  return Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QLatin1Char('^') + title + QLatin1Char('$')})
      .has_value();
}

enum class QuitWay { kConnectionsExit, kWindowManagerClose, kSigterm };
const char* NameOf(QuitWay way) {
  switch (way) {
    case QuitWay::kConnectionsExit:
      return "ConnectionsExit";
    case QuitWay::kWindowManagerClose:
      return "WindowManagerClose";
    case QuitWay::kSigterm:
      return "Sigterm";
  }
  return "";
}
void PrintTo(QuitWay way, std::ostream* out) { *out << NameOf(way); }

class ReaderListeningTest : public ::testing::TestWithParam<QuitWay> {
 protected:
  void SetUp() override {
    ASSERT_EQ(session_.Start(AccessibilitySession::WindowManager::kStarted).toStdString(), "");
    ASSERT_EQ(listener_.Start(session_).toStdString(), "");
    ASSERT_EQ(room_.StartServer(), "");
    ASSERT_EQ(room_.Connect(session_.ClientVariables(), QStringLiteral("smoke"), kStartMs), "");
    ASSERT_EQ(room_.ActivateMainWindow(kStartMs), "");
  }

  // The next event of the client, after those already taken, that matches;
  // none when none came in time.
  std::optional<QJsonObject> NextEvent(const std::function<bool(const QJsonObject&)>& matches, int timeout_ms) {
    std::optional<QJsonObject> found;
    // None found is the answer the caller checks.
    [[maybe_unused]] const bool came = QTest::qWaitFor(
        [&] {
          const std::vector<QJsonObject> events = listener_.Events(room_.client().pid());
          for (; taken_ < events.size(); ++taken_) {
            if (matches(events[taken_])) {
              found = events[taken_++];
              return true;
            }
          }
          return false;
        },
        timeout_ms);
    return found;
  }

  // Clicks the middle of the showing object of that name, where the reader
  // says it is; false when none shows.
  bool ClickNamed(const QString& name) {
    std::optional<QPoint> centre;
    const bool shown = QTest::qWaitFor(
        [&] {
          const std::optional<QJsonObject> application = qv::desktop::ReadApplication(session_, room_.client().pid());
          if (!application) return false;
          if (const std::optional<QJsonObject> target = qv::desktop::FindShowing(*application, name)) {
            centre = qv::desktop::CentreOf(*target);
          }
          return centre.has_value();
        },
        kEventMs);
    return shown && qv::desktop::ClickAtScreen(*centre);
  }

  // A menu item picked with the pointer, as a sighted user or a reader's
  // mouse review does: the keyboard's way there is the keyboard tests' business.
  bool PickFromMenu(const QString& menu, const QString& item) { return ClickNamed(menu) && ClickNamed(item); }

  bool OpenOptions() {
    return PickFromMenu(QStringLiteral("Tools"), QStringLiteral("Options...")) &&
           QTest::qWaitFor([] { return WindowShown(QStringLiteral("Options")); }, kEventMs);
  }

  // The Options window as the reader finds it; none while it is not read.
  std::optional<QJsonObject> ReadOptions() {
    const std::optional<QJsonObject> application = qv::desktop::ReadApplication(session_, room_.client().pid());
    if (!application) return std::nullopt;
    for (const QJsonValue window : qv::desktop::ChildrenOf(*application)) {
      if (qv::desktop::NameOf(window.toObject()) == QLatin1String("Options")) return window.toObject();
    }
    return std::nullopt;
  }

  // How many drop-downs the Options window holds, as the reader finds them.
  int DropDownsInOptions() {
    int count = 0;
    // None read is the answer the caller checks.
    [[maybe_unused]] const bool read = QTest::qWaitFor(
        [&] {
          if (const std::optional<QJsonObject> options = ReadOptions()) {
            count = static_cast<int>(qv::desktop::ByRole(*options, QStringLiteral("combo box")).size());
          }
          return count > 0;
        },
        kEventMs);
    return count;
  }

  // What holds the keyboard in the Options window, as read: "" for nothing,
  // "drop-down N" for the drop-down N (from 0, in reading order).
  QString FocusInOptions() {
    const std::optional<QJsonObject> options = ReadOptions();
    if (!options) return {};
    const std::optional<QJsonObject> focused = InnermostFocused(*options);
    if (!focused) return {};
    const std::vector<QJsonObject> drop_downs = qv::desktop::ByRole(*options, QStringLiteral("combo box"));
    for (size_t i = 0; i < drop_downs.size(); ++i) {
      if (qv::desktop::RoleOf(*focused) == QLatin1String("combo box") &&
          qv::desktop::NameOf(*focused) == qv::desktop::NameOf(drop_downs[i])) {
        return QStringLiteral("drop-down %1").arg(i);
      }
    }
    return qv::desktop::RoleOf(*focused) + QLatin1Char(' ') + qv::desktop::NameOf(*focused);
  }

  // Tabs through the Options window until the reader finds its drop-down
  // number `index` holding the keyboard, and opens and closes its list.
  // Where the keyboard is comes from reading the window, not from counting
  // focus events: a window may open with a control already focused.
  void OpenAndCloseDropDown(int index) {
    const QString wanted = QStringLiteral("drop-down %1").arg(index);
    QString where;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(where = FocusInOptions()).isEmpty(); }, kEventMs))
        << "nothing in the Options window holds the keyboard";
    for (int presses = 0; presses < kMaxTabs && where != wanted; ++presses) {
      taken_ = listener_.Events(room_.client().pid()).size();
      ASSERT_TRUE(Key(QStringLiteral("Tab")));
      ASSERT_TRUE(NextEvent(IsFocusIn, kEventMs)) << "Tab moved the keyboard nowhere from " << where.toStdString();
      where = FocusInOptions();
    }
    ASSERT_EQ(where, wanted) << "Tab never reached drop-down " << index;
    taken_ = listener_.Events(room_.client().pid()).size();
    ASSERT_TRUE(Key(QStringLiteral("space")));
    ASSERT_TRUE(NextEvent(ListItemShowing(1), kEventMs)) << "the list of drop-down " << index << " did not open";
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    ASSERT_TRUE(NextEvent(ListItemShowing(0), kEventMs)) << "the list of drop-down " << index << " did not close";
  }

  // How the client ended, if it did, for failure messages.
  std::string Ended() {
    if (room_.client().process().state() != QProcess::NotRunning) return {};
    if (room_.client().process().exitStatus() == QProcess::CrashExit) return " (the client crashed)";
    return " (the client ended with status " + std::to_string(room_.client().process().exitCode()) + ")";
  }

  // The last events heard of the client, for failure messages.
  std::string Heard() const {
    const std::vector<QJsonObject> events = listener_.Events(room_.client().pid());
    std::string told = std::to_string(events.size()) + " events:";
    for (size_t i = events.size() > 8 ? events.size() - 8 : 0; i < events.size(); ++i) {
      told += "\n  " + events[i].value(QStringLiteral("type")).toString().toStdString() + " " +
              qv::desktop::RoleOf(events[i]).toStdString() + " \"" + qv::desktop::NameOf(events[i]).toStdString() +
              "\"";
    }
    return told;
  }

  bool Quit(QuitWay way) {
    switch (way) {
      case QuitWay::kConnectionsExit:
        return PickFromMenu(QStringLiteral("Connections"), QStringLiteral("Exit"));
      case QuitWay::kWindowManagerClose:
        return Key(QStringLiteral("alt+F4"));
      case QuitWay::kSigterm:
        room_.client().process().terminate();
        return true;
    }
    return false;
  }

  AccessibilitySession session_;
  ScreenReaderListener listener_;
  ClientInRoom room_;
  size_t taken_ = 0;
};

TEST_P(ReaderListeningTest, OptionsClosedAfterEachDropDownThenQuitEndsCleanly) {
  ASSERT_TRUE(OpenOptions()) << "the Options window did not open" << Ended() << "; the reader heard " << Heard();
  const int drop_downs = DropDownsInOptions();
  ASSERT_GE(drop_downs, 4) << "the Options window's drop-downs were not read";
  for (int index = 0; index < drop_downs; ++index) {
    SCOPED_TRACE(index);
    if (index > 0) {
      ASSERT_TRUE(OpenOptions()) << "the Options window did not open again" << Ended();
    }
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseDropDown(index));
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([] { return !WindowShown(QStringLiteral("Options")); }, kEventMs))
        << "Escape did not close the Options window";
    ASSERT_EQ(room_.client().process().state(), QProcess::Running) << "the client ended closing the Options window";
  }
  ASSERT_TRUE(listener_.listening()) << "the reader stopped listening";
  ASSERT_FALSE(listener_.Events(room_.client().pid()).empty()) << "the reader heard nothing of the client";

  ASSERT_TRUE(Quit(GetParam()));
  ASSERT_TRUE(room_.client().process().waitForFinished(kStartMs)) << "the client did not end";
  EXPECT_EQ(room_.client().process().exitStatus(), QProcess::NormalExit) << "the client crashed";
  EXPECT_EQ(room_.client().process().exitCode(), 0);
}

std::string QuitWayName(const ::testing::TestParamInfo<QuitWay>& row) { return NameOf(row.param); }

INSTANTIATE_TEST_SUITE_P(QuitWays, ReaderListeningTest,
                         ::testing::Values(QuitWay::kConnectionsExit, QuitWay::kWindowManagerClose, QuitWay::kSigterm),
                         QuitWayName);

}  // namespace
