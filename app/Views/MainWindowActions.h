#pragma once
// Everything the main window's layout can ask for: each menu item, toolbar
// button, context-menu item, the tree's double tap, the chat input's keys and
// "Send" call one of these handlers. The layout only routes; the window
// controller decides what each does. Context-menu handlers get the node the
// menu was opened on (it is also the selected node by then).
//
// The controller also hands the layout the labels of the bookmarks menu.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QStringList>

#include "app/Models/TreeNode.h"

namespace Quorvelle::App::Views {

class MainWindowActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the window controller is made in C++")
  // Shown in the bookmarks menu after "Add current server...", in order;
  // choosing one calls OnOpenBookmark with its position in this list.
  Q_PROPERTY(QStringList BookmarkLabels READ BookmarkLabels NOTIFY BookmarkLabelsChanged)

 public:
  using TreeNode = Models::TreeNode;

  explicit MainWindowActions(QObject* parent = nullptr) : QObject(parent) {}

  const QStringList& BookmarkLabels() const { return bookmark_labels_; }
  void SetBookmarkLabels(const QStringList& labels);

 public slots:
  // "Connections" menu and toolbar.
  virtual void OnConnect() = 0;
  virtual void OnDisconnect() = 0;
  virtual void OnExit() = 0;
  // "Bookmarks" menu.
  virtual void OnAddBookmark() = 0;
  virtual void OnOpenBookmark(int index) = 0;
  // "Self" menu and the toolbar's sign-in button.
  virtual void OnSignIn() = 0;
  virtual void OnSignOut() = 0;
  virtual void OnToggleMicrophone() = 0;
  virtual void OnToggleSpeakers() = 0;
  virtual void OnToggleAway() = 0;
  // "Tools" and "Help" menus.
  virtual void OnOptions() = 0;
  virtual void OnCheckUpdates() = 0;
  virtual void OnAbout() = 0;
  // Toolbar.
  virtual void OnToggleTheme() = 0;
  // Toolbar "Create channel" and the context menu's "Create channel...".
  virtual void OnCreateChannel() = 0;
  // The server tree.
  virtual void OnTreeDoubleTapped(Quorvelle::App::Models::TreeNode* node) = 0;
  virtual void OnJoinChannel(Quorvelle::App::Models::TreeNode* node) = 0;
  virtual void OnOpenPrivateChat(Quorvelle::App::Models::TreeNode* node) = 0;
  virtual void OnMuteClient(Quorvelle::App::Models::TreeNode* node) = 0;
  virtual void OnKick(Quorvelle::App::Models::TreeNode* node) = 0;
  virtual void OnBan(Quorvelle::App::Models::TreeNode* node) = 0;
  virtual void OnRenameChannel(Quorvelle::App::Models::TreeNode* node) = 0;
  virtual void OnDeleteChannel(Quorvelle::App::Models::TreeNode* node) = 0;
  // A key pressed in the chat input, before the box sees it (Qt::Key and
  // Qt::KeyboardModifiers values); true when handled, so the box ignores it.
  virtual bool OnChatKeyDown(int key, int modifiers) = 0;
  virtual void OnSendChat() = 0;

 signals:
  void BookmarkLabelsChanged();

 private:
  QStringList bookmark_labels_;
};

}  // namespace Quorvelle::App::Views
