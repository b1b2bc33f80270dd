#pragma once
// Helpers for tests that fill in the forms of real windows offscreen: items
// scrolled into view before a click, boxes retyped as a user does, drop-down
// entries picked from their open list, and the default locale set for a scope.

#include <gtest/gtest.h>

#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <vector>

#include "app/Views/tests/support/quick_test_support.h"

namespace Quorvelle::App::Views::Testing {

class ScopedDefaultLocale {
 public:
  explicit ScopedDefaultLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
  ~ScopedDefaultLocale() { QLocale::setDefault(previous_); }
  ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
  ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

 private:
  QLocale previous_;
};

// The nearest scrolling ancestor, or none for an item that never scrolls.
inline QQuickItem* ScrollingAncestor(QQuickItem& item) {
  QQuickItem* flickable = item.parentItem();
  while (flickable && !flickable->inherits("QQuickFlickable")) flickable = flickable->parentItem();
  return flickable;
}

// True when the whole item lies inside the window.
inline bool InsideWindow(QQuickWindow& window, QQuickItem& item) {
  const QRectF shown = item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
  return QRectF(0, 0, window.width(), window.height()).contains(shown);
}

// Scrolls the nearest scrolling ancestor until the item's bottom is inside
// its shown part; an item that does not scroll must be in sight already.
inline ::testing::AssertionResult ScrollTo(QQuickWindow& window, QQuickItem& item) {
  QQuickItem* flickable = ScrollingAncestor(item);
  if (!flickable) {
    if (InsideWindow(window, item)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the item does not scroll and is outside the window";
  }
  auto* content = flickable->property("contentItem").value<QQuickItem*>();
  const qreal bottom = item.mapToItem(content, QPointF(0, item.height())).y();
  flickable->setProperty("contentY", std::max<qreal>(0, bottom - flickable->height()));
  const qreal shown_bottom = std::min<qreal>(flickable->mapToScene(QPointF(0, flickable->height())).y(), window.height());
  if (!WaitFor([&] { return item.mapToScene(QPointF(0, item.height())).y() <= shown_bottom; })) {
    return ::testing::AssertionFailure() << "the item stays outside the scroller's shown part";
  }
  return ::testing::AssertionSuccess();
}

// The window's accepting and cancelling buttons are whole in sight at its
// size, and stay where they are while the form (the scroller of
// `form_item`) is scrolled from its top to its end.
inline void ExpectButtonsInSightWhileTheFormScrolls(QQuickWindow& window, QQuickItem& form_item) {
  QQuickItem* form = ScrollingAncestor(form_item);
  ASSERT_TRUE(form) << "the form does not scroll";
  for (const char* name : {"AcceptButton", "CancelButton"}) {
    SCOPED_TRACE(name);
    QQuickItem* button = FindItem(window, QString::fromLatin1(name));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    const QPointF at_top = button->mapToScene(QPointF(0, 0));
    EXPECT_TRUE(InsideWindow(window, *button)) << "at " << at_top.x() << "," << at_top.y();
    const qreal end = std::max<qreal>(0, form->property("contentHeight").toReal() - form->height());
    form->setProperty("contentY", end);
    EXPECT_EQ(button->mapToScene(QPointF(0, 0)), at_top) << "the button scrolled with the form";
    form->setProperty("contentY", 0);
  }
}

inline void ScrollAndClick(QQuickWindow& window, QQuickItem& item) {
  ASSERT_TRUE(ScrollTo(window, item));
  ClickAt(window, item);
}

// Gives the box the focus and replaces its text by typing.
inline void Retype(QQuickWindow& window, QQuickItem& box, const QString& text) {
  ScrollAndClick(window, box);
  ASSERT_TRUE(WaitFor([&box] { return box.hasActiveFocus(); })) << box.objectName().toStdString();
  QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&window, Qt::Key_Delete);
  TypeText(window, text);
}

// Opens the drop-down and gives its entries in order, once the open list has
// laid all `count` of them out.
inline std::vector<QQuickItem*> OpenEntries(QQuickWindow& window, QQuickItem& combo, size_t count) {
  std::vector<QQuickItem*> entries;
  ScrollAndClick(window, combo);
  auto* popup = combo.property("popup").value<QObject*>();
  EXPECT_TRUE(popup && WaitFor([popup] { return popup->property("opened").toBool(); }));
  EXPECT_TRUE(WaitFor([&] {
    entries.clear();
    VisitItems(window.contentItem(), [&entries](QQuickItem* item) {
      if (item->inherits("QQuickItemDelegate") && item->isVisible()) entries.push_back(item);
    });
    return entries.size() == count;
  })) << "saw "
      << entries.size() << " entries";
  std::sort(entries.begin(), entries.end(),
            [](QQuickItem* a, QQuickItem* b) { return a->property("index").toInt() < b->property("index").toInt(); });
  return entries;
}

// The text each entry shows.
inline QStringList EntryTexts(const std::vector<QQuickItem*>& entries) {
  QStringList texts;
  for (QQuickItem* entry : entries) {
    texts << entry->property("contentItem").value<QQuickItem*>()->property("text").toString();
  }
  return texts;
}

// Picks an entry by clicking it in the open list.
inline void PickEntry(QQuickWindow& window, QQuickItem& combo, size_t count, int index) {
  const auto entries = OpenEntries(window, combo, count);
  ASSERT_GT(entries.size(), static_cast<size_t>(index));
  ClickAt(window, *entries[static_cast<size_t>(index)]);
  ASSERT_TRUE(WaitFor([&combo, index] { return combo.property("currentIndex").toInt() == index; }));
  auto* popup = combo.property("popup").value<QObject*>();
  ASSERT_TRUE(WaitFor([popup] { return !popup->property("visible").toBool(); }));
}

}  // namespace Quorvelle::App::Views::Testing
