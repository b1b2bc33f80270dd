#pragma once
// What every process that shows our windows does before it loads any QML:
// the Basic controls style under our own components, the Inter font and
// what screen readers are told of our own buttons and tree rows, the focus
// ring after keys, and the
// engine's import path into the embedded module.

#include <QUrl>

class QQmlEngine;

namespace Quorvelle::App::Views {

// Before the first engine exists.
void ConfigureQuickControls();
void PrepareEngine(QQmlEngine& engine);
// A file of the embedded views folder, e.g. "MainWindow.qml".
QUrl ViewUrl(const char* file);

}  // namespace Quorvelle::App::Views
