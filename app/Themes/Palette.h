#pragma once
// The application's colours, one set per theme variant. Every window takes
// its colours from the current set through the Theme singleton.

#include <QColor>

namespace Quorvelle::App::Themes {

enum class ThemeVariant { Light, Dark };

struct Palette {
  QColor QvAcrylicTint;  // a colour, not a brush: the opaque layer under the window
  QColor QvWindowBackground;
  QColor QvPanelBackground;
  QColor QvPanelStroke;
  QColor QvChromeBackground;
  QColor QvToolbarBackground;
  QColor QvBorder;
  QColor QvBorderSubtle;
  QColor QvText;
  QColor QvTextMuted;
  QColor QvAccent;
  QColor QvAccentSoft;
  QColor QvSelection;
  QColor QvHover;
  QColor QvTalking;
  QColor QvMuted;
  QColor QvAway;
  QColor QvChatBackground;
  QColor QvTimestamp;
  QColor QvSystemMessage;
  // QvAccentGradient: top-left corner to bottom-right corner.
  QColor QvAccentGradientStart;
  QColor QvAccentGradientEnd;

  static const Palette& For(ThemeVariant variant);
};

}  // namespace Quorvelle::App::Themes
