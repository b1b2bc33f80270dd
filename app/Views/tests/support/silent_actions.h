#pragma once
// A main window controller whose handlers do nothing, for programs that only
// show or measure the window.

#include "app/Views/MainWindowActions.h"

namespace Quorvelle::App::Views::Testing {

class SilentActions : public MainWindowActions {
 public:
  void OnConnect() override {}
  void OnDisconnect() override {}
  void OnExit() override {}
  void OnAddBookmark() override {}
  void OnOpenBookmark(int) override {}
  void OnSignIn() override {}
  void OnSignOut() override {}
  void OnToggleMicrophone() override {}
  void OnToggleSpeakers() override {}
  void OnToggleAway() override {}
  void OnOptions() override {}
  void OnCheckUpdates() override {}
  void OnAbout() override {}
  void OnToggleTheme() override {}
  void OnCreateChannel() override {}
  void OnTreeDoubleTapped(Models::TreeNode*) override {}
  void OnJoinChannel(Models::TreeNode*) override {}
  void OnOpenPrivateChat(Models::TreeNode*) override {}
  void OnMuteClient(Models::TreeNode*) override {}
  void OnKick(Models::TreeNode*) override {}
  void OnBan(Models::TreeNode*) override {}
  void OnRenameChannel(Models::TreeNode*) override {}
  void OnDeleteChannel(Models::TreeNode*) override {}
  bool OnChatKeyDown(int, int) override { return false; }
  void OnSendChat() override {}
};

}  // namespace Quorvelle::App::Views::Testing
