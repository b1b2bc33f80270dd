/*
 * Start builds the parts in the order they depend on each other and gives up with false at the
 * view model or the window, the two it checks. From then on signals drive the class: the window's
 * first showing leads to OnWindowOpened, and aboutToQuit leads to Shutdown. Both work on the view
 * model that Start made.
 */
#include "app/App.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include "app/Input/PushToTalk.h"
#include "app/Services/Settings/AtomicFile.h"
#include "app/Services/Update/Updater.h"
#include "app/Startup/CommandLine.h"
#include "app/Startup/QuitOnSignals.h"
#include "app/Startup/WindowOpened.h"
#include "app/Themes/Theme.h"
#include "app/ViewModels/MainViewModel.h"
#include "app/Views/Dialogs.h"
#include "app/Views/MainWindowController.h"
#include "app/Views/ViewSetup.h"

namespace Quorvelle::App {

using Services::AppSettings;

App::App(QStringList arguments, QObject* parent) : QObject(parent), arguments_(std::move(arguments)) {
  Views::PrepareEngine(engine_);
}

// Defaulted here because the unique_ptr members need complete types to delete, and the header only
// forward-declares them.
App::~App() = default;

void App::ApplyTheme(const QString& name) { Themes::Theme::Instance().ApplyTheme(name); }

bool App::Start(QString* error) {
  AppSettings::Current() = AppSettings::Load();
  ApplyTheme(AppSettings::Current().Theme);
  Services::Updater::CleanupAfterUpdate();

  viewModel_ = ViewModels::MainViewModel::Create(error);
  if (!viewModel_) return false;

  dialogs_ = std::make_unique<Views::Dialogs>(engine_);
  controller_ = std::make_unique<Views::MainWindowController>(*viewModel_, engine_, *dialogs_);
  QQuickWindow* window = controller_->CreateWindow();
  if (window == nullptr) {
    if (error != nullptr) *error = QStringLiteral("the main window could not be built");
    return false;
  }
  pushToTalk_ = std::make_unique<Input::PushToTalk>();
  pushToTalk_->SetClient(&viewModel_->Client());
  pushToTalk_->SetMainWindow(window);

  connect(qApp, &QCoreApplication::aboutToQuit, this, &App::Shutdown);
  // Settings are written as they change: a forced exit only has to wait for
  // a write in progress, never cut one in half.
  quitOnSignals_ = std::make_unique<Startup::QuitOnSignals>([] { Services::AtomicFile::StopWrites(); });

  target_ = Startup::ParseConnectArguments(arguments_, AppSettings::Current().Nickname);

  // The lambda must exist before connect returns its handle, so both share the handle through a
  // pointer that is filled afterwards.
  auto opened = std::make_shared<QMetaObject::Connection>();
  *opened = connect(window, &QWindow::visibleChanged, this, [this, opened](bool visible) {
    if (!visible) return;
    // Disconnecting first keeps a later hide and show from running the opening checks again.
    disconnect(*opened);
    OnWindowOpened();
  });
  // Shown last, because showing emits visibleChanged and the handler above must already be
  // connected.
  window->show();
  return true;
}

void App::OnWindowOpened() {
  Startup::RunWindowOpened(*viewModel_, target_, [this] { emit OpeningChecksFinished(); });
}

void App::Shutdown() {
  if (shutDown_ || !viewModel_) return;
  shutDown_ = true;
  // Releasing a held key goes through the view model's client, so it comes before the view model
  // shuts down.
  if (pushToTalk_) pushToTalk_->Release();
  viewModel_->Shutdown();
}

}  // namespace Quorvelle::App
