// quorvelle: the desktop client.
//   quorvelle [--profile NAME] [--connect HOST[:PORT]] [--nick NAME] [--password TEXT]
// and Qt's own options (-platform ...). The settings profile must be known
// before anything reads the settings folder, and Qt removes its own options
// from argv, so the arguments are copied first.
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/App.h"
#include "app/Services/Settings/AppSettings.h"
#include "app/Startup/CommandLine.h"
#include "app/Startup/DisplayFailure.h"
#include "app/Startup/RepaintWait.h"
#include "app/Startup/SceneBackend.h"
#include "app/Views/ViewSetup.h"

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  Quorvelle::App::Services::AppSettings::SetProfileName(Quorvelle::App::Startup::ProfileFromArguments(arguments));

  // Before the application object (the probe forks) and before the first
  // window (the backend cannot change once a scene exists).
  std::optional<Quorvelle::App::Startup::RendererProbe> probe;
  if (!Quorvelle::App::Startup::SceneBackendChosenByUser()) probe.emplace(argc, argv);
  Quorvelle::App::Startup::PaintWithoutWaiting();
  auto no_display = std::make_unique<Quorvelle::App::Startup::ExitWhenNoDisplay>(probe ? &*probe : nullptr);
  QGuiApplication application(argc, argv);
  no_display.reset();
  const Quorvelle::App::Startup::SceneBackendChoice scene = Quorvelle::App::Startup::DecideSceneBackend(
      qEnvironmentVariable("QT_QUICK_BACKEND"), qEnvironmentVariable("QSG_RHI_BACKEND"),
      [&probe] { return probe->Renderer(); });
  if (scene.software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  std::fprintf(stderr, "quorvelle: %s\n", qPrintable(scene.note));
  Quorvelle::App::Views::ConfigureQuickControls();
  Quorvelle::App::App app(arguments);
  QString error;
  if (!app.Start(&error)) {
    std::fprintf(stderr, "quorvelle: %s\n", qPrintable(error));
    return 1;
  }
  return QGuiApplication::exec();
}
