/*
 * Holds the current variant and a pointer to its palette, which the colour getters read through.
 * ApplyTheme moves both together and then emits PaletteChanged, on which QML reads the colours
 * again; the fonts are constant and do not follow the variant.
 */
#include "app/Themes/Theme.h"

#include <QFontDatabase>
#include <QJSEngine>

#include "app/Services/Shared/AsciiText.h"

namespace Quorvelle::App::Themes {

namespace {

constexpr int kBaseFontPixels = 12;

}  // namespace

Theme::Theme(ThemeVariant initial) : variant_(initial), palette_(&Palette::For(initial)) {}

Theme& Theme::Instance() {
  static Theme theme(ThemeVariant::Dark);
  return theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
  Theme* theme = &Instance();
  // The instance is a function static, so an engine that owned it would delete an object not made
  // with new.
  QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
  return theme;
}

void Theme::ApplyTheme(const QString& name) {
  const ThemeVariant next =
      Services::EqualsIgnoringAsciiCase(name, u"Light") ? ThemeVariant::Light : ThemeVariant::Dark;
  // Naming the current variant again emits nothing, so no binding is evaluated for it.
  if (next == variant_) return;
  variant_ = next;
  palette_ = &Palette::For(next);
  // Emitted last, because bindings call the getters during the signal and must find the new
  // palette.
  emit PaletteChanged();
}

QString Theme::Variant() const {
  return variant_ == ThemeVariant::Light ? QStringLiteral("Light") : QStringLiteral("Dark");
}

QString Theme::FontFamily() const { return QStringLiteral("Inter"); }

QString Theme::MonoFontFamily() const {
  static const QString family = [] {
    const QString wanted = QStringLiteral("Consolas");
    if (QFontDatabase::families().contains(wanted)) return wanted;
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  }();
  return family;
}

int Theme::FontSize() const { return kBaseFontPixels; }

}  // namespace Quorvelle::App::Themes
