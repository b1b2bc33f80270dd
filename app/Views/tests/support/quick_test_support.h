#pragma once
// Helpers for tests that show real windows offscreen: an engine set up like
// the application's, waits on conditions, item look-up through the visual
// tree (view delegates have no QObject parent), pixel sampling and typing.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/Themes/Theme.h"
#include "app/Views/ViewSetup.h"
#include "app/tests/support/qt_text_printers.h"

namespace Quorvelle::App::Views::Testing {

// An engine with the module on its import path, and the theme back at Dark
// before and after each test.
class QuickTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ConfigureQuickControls(); }
  QuickTest() {
    PrepareEngine(engine_);
    Themes::Theme::Instance().ApplyTheme(QStringLiteral("Dark"));
  }
  ~QuickTest() override { Themes::Theme::Instance().ApplyTheme(QStringLiteral("Dark")); }

  // A window built from QML text (a small fixture), shown and exposed.
  std::unique_ptr<QQuickWindow> ShowQml(const QByteArray& qml) {
    QQmlComponent component(&engine_);
    component.setData(qml, QUrl(QStringLiteral("qrc:/fixture.qml")));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) return nullptr;
    object.release();
    std::unique_ptr<QQuickWindow> owned(window);
    owned->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(owned.get()));
    return owned;
  }

  QQmlEngine engine_;
};

inline bool WaitFor(const std::function<bool()>& condition, int timeout_ms = 5000) {
  return QTest::qWaitFor(condition, timeout_ms);
}

// Every item under root, root included, depth first.
inline void VisitItems(QQuickItem* root, const std::function<void(QQuickItem*)>& visit) {
  if (!root) return;
  visit(root);
  for (QQuickItem* child : root->childItems()) VisitItems(child, visit);
}

inline QQuickItem* FindItem(QQuickItem* root, const QString& object_name) {
  QQuickItem* found = nullptr;
  VisitItems(root, [&](QQuickItem* item) {
    if (!found && item->objectName() == object_name) found = item;
  });
  return found;
}

inline QQuickItem* FindItem(QQuickWindow& window, const QString& object_name) {
  return FindItem(window.contentItem(), object_name);
}

// Items of a QML type whose name starts with the given text ("QvTabButton").
inline std::vector<QQuickItem*> ItemsOfType(QQuickItem* root, const char* type_prefix) {
  std::vector<QQuickItem*> items;
  VisitItems(root, [&](QQuickItem* item) {
    if (QByteArray(item->metaObject()->className()).startsWith(type_prefix)) items.push_back(item);
  });
  return items;
}

inline QImage Grab(QQuickWindow& window) { return window.grabWindow(); }

// The colour at a point of an item, in the rendered window.
inline QColor PixelOf(QQuickWindow& window, QQuickItem& item, QPointF point) {
  const QPointF in_window = item.mapToScene(point);
  return Grab(window).pixelColor(static_cast<int>(std::floor(in_window.x())),
                                 static_cast<int>(std::floor(in_window.y())));
}

// The contrast ratio of two opaque colours, from their relative luminance,
// as WCAG 2.1 defines both.
inline double ContrastRatio(QColor a, QColor b) {
  const auto luminance = [](QColor colour) {
    const auto channel = [](float value) {
      const double c = static_cast<double>(value);
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Opaque colours equal within a tolerance per channel; the message shows both.
inline ::testing::AssertionResult Near(QColor actual, QColor expected, int tolerance = 3) {
  if (std::abs(actual.red() - expected.red()) <= tolerance &&
      std::abs(actual.green() - expected.green()) <= tolerance &&
      std::abs(actual.blue() - expected.blue()) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "saw " << actual.name().toStdString() << ", expected "
                                       << expected.name().toStdString();
}

// What a translucent colour looks like over an opaque one.
inline QColor Over(QColor top, QColor bottom) {
  const float a = top.alphaF();
  auto mix = [a](int t, int b) {
    return static_cast<int>(std::lround(static_cast<float>(t) * a + static_cast<float>(b) * (1 - a)));
  };
  return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

// One key event per character (QTest's keyClicks takes no QWindow).
inline void TypeText(QWindow& window, const QString& text) {
  for (const QChar c : text) {
    QTest::sendKeyEvent(QTest::Press, &window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, &window, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

inline void ClickAt(QQuickWindow& window, QQuickItem& item, Qt::MouseButton button = Qt::LeftButton,
                    QPointF point = QPointF(-1, -1)) {
  const QPointF local = point.x() < 0 ? QPointF(item.width() / 2, item.height() / 2) : point;
  QTest::mouseClick(&window, button, Qt::NoModifier, item.mapToScene(local).toPoint());
}

}  // namespace Quorvelle::App::Views::Testing
