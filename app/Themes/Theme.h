#pragma once
// The one palette every window paints with. QML binds its colours to these
// properties, so switching the variant repaints every open window at once
// without re-creating anything.

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QString>

#include "app/Themes/Palette.h"

class QQmlEngine;
class QJSEngine;

namespace Quorvelle::App::Themes {

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor QvAcrylicTint READ QvAcrylicTint NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvWindowBackground READ QvWindowBackground NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvPanelBackground READ QvPanelBackground NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvPanelStroke READ QvPanelStroke NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvChromeBackground READ QvChromeBackground NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvToolbarBackground READ QvToolbarBackground NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvBorder READ QvBorder NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvBorderSubtle READ QvBorderSubtle NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvText READ QvText NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvTextMuted READ QvTextMuted NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvAccent READ QvAccent NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvAccentSoft READ QvAccentSoft NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvSelection READ QvSelection NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvHover READ QvHover NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvTalking READ QvTalking NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvMuted READ QvMuted NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvAway READ QvAway NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvChatBackground READ QvChatBackground NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvTimestamp READ QvTimestamp NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvSystemMessage READ QvSystemMessage NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvAccentGradientStart READ QvAccentGradientStart NOTIFY PaletteChanged)
  Q_PROPERTY(QColor QvAccentGradientEnd READ QvAccentGradientEnd NOTIFY PaletteChanged)
  Q_PROPERTY(QColor ControlEdge READ ControlEdge NOTIFY PaletteChanged)
  Q_PROPERTY(QString Variant READ Variant NOTIFY PaletteChanged)
  Q_PROPERTY(bool IsDark READ IsDark NOTIFY PaletteChanged)
  Q_PROPERTY(QString FontFamily READ FontFamily CONSTANT)
  Q_PROPERTY(QString MonoFontFamily READ MonoFontFamily CONSTANT)
  Q_PROPERTY(int FontSize READ FontSize CONSTANT)

 public:
  // The process-wide theme, Dark until ApplyTheme says otherwise.
  static Theme& Instance();
  // What QML asks for: the same instance, which the engine does not own.
  static Theme* create(QQmlEngine*, QJSEngine*);

  // Light when the name is "Light" ignoring ASCII letter case; Dark for any
  // other text, the empty text included.
  Q_INVOKABLE void ApplyTheme(const QString& name);

  ThemeVariant CurrentVariant() const { return variant_; }
  const Palette& Colours() const { return *palette_; }

  QColor QvAcrylicTint() const { return palette_->QvAcrylicTint; }
  QColor QvWindowBackground() const { return palette_->QvWindowBackground; }
  QColor QvPanelBackground() const { return palette_->QvPanelBackground; }
  QColor QvPanelStroke() const { return palette_->QvPanelStroke; }
  QColor QvChromeBackground() const { return palette_->QvChromeBackground; }
  QColor QvToolbarBackground() const { return palette_->QvToolbarBackground; }
  QColor QvBorder() const { return palette_->QvBorder; }
  QColor QvBorderSubtle() const { return palette_->QvBorderSubtle; }
  QColor QvText() const { return palette_->QvText; }
  QColor QvTextMuted() const { return palette_->QvTextMuted; }
  QColor QvAccent() const { return palette_->QvAccent; }
  QColor QvAccentSoft() const { return palette_->QvAccentSoft; }
  QColor QvSelection() const { return palette_->QvSelection; }
  QColor QvHover() const { return palette_->QvHover; }
  QColor QvTalking() const { return palette_->QvTalking; }
  QColor QvMuted() const { return palette_->QvMuted; }
  QColor QvAway() const { return palette_->QvAway; }
  QColor QvChatBackground() const { return palette_->QvChatBackground; }
  QColor QvTimestamp() const { return palette_->QvTimestamp; }
  QColor QvSystemMessage() const { return palette_->QvSystemMessage; }
  QColor QvAccentGradientStart() const { return palette_->QvAccentGradientStart; }
  QColor QvAccentGradientEnd() const { return palette_->QvAccentGradientEnd; }

  // The outline of the controls a user types into, picks from, ticks or
  // presses. The panel stroke is white on white in the light variant, so the
  // edge is derived from the muted text colour instead, which stands out at
  // least 3:1 from every surface in both variants; no palette entry is added.
  QColor ControlEdge() const { return palette_->QvTextMuted; }

  QString Variant() const;
  bool IsDark() const { return variant_ == ThemeVariant::Dark; }
  QString FontFamily() const;
  // A fixed-pitch family for the chat times: "Consolas" where installed,
  // else the system's fixed font.
  QString MonoFontFamily() const;
  int FontSize() const;

 signals:
  void PaletteChanged();

 private:
  explicit Theme(ThemeVariant initial);

  ThemeVariant variant_;
  const Palette* palette_;
};

}  // namespace Quorvelle::App::Themes
