/*
 * Implements the main window's whole action interface with empty bodies, so a window can be built
 * and shown while its menu, tree and chat routes lead nowhere. The class keeps no state and
 * ignores its arguments, so calls may come in whatever order and node pointers are not looked at.
 */
#pragma once
// Window actions that do nothing: for programs that show the main window
// only to look at it or time it.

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
  void OnTreeDoubleTapped(TreeNode*) override {}
  void OnJoinChannel(TreeNode*) override {}
  void OnOpenPrivateChat(TreeNode*) override {}
  void OnMuteClient(TreeNode*) override {}
  void OnKick(TreeNode*) override {}
  void OnBan(TreeNode*) override {}
  void OnRenameChannel(TreeNode*) override {}
  void OnDeleteChannel(TreeNode*) override {}
  // The one handler that must answer; false matches what RecordingActions answers until its
  // handle_keys is set.
  bool OnChatKeyDown(int, int) override { return false; }
  void OnSendChat() override {}
};

}  // namespace Quorvelle::App::Views::Testing
