/*
 * Sets the process-wide controls style, default font and accessibility and focus hooks, gives an
 * engine its import path and turns layout file names into resource URLs.
 */
#include "app/Views/ViewSetup.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>

#include "app/Themes/AccessibleButton.h"
#include "app/Themes/Theme.h"
#include "app/Views/KeyboardFocusMarks.h"
#include "app/Views/TreeRowAccessible.h"

namespace Quorvelle::App::Views {

void ConfigureQuickControls() {
  // The style must be chosen before any QML that imports the controls is loaded.
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QFont font(Themes::Theme::Instance().FontFamily());
  // Pixels, not points, so the screen's DPI does not enter the size.
  font.setPixelSize(Themes::Theme::Instance().FontSize());
  QGuiApplication::setFont(font);
  Themes::InstallAccessibleButtons();
  InstallTreeRowAccessible();
  InstallKeyboardFocusMarks();
}

void PrepareEngine(QQmlEngine& engine) { engine.addImportPath(QStringLiteral("qrc:/")); }

QUrl ViewUrl(const char* file) { return QUrl(QStringLiteral("qrc:/Quorvelle/Views/") + QLatin1String(file)); }

}  // namespace Quorvelle::App::Views
