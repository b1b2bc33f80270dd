#pragma once
// The real main window over the real MainViewModel (fake native library,
// private settings home), with a controller that records which handler each
// route reached.

#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <memory>

#include "app/Models/TreeNode.h"
#include "app/Views/MainWindow.h"
#include "app/Views/MainWindowActions.h"
#include "app/Views/tests/support/quick_test_support.h"
#include "app/tests/support/view_model_harness.h"

namespace Quorvelle::App::Views::Testing {

// "OnKick(Echo)": the handler and the display name of the node it got.
class RecordingActions : public MainWindowActions {
 public:
  QStringList calls;
  // What OnChatKeyDown answers.
  bool handle_keys = false;

  void OnConnect() override { calls << "OnConnect"; }
  void OnDisconnect() override { calls << "OnDisconnect"; }
  void OnExit() override { calls << "OnExit"; }
  void OnAddBookmark() override { calls << "OnAddBookmark"; }
  void OnOpenBookmark(int index) override { calls << QStringLiteral("OnOpenBookmark(%1)").arg(index); }
  void OnSignIn() override { calls << "OnSignIn"; }
  void OnSignOut() override { calls << "OnSignOut"; }
  void OnToggleMicrophone() override { calls << "OnToggleMicrophone"; }
  void OnToggleSpeakers() override { calls << "OnToggleSpeakers"; }
  void OnToggleAway() override { calls << "OnToggleAway"; }
  void OnOptions() override { calls << "OnOptions"; }
  void OnCheckUpdates() override { calls << "OnCheckUpdates"; }
  void OnAbout() override { calls << "OnAbout"; }
  void OnToggleTheme() override { calls << "OnToggleTheme"; }
  void OnCreateChannel() override { calls << "OnCreateChannel"; }
  void OnTreeDoubleTapped(TreeNode* node) override { Note("OnTreeDoubleTapped", node); }
  void OnJoinChannel(TreeNode* node) override { Note("OnJoinChannel", node); }
  void OnOpenPrivateChat(TreeNode* node) override { Note("OnOpenPrivateChat", node); }
  void OnMuteClient(TreeNode* node) override { Note("OnMuteClient", node); }
  void OnKick(TreeNode* node) override { Note("OnKick", node); }
  void OnBan(TreeNode* node) override { Note("OnBan", node); }
  void OnRenameChannel(TreeNode* node) override { Note("OnRenameChannel", node); }
  void OnDeleteChannel(TreeNode* node) override { Note("OnDeleteChannel", node); }
  bool OnChatKeyDown(int key, int modifiers) override {
    calls << QStringLiteral("OnChatKeyDown(%1,%2)").arg(key).arg(modifiers);
    return handle_keys;
  }
  void OnSendChat() override { calls << "OnSendChat"; }

  QStringList Take() {
    QStringList taken;
    taken.swap(calls);
    return taken;
  }

 private:
  void Note(const char* name, TreeNode* node) {
    calls << QStringLiteral("%1(%2)").arg(QLatin1String(name), node ? node->DisplayName() : QStringLiteral("none"));
  }
};

class MainWindowTest : public QuickTest {
 protected:
  // The window over a fresh view model (settings may be changed before).
  void Open() {
    vm_ = &h_.Make();
    window_ = std::make_unique<MainWindow>(engine_, *vm_, actions_);
    ASSERT_TRUE(window_->Window());
    window_->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_->Window()));
  }

  QQuickWindow& Window() { return *window_->Window(); }
  QQuickItem* Named(const char* name) { return window_->Find(QString::fromLatin1(name)); }

  // The visible item whose "text" property is exactly this (menu headers
  // with their "&").
  QQuickItem* WithText(const QString& text) {
    QQuickItem* found = nullptr;
    VisitItems(Window().contentItem(), [&](QQuickItem* item) {
      if (!found && item->isVisible() && item->property("text").toString() == text && !item->inherits("QQuickText")) {
        found = item;
      }
    });
    return found;
  }
  // A header of the menu bar by its title as written, "&" mark and all.
  QQuickItem* MenuHeader(const QString& title) {
    QQuickItem* found = nullptr;
    VisitItems(Window().contentItem(), [&](QQuickItem* item) {
      if (!found && item->isVisible() && item->property("menuTitle").toString() == title) found = item;
    });
    return found;
  }

  // The tree row showing this node, once the view has made it.
  QQuickItem* RowOf(const Models::TreeNode* node) {
    QQuickItem* found = nullptr;
    VisitItems(Named("ServerTree"), [&](QQuickItem* item) {
      if (!found && item->isVisible() && QByteArray(item->metaObject()->className()).startsWith("ServerTreeRow") &&
          item->property("node").value<QObject*>() == node) {
        found = item;
      }
    });
    return found;
  }
  QQuickItem* WaitForRowOf(const Models::TreeNode* node) {
    QQuickItem* row = nullptr;
    WaitFor([&] { return (row = RowOf(node)) != nullptr; });
    return row;
  }
  // The named part ("NodeName", "NodeDetail", "NodeMark") of a row's
  // visible look.
  QQuickItem* PartOf(QQuickItem* row, const char* part) {
    QQuickItem* found = nullptr;
    VisitItems(row, [&](QQuickItem* item) {
      if (!found && item->objectName() == QLatin1String(part) && item->isVisible()) found = item;
    });
    return found;
  }

  // Items added to a menu get their places when its list next lays out:
  // until then they sit on the list itself, or share the top.
  static bool LaidOut(QQuickItem* entry) {
    if (entry->parentItem()->inherits("QQuickListView")) return false;
    QList<qreal> tops;
    for (QQuickItem* sibling : entry->parentItem()->childItems()) {
      if (!sibling->isVisible() || !QByteArray(sibling->metaObject()->className()).startsWith("QvMenu")) continue;
      if (tops.contains(sibling->y())) return false;
      tops << sibling->y();
    }
    return true;
  }

  void Click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
    ASSERT_TRUE(item);
    ClickAt(Window(), *item, button);
  }
  // Opens a menu of the menu bar by its header and clicks one of its items.
  void ChooseFromMenu(const QString& menu, const QString& item) {
    Click(MenuHeader(menu));
    QQuickItem* entry = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (entry = WithText(item)) != nullptr && entry->isVisible(); }))
        << item.toStdString();
    ASSERT_TRUE(WaitFor([&] { return entry->property("opacity").toReal() > 0.99 && LaidOut(entry); }));
    Click(entry);
  }

  App::Testing::ViewModelHarness h_;
  ViewModels::MainViewModel* vm_ = nullptr;
  RecordingActions actions_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace Quorvelle::App::Views::Testing
