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
#include <optional>

#include "app/Commands/CommandTarget.h"
#include "app/Services/Cancellation.h"
#include "app/Services/SteamAuth.h"
#include "app/Services/Updater.h"
#include "app/ViewModels/MainViewModel.h"
#include "app/Views/Dialogs.h"

namespace Quorvelle::App::Views {

class MainWindowController : public QObject {
  Q_OBJECT

 public:
  // A sign-in that has not come back by then is given up.
  static constexpr std::chrono::milliseconds kSignInTimeLimit{180'000};

  // The engine builds the connect and options windows; it, the view model
  // and the dialogs must outlive the controller.
  MainWindowController(ViewModels::MainViewModel& viewModel, QQmlEngine& engine, Dialogs& dialogs,
                       QObject* parent = nullptr);
  ~MainWindowController() override;

  // The window the dialogs open over and OnExit closes.
  void SetWindow(QQuickWindow* window) { window_ = window; }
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
  void OnConnect();
  void OnDisconnect();
  void OnExit();
  void OnSignIn();
  void OnSignOut();
  void OnToggleMicrophone();
  void OnToggleSpeakers();
  void OnToggleAway();
  void OnOptions();
  void OnCheckUpdates();
  void OnAbout();
  void OnToggleTheme();
  void OnTreeDoubleTapped();
  void OnJoinChannel();
  void OnOpenPrivateChat();
  void OnMuteClient();
  void OnKick();
  void OnBan();
  void OnCreateChannel();
  void OnRenameChannel();
  void OnDeleteChannel();
  void OnSendChat();
  void OnAddBookmark();

 private:
  // Asks for the ban length until it is a whole number of seconds or the
  // dialog is cancelled.
  void AskBanLength(const Commands::CommandTarget& target, const QString& reason, const QString& prompt,
                    const QString& typed);
  void AddServerLine(const QString& text);

  ViewModels::MainViewModel& viewModel_;
  QQmlEngine& engine_;
  Dialogs& dialogs_;
  QPointer<QQuickWindow> window_;
  QPointer<Services::Cancellation> signInCancel_;
  Services::SignInOptions signInOptions_;
  std::chrono::milliseconds signInTimeLimit_ = kSignInTimeLimit;
  Services::UpdateApplyOptions updateOptions_;
};

}  // namespace Quorvelle::App::Views
