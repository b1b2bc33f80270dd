// The palette in both variants, the rule that picks the variant, and that
// the styled components repaint in place when it changes.
#include "app/Themes/Theme.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <cmath>

#include "app/Views/tests/support/quick_test_support.h"

namespace Quorvelle::App::Themes {
namespace {

using Views::Testing::ContrastRatio;
using Views::Testing::Near;
using Views::Testing::PixelOf;
using Views::Testing::QuickTest;

struct PaletteRow {
  const char* key;
  QRgb light;
  QRgb dark;
};

// Written out from the design's table, not from Palette.cpp.
constexpr PaletteRow kPalette[] = {
    {"QvAcrylicTint", 0xFFF2F4F8, 0xFF14161C},
    {"QvWindowBackground", 0x00FFFFFF, 0x00000000},
    {"QvPanelBackground", 0xB8FFFFFF, 0x8C1C1F27},
    {"QvPanelStroke", 0x66FFFFFF, 0x26FFFFFF},
    {"QvChromeBackground", 0x7DFFFFFF, 0x66161920},
    {"QvToolbarBackground", 0x8CFFFFFF, 0x73181B23},
    {"QvBorder", 0x33000000, 0x33FFFFFF},
    {"QvBorderSubtle", 0x1A000000, 0x1AFFFFFF},
    {"QvText", 0xFF1B1D22, 0xFFECEEF2},
    {"QvTextMuted", 0xFF5C6470, 0xFF9AA3B0},
    {"QvAccent", 0xFF0A84FF, 0xFF409CFF},
    {"QvAccentSoft", 0x330A84FF, 0x40409CFF},
    {"QvSelection", 0x400A84FF, 0x4D409CFF},
    {"QvHover", 0x26000000, 0x2EFFFFFF},
    {"QvTalking", 0xFF30C158, 0xFF32D74B},
    {"QvMuted", 0xFFFF453A, 0xFFFF6961},
    {"QvAway", 0xFFFF9F0A, 0xFFFFD60A},
    {"QvChatBackground", 0x8FFFFFFF, 0x59151820},
    {"QvTimestamp", 0xFF8A93A0, 0xFF7B8494},
    {"QvSystemMessage", 0xFF7A5AA8, 0xFFB79BE0},
    // QvAccentGradient, its two stops
    {"QvAccentGradientStart", 0xFF0A84FF, 0xFF409CFF},
    {"QvAccentGradientEnd", 0xFF30C7C9, 0xFF37D6D0},
};

class ThemeTest : public QuickTest {};

TEST_F(ThemeTest, EveryKeyHasItsColourInBothVariants) {
  Theme& theme = Theme::Instance();
  for (const auto& [variant, pick] : {std::pair{"Light", &PaletteRow::light}, std::pair{"Dark", &PaletteRow::dark}}) {
    theme.ApplyTheme(QString::fromLatin1(variant));
    for (const PaletteRow& row : kPalette) {
      const QVariant value = theme.property(row.key);
      ASSERT_TRUE(value.isValid()) << row.key;
      EXPECT_EQ(value.value<QColor>().rgba(), row.*pick) << variant << " " << row.key;
    }
  }
}

TEST_F(ThemeTest, OnlyLightInAnyAsciiCaseSelectsLight) {
  struct Case {
    const char16_t* name;
    const char* variant;
  };
  const Case cases[] = {
      {u"Light", "Light"},     {u"light", "Light"}, {u"LIGHT", "Light"},     {u"lIgHt", "Light"},
      {u"Dark", "Dark"},       {u"", "Dark"},       {u"Lite", "Dark"},       {u" Light", "Dark"},
      {u"Light ", "Dark"},     {u"dark", "Dark"},   {u"l\u0131ght", "Dark"},  // dotless i
      {u"L\u0130GHT", "Dark"},                                                // dotted capital I
  };
  for (const Case& c : cases) {
    // Start from the other variant so each case shows a real decision.
    Theme::Instance().ApplyTheme(QString::fromLatin1(c.variant) == u"Light" ? QStringLiteral("Dark")
                                                                            : QStringLiteral("Light"));
    Theme::Instance().ApplyTheme(QString::fromUtf16(c.name));
    EXPECT_EQ(Theme::Instance().Variant(), QString::fromLatin1(c.variant)) << QString::fromUtf16(c.name).toStdString();
  }
}

TEST_F(ThemeTest, NotifiesOnlyOnARealChange) {
  QSignalSpy changed(&Theme::Instance(), &Theme::PaletteChanged);
  Theme::Instance().ApplyTheme(QStringLiteral("dark"));
  EXPECT_EQ(changed.count(), 0);
  Theme::Instance().ApplyTheme(QStringLiteral("Light"));
  EXPECT_EQ(changed.count(), 1);
  Theme::Instance().ApplyTheme(QStringLiteral("LIGHT"));
  EXPECT_EQ(changed.count(), 1);
}

// The accent gradient runs corner to corner, and components repaint with the
// new variant without being re-created.
TEST_F(ThemeTest, ComponentsRepaintInPlaceWhenTheVariantChanges) {
  auto window = ShowQml(R"(
import QtQuick
import Quorvelle
Window {
    width: 300; height: 200
    color: "black"
    QvAccentGradientFill { objectName: "Gradient"; x: 10; y: 10; width: 100; height: 100 }
    QvPanel { objectName: "Panel"; x: 150; y: 10; width: 100; height: 100 }
    QvToolToggle { objectName: "Toggle"; x: 150; y: 150; width: 80; height: 30; checked: true }
}
)");
  ASSERT_TRUE(window);
  QQuickItem* gradient = Views::Testing::FindItem(*window, QStringLiteral("Gradient"));
  QQuickItem* panel = Views::Testing::FindItem(*window, QStringLiteral("Panel"));
  QQuickItem* toggle = Views::Testing::FindItem(*window, QStringLiteral("Toggle"));
  ASSERT_TRUE(gradient && panel && toggle);

  for (const char* variant : {"Dark", "Light"}) {
    Theme::Instance().ApplyTheme(QString::fromLatin1(variant));
    const Palette& p = Theme::Instance().Colours();
    // Corner pixels of a square without rounding: the two stops.
    EXPECT_TRUE(Near(PixelOf(*window, *gradient, {0.5, 0.5}), p.QvAccentGradientStart)) << variant;
    EXPECT_TRUE(Near(PixelOf(*window, *gradient, {99.5, 99.5}), p.QvAccentGradientEnd)) << variant;
    const QColor middle = PixelOf(*window, *gradient, {49.5, 49.5});
    EXPECT_TRUE(Near(middle,
                     QColor((p.QvAccentGradientStart.red() + p.QvAccentGradientEnd.red()) / 2,
                            (p.QvAccentGradientStart.green() + p.QvAccentGradientEnd.green()) / 2,
                            (p.QvAccentGradientStart.blue() + p.QvAccentGradientEnd.blue()) / 2),
                     4))
        << variant;
    // The panel's translucent fill over black.
    EXPECT_TRUE(Near(PixelOf(*window, *panel, {50, 50}), Views::Testing::Over(p.QvPanelBackground, Qt::black)))
        << variant;
    // A checked tool toggle: the selection fill inside an accent outline.
    EXPECT_TRUE(Near(PixelOf(*window, *toggle, {40, 15}), Views::Testing::Over(p.QvSelection, Qt::black))) << variant;
    EXPECT_TRUE(Near(PixelOf(*window, *toggle, {40, 0.5}), p.QvAccent)) << variant;
  }
}

// The edges of the controls a user types into, picks from, ticks or presses
// stand out at least 3:1 from what they stand on, in both variants: on the
// dialogs' backdrop and inside a panel. Measured on the rendered pixels, one
// pixel inside the left edge against one pixel outside it.
TEST_F(ThemeTest, ControlEdgesContrastAtLeastThreeToOneWithTheirSurface) {
  auto window = ShowQml(R"(
import QtQuick
import Quorvelle
Window {
    width: 460; height: 560
    color: Theme.QvAcrylicTint
    Column {
        x: 20; y: 10; spacing: 10
        QvTextField { objectName: "TextField" }
        QvComboBox { objectName: "ComboBox"; model: ["one"] }
        QvSpinBox { objectName: "SpinBox" }
        QvCheckBox { objectName: "CheckBox"; text: "tick" }
        QvDialogButton { objectName: "DialogButton"; text: "Close" }
    }
    QvPanel {
        x: 230; y: 10; width: 220; height: 320
        Column {
            x: 20; y: 10; spacing: 10
            QvTextField { objectName: "TextFieldInPanel" }
            QvComboBox { objectName: "ComboBoxInPanel"; model: ["one"] }
            QvSpinBox { objectName: "SpinBoxInPanel" }
            QvCheckBox { objectName: "CheckBoxInPanel"; text: "tick" }
            QvDialogButton { objectName: "DialogButtonInPanel"; text: "Close" }
        }
    }
}
)");
  ASSERT_TRUE(window);
  for (const char* variant : {"Dark", "Light"}) {
    Theme::Instance().ApplyTheme(QString::fromLatin1(variant));
    for (const char* kind : {"TextField", "ComboBox", "SpinBox", "CheckBox", "DialogButton"}) {
      for (const QString& name : {QString::fromLatin1(kind), QString::fromLatin1(kind) + QStringLiteral("InPanel")}) {
        QQuickItem* control = Views::Testing::FindItem(*window, name);
        ASSERT_TRUE(control) << name.toStdString();
        // A check box's edge is its indicator's.
        QQuickItem* framed =
            QByteArray(kind) == "CheckBox" ? control->property("indicator").value<QQuickItem*>() : control;
        ASSERT_TRUE(framed) << name.toStdString();
        const qreal middle = framed->height() / 2;
        const QColor edge = PixelOf(*window, *framed, {0.5, middle});
        const QColor surface = PixelOf(*window, *framed, {-1.5, middle});
        EXPECT_GE(ContrastRatio(edge, surface), 3.0)
            << variant << " " << name.toStdString() << ": edge " << edge.name().toStdString() << " on "
            << surface.name().toStdString();
      }
    }
  }
}

// Keyboard focus shows as a ring just outside the control that stands out at
// least 3:1 from what was there before, in both variants, on the toolbar, on
// the dialogs' backdrop and inside a panel; focus from a click shows none.
TEST_F(ThemeTest, KeyboardFocusShowsARingThatContrastsThreeToOne) {
  auto window = ShowQml(R"(
import QtQuick
import Quorvelle
Window {
    width: 700; height: 560
    color: Theme.QvAcrylicTint
    Item { objectName: "Elsewhere"; width: 1; height: 1 }
    QvToolbar {
        x: 10; y: 10; width: 680; height: 40
        Row {
            spacing: 12
            QvToolButton { objectName: "ToolButton"; text: "Connect" }
            QvToolToggle { objectName: "ToolToggle"; text: "Away" }
            QvToolToggle { objectName: "CheckedToggle"; text: "Speakers"; checked: true }
            QvAccentButton { objectName: "AccentButton"; text: "Sign in" }
        }
    }
    Column {
        x: 20; y: 70; spacing: 14
        QvTextField { objectName: "TextField" }
        QvComboBox { objectName: "ComboBox"; model: ["one"] }
        QvSpinBox { objectName: "SpinBox" }
        QvCheckBox { objectName: "CheckBox"; text: "tick" }
        QvDialogButton { objectName: "DialogButton"; text: "Close" }
        QvSlider { objectName: "Slider"; width: 160; from: 0; to: 2; value: 0 }
    }
    QvPanel {
        x: 300; y: 70; width: 380; height: 300
        Column {
            x: 20; y: 10; spacing: 14
            QvTextField { objectName: "TextFieldInPanel" }
            QvAccentButton { objectName: "AccentButtonInPanel"; text: "Send" }
            QvSlider { objectName: "SliderInPanel"; width: 160; from: 0; to: 2; value: 0 }
        }
    }
}
)");
  ASSERT_TRUE(window);
  const char* names[] = {"ToolButton",   "ToolToggle", "CheckedToggle",    "AccentButton",
                         "TextField",    "ComboBox",   "SpinBox",          "CheckBox",
                         "DialogButton", "Slider",     "TextFieldInPanel", "AccentButtonInPanel",
                         "SliderInPanel"};
  // A slider's ring goes round its handle.
  auto marked = [&](const char* name) {
    QQuickItem* control = Views::Testing::FindItem(*window, QString::fromLatin1(name));
    EXPECT_TRUE(control) << name;
    if (control && QByteArray(name).startsWith("Slider")) return control->property("handle").value<QQuickItem*>();
    return control;
  };
  QQuickItem* elsewhere = Views::Testing::FindItem(*window, QStringLiteral("Elsewhere"));
  ASSERT_TRUE(elsewhere);
  for (const char* variant : {"Dark", "Light"}) {
    Theme::Instance().ApplyTheme(QString::fromLatin1(variant));
    elsewhere->forceActiveFocus();
    for (const char* name : names) {
      SCOPED_TRACE(std::string(variant) + " " + name);
      QQuickItem* control = Views::Testing::FindItem(*window, QString::fromLatin1(name));
      QQuickItem* ringed = marked(name);
      ASSERT_TRUE(control && ringed);
      // The ring's middle, two pixels left of the control's edge.
      const QPointF ring_point(-2, ringed->height() / 2);
      const QColor before = PixelOf(*window, *ringed, ring_point);
      control->forceActiveFocus(Qt::TabFocusReason);
      ASSERT_TRUE(Views::Testing::WaitFor([&] { return control->hasActiveFocus(); }));
      const QColor focused = PixelOf(*window, *ringed, ring_point);
      EXPECT_GE(ContrastRatio(focused, before), 3.0)
          << "ring " << focused.name().toStdString() << " on " << before.name().toStdString();
      elsewhere->forceActiveFocus();
      EXPECT_TRUE(Near(PixelOf(*window, *ringed, ring_point), before)) << "the ring stayed";
    }
  }
  // A click gives the focus without a ring.
  for (const char* name : {"ToolButton", "TextField"}) {
    SCOPED_TRACE(name);
    QQuickItem* control = Views::Testing::FindItem(*window, QString::fromLatin1(name));
    ASSERT_TRUE(control);
    const QPointF ring_point(-2, control->height() / 2);
    const QColor before = PixelOf(*window, *control, ring_point);
    control->forceActiveFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(Views::Testing::WaitFor([&] { return control->hasActiveFocus(); }));
    EXPECT_TRUE(Near(PixelOf(*window, *control, ring_point), before));
  }
}

}  // namespace
}  // namespace Quorvelle::App::Themes
