/*
 * Builds the light and the dark colour set and hands out references to them. Each set is filled by
 * its own function, and For picks one by variant. Many entries are translucent, so what they look
 * like on screen depends on the layer beneath.
 */
#include "app/Themes/Palette.h"

namespace Quorvelle::App::Themes {

namespace {

// Values are 0xAARRGGBB. fromRgba keeps the alpha byte, which QColor's own QRgb constructor would
// drop, leaving the colour opaque. 0x33000000 is black at 51 of 255, or 20%.
QColor Argb(QRgb value) { return QColor::fromRgba(value); }

Palette MakeLight() {
  Palette p;
  p.QvAcrylicTint = Argb(0xFFF2F4F8);
  p.QvWindowBackground = Argb(0x00FFFFFF);
  p.QvPanelBackground = Argb(0xB8FFFFFF);
  p.QvPanelStroke = Argb(0x66FFFFFF);
  p.QvChromeBackground = Argb(0x7DFFFFFF);
  p.QvToolbarBackground = Argb(0x8CFFFFFF);
  p.QvBorder = Argb(0x33000000);
  p.QvBorderSubtle = Argb(0x1A000000);
  p.QvText = Argb(0xFF1B1D22);
  p.QvTextMuted = Argb(0xFF5C6470);
  p.QvAccent = Argb(0xFF0A84FF);
  // The RGB of QvAccent at a lower alpha. QvSelection and the gradient start repeat it as well,
  // here and in the dark set, so a new accent has to be entered in each.
  p.QvAccentSoft = Argb(0x330A84FF);
  p.QvSelection = Argb(0x400A84FF);
  p.QvHover = Argb(0x26000000);
  p.QvTalking = Argb(0xFF30C158);
  p.QvMuted = Argb(0xFFFF453A);
  p.QvAway = Argb(0xFFFF9F0A);
  p.QvChatBackground = Argb(0x8FFFFFFF);
  p.QvTimestamp = Argb(0xFF8A93A0);
  p.QvSystemMessage = Argb(0xFF7A5AA8);
  p.QvAccentGradientStart = Argb(0xFF0A84FF);
  p.QvAccentGradientEnd = Argb(0xFF30C7C9);
  return p;
}

Palette MakeDark() {
  Palette p;
  p.QvAcrylicTint = Argb(0xFF14161C);
  p.QvWindowBackground = Argb(0x00000000);
  p.QvPanelBackground = Argb(0x8C1C1F27);
  p.QvPanelStroke = Argb(0x26FFFFFF);
  p.QvChromeBackground = Argb(0x66161920);
  p.QvToolbarBackground = Argb(0x73181B23);
  p.QvBorder = Argb(0x33FFFFFF);
  p.QvBorderSubtle = Argb(0x1AFFFFFF);
  p.QvText = Argb(0xFFECEEF2);
  p.QvTextMuted = Argb(0xFF9AA3B0);
  p.QvAccent = Argb(0xFF409CFF);
  p.QvAccentSoft = Argb(0x40409CFF);
  p.QvSelection = Argb(0x4D409CFF);
  p.QvHover = Argb(0x2EFFFFFF);
  p.QvTalking = Argb(0xFF32D74B);
  p.QvMuted = Argb(0xFFFF6961);
  p.QvAway = Argb(0xFFFFD60A);
  p.QvChatBackground = Argb(0x59151820);
  p.QvTimestamp = Argb(0xFF7B8494);
  p.QvSystemMessage = Argb(0xFFB79BE0);
  p.QvAccentGradientStart = Argb(0xFF409CFF);
  p.QvAccentGradientEnd = Argb(0xFF37D6D0);
  return p;
}

}  // namespace

const Palette& Palette::For(ThemeVariant variant) {
  // Function statics last until the program exits, so a caller may keep the address, as Theme
  // does.
  static const Palette light = MakeLight();
  static const Palette dark = MakeDark();
  return variant == ThemeVariant::Light ? light : dark;
}

}  // namespace Quorvelle::App::Themes
