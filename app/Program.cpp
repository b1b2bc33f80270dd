// quorvelle: the desktop client.
//   quorvelle [--profile NAME] [--connect HOST[:PORT]] [--nick NAME] [--password TEXT]
// and Qt's own options (-platform ...). The settings profile must be known
// before anything reads the settings folder, and Qt removes its own options
// from argv, so the arguments are copied first.
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "app/App.h"
#include "app/Services/Settings/AppSettings.h"
#include "app/Startup/CommandLine.h"
#include "app/Startup/DisplayFailure.h"
#include "app/Views/ViewSetup.h"

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  Quorvelle::App::Services::AppSettings::SetProfileName(Quorvelle::App::Startup::ProfileFromArguments(arguments));

  auto no_display = std::make_unique<Quorvelle::App::Startup::ExitWhenNoDisplay>();
  QGuiApplication application(argc, argv);
  no_display.reset();
  Quorvelle::App::Views::ConfigureQuickControls();
  Quorvelle::App::App app(arguments);
  QString error;
  if (!app.Start(&error)) {
    std::fprintf(stderr, "quorvelle: %s\n", qPrintable(error));
    return 1;
  }
  return QGuiApplication::exec();
}
