#pragma once
// The main window's behaviour: what each menu item, toolbar button, tree
// action and chat key does. Handlers that ask the user open the shell's
// dialogs and go on in their callbacks, so the interface thread never waits
// in a nested loop. Commands meant for a client or a channel are checked
// against the tree again after the last dialog (the event pump keeps running
// while a dialog is open).

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/Services/Shared/Cancellation.h"
#include "app/Services/SignIn/SteamAuth.h"
#include "app/Services/Update/Updater.h"
#include "app/TreeActions/CommandTarget.h"
#include "app/ViewModels/MainViewModel.h"
#include "app/Views/ChatFollower.h"
#include "app/Views/Dialogs.h"
#include "app/Views/MainWindow.h"
#include "app/Views/MainWindowActions.h"

namespace Quorvelle::App::Views {

class MainWindowController : public MainWindowActions {
  Q_OBJECT

 public:
  // A sign-in that has not come back by then is given up.
  static constexpr std::chrono::milliseconds kSignInTimeLimit{180'000};

  // The engine builds the connect and options windows; it, the view model
  // and the dialogs must outlive the controller.
  MainWindowController(ViewModels::MainViewModel& viewModel, QQmlEngine& engine, Dialogs& dialogs,
                       QObject* parent = nullptr);
  ~MainWindowController() override;

  // Builds the main window over the view model with this controller behind
  // it; null when the layout could not be built.
  QQuickWindow* CreateWindow();
  MainWindow* Main() const { return mainWindow_.get(); }
  QQuickWindow* Window() const { return window_; }

  // How sign-in opens the browser and where updates go; the defaults are
  // the desktop's browser and the running executable.
  void SetSignInOptions(Services::SignInOptions options) { signInOptions_ = std::move(options); }
  void SetUpdateApplyOptions(Services::UpdateApplyOptions options) { updateOptions_ = std::move(options); }
  void SetSignInTimeLimit(std::chrono::milliseconds limit) { signInTimeLimit_ = limit; }

  // Rebuilds the bookmarks menu from the settings.
  void RefreshBookmarksMenu();

  // Sends "joinchannel" for the channel with the password.
  void Join(const Models::ChannelNode& channel, const QString& password);

 public slots:
  void OnConnect() override;
  void OnDisconnect() override;
  void OnExit() override;
  void OnAddBookmark() override;
  void OnOpenBookmark(int index) override;
  void OnSignIn() override;
  void OnSignOut() override;
  void OnToggleMicrophone() override;
  void OnToggleSpeakers() override;
  void OnToggleAway() override;
  void OnOptions() override;
  void OnCheckUpdates() override;
  void OnAbout() override;
  void OnToggleTheme() override;
  void OnCreateChannel() override;
  void OnTreeDoubleTapped(TreeNode* node) override;
  void OnJoinChannel(TreeNode* node) override;
  void OnOpenPrivateChat(TreeNode* node) override;
  void OnMuteClient(TreeNode* node) override;
  void OnKick(TreeNode* node) override;
  void OnBan(TreeNode* node) override;
  void OnRenameChannel(TreeNode* node) override;
  void OnDeleteChannel(TreeNode* node) override;
  // Enter or keypad Enter without Shift (Ctrl and Alt allowed) sends.
  bool OnChatKeyDown(int key, int modifiers) override;
  void OnSendChat() override;

 private:
  // Asks for the ban length until it is a whole number of seconds or the
  // dialog is cancelled.
  void AskBanLength(const TreeActions::CommandTarget& target, const QString& reason, const QString& prompt,
                    const QString& typed);
  void AddServerLine(const QString& text);
  void SendDraft();

  ViewModels::MainViewModel& viewModel_;
  QQmlEngine& engine_;
  Dialogs& dialogs_;
  std::unique_ptr<MainWindow> mainWindow_;
  QPointer<QQuickWindow> window_;
  std::unique_ptr<ChatFollower> chatFollower_;
  QPointer<Services::Cancellation> signInCancel_;
  Services::SignInOptions signInOptions_;
  std::chrono::milliseconds signInTimeLimit_ = kSignInTimeLimit;
  Services::UpdateApplyOptions updateOptions_;
};

}  // namespace Quorvelle::App::Views
