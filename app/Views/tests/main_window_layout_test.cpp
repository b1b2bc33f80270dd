// The main window's layout over the real view model: geometry, the named
// elements, and the splitters at start.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "app/Views/tests/support/main_window_fixture.h"

namespace Quorvelle::App::Views {
namespace {

using Testing::MainWindowTest;
using Testing::WaitFor;

TEST_F(MainWindowTest, OpensAt1080By720WithItsMinimumAndNamedElements) {
  Open();
  EXPECT_EQ(Window().title(), "Quorvelle");
  EXPECT_EQ(Window().size(), QSize(1080, 720));
  EXPECT_EQ(Window().minimumSize(), QSize(720, 480));
  EXPECT_FALSE(Window().icon().isNull());
  EXPECT_EQ(Window().icon().availableSizes().value(0), QSize(64, 64));
  for (const char* name : {"Acrylic", "ServerTree", "ChatTabs", "ChatScroll", "ChatLines", "ChatInput"}) {
    EXPECT_TRUE(Named(name)) << name;
  }
  // The interface font is Inter, really installed, at 12 pixels.
  const QFont font = Named("StatusText")->property("font").value<QFont>();
  EXPECT_EQ(QFontInfo(font).family(), "Inter");
  EXPECT_EQ(font.pixelSize(), 12);
  EXPECT_FALSE(Named("Acrylic")->isEnabled()) << "the backdrop takes no pointer input";
}

// The sign-in button shows its whole text wherever the toolbar has room, and
// at the narrowest window gives way without covering its neighbours, with a
// shorter text that is still whole.
TEST_F(MainWindowTest, SignInShowsItsWholeTextWhereTheToolbarHasRoom) {
  Open();
  QQuickItem* button = Named("SignInButton");
  QQuickItem* theme = Named("ThemeButton");
  ASSERT_TRUE(button && theme);
  auto* label = button->property("contentItem").value<QQuickItem*>();
  ASSERT_TRUE(label);
  ASSERT_EQ(label->property("text").toString(), QStringLiteral("Sign in with Steam"));
  auto resize = [this](QSize size) {
    QSignalSpy rendered(&Window(), &QQuickWindow::afterRendering);
    Window().resize(size);
    return WaitFor([&] { return Window().size() == size && rendered.count() > 0; });
  };
  for (const QSize size : {QSize(1080, 720), QSize(1280, 800)}) {
    SCOPED_TRACE(size.width());
    ASSERT_TRUE(resize(size));
    EXPECT_FALSE(label->property("truncated").toBool()) << "shown " << label->width() << " of "
                                                        << label->implicitWidth() << " pixels";
  }
  ASSERT_TRUE(resize(QSize(720, 480)));
  const qreal theme_right = theme->mapToScene({theme->width(), 0}).x();
  EXPECT_GE(button->mapToScene({0, 0}).x(), theme_right);
  EXPECT_LE(button->mapToScene({button->width(), 0}).x(), Window().width());
  EXPECT_EQ(label->property("text").toString(), QStringLiteral("Sign in"));
  EXPECT_FALSE(label->property("truncated").toBool())
      << "shown " << label->width() << " of " << label->implicitWidth() << " pixels";
  ASSERT_TRUE(resize(QSize(1080, 720)));
  EXPECT_EQ(label->property("text").toString(), QStringLiteral("Sign in with Steam"));
}

// A dragged splitter keeps the share it was given while the window changes
// size along its axis, instead of going back to the share it started with.
TEST_F(MainWindowTest, DraggedSplittersKeepTheirShareAcrossResizes) {
  struct Case {
    const char* name;
    const char* first;   // the panel before the handle
    const char* second;  // the panel after it
    Qt::Orientation orientation;
    QPoint drag;
    QSize resized;
  };
  const Case cases[] = {
      {"tree beside information", "TreePanel", "InfoPanel", Qt::Horizontal, {-200, 0}, {1180, 720}},
      {"upper area over the chat", "UpperSplit", "ChatPanel", Qt::Vertical, {0, 120}, {1080, 620}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    QQuickItem* first = Named(c.first);
    QQuickItem* second = Named(c.second);
    ASSERT_TRUE(first && second);
    const auto share = [&] {
      return c.orientation == Qt::Horizontal ? first->width() / (first->width() + second->width())
                                             : first->height() / (first->height() + second->height());
    };
    const qreal start = share();
    // The middle of the 6-pixel track between the two panels.
    const QPointF track = c.orientation == Qt::Horizontal
                              ? first->mapToScene({first->width() + 3, first->height() / 2})
                              : first->mapToScene({first->width() / 2, first->height() + 3});
    const QPoint from = track.toPoint();
    QTest::mousePress(&Window(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(&Window(), from + c.drag * step / 10);
    QTest::mouseRelease(&Window(), Qt::LeftButton, Qt::NoModifier, from + c.drag);
    ASSERT_TRUE(WaitFor([&] { return std::abs(share() - start) > 0.05; })) << "the drag moved nothing";
    const qreal dragged = share();

    QSignalSpy rendered(&Window(), &QQuickWindow::afterRendering);
    Window().resize(c.resized);
    ASSERT_TRUE(WaitFor([&] { return Window().size() == c.resized && rendered.count() > 0; }));
    EXPECT_NEAR(share(), dragged, 0.01) << "started at " << start;
  }
}

TEST_F(MainWindowTest, SplittersStartAtThreeToOneAndThreeToTwoWithClearSixPixelTracks) {
  Open();
  QQuickItem* tree = Named("TreePanel");
  QQuickItem* info = Named("InfoPanel");
  QQuickItem* chat = Named("ChatPanel");
  QQuickItem* upper = Named("UpperSplit");
  ASSERT_TRUE(tree && info && chat && upper);
  EXPECT_NEAR(tree->width() / info->width(), 3.0, 0.02);
  EXPECT_NEAR(upper->height() / chat->height(), 1.5, 0.02);
  const qreal column_gap = info->mapToScene({0, 0}).x() - tree->mapToScene({tree->width(), 0}).x();
  const qreal row_gap = chat->mapToScene({0, 0}).y() - upper->mapToScene({0, upper->height()}).y();
  EXPECT_EQ(column_gap, 6);
  EXPECT_EQ(row_gap, 6);
  // The tracks let the backdrop through.
  const QColor backdrop = Themes::Theme::Instance().QvAcrylicTint();
  EXPECT_TRUE(Testing::Near(Testing::PixelOf(Window(), *tree, {tree->width() + 3, tree->height() / 2}), backdrop));
  EXPECT_TRUE(Testing::Near(Testing::PixelOf(Window(), *chat, {chat->width() / 2, -3}), backdrop));
}

// A switch of variant repaints the open window: the backdrop, the chat
// background and the level bar take the new palette's values.
TEST_F(MainWindowTest, ThemeSwitchRepaintsTheOpenWindow) {
  Open();
  h_.Connected();
  Interop::Testing::Fake().input_level_db = -30;
  vm_->Pump();
  QQuickItem* acrylic = Named("Acrylic");
  QQuickItem* chat = Named("ChatScroll");
  QQuickItem* bar = Named("LevelBar");
  ASSERT_TRUE(acrylic && chat && bar);
  for (const char* variant : {"Light", "Dark", "Light"}) {
    SCOPED_TRACE(variant);
    Themes::Theme::Instance().ApplyTheme(QString::fromLatin1(variant));
    const Themes::Palette& p = Themes::Theme::Instance().Colours();
    // Beside the panels only the backdrop shows.
    EXPECT_TRUE(Testing::Near(Testing::PixelOf(Window(), *acrylic, {3, 300}), p.QvAcrylicTint));
    // The chat background over its panel over the backdrop.
    const QColor chat_colour = Testing::Over(p.QvChatBackground, Testing::Over(p.QvPanelBackground, p.QvAcrylicTint));
    EXPECT_TRUE(
        Testing::Near(Testing::PixelOf(Window(), *chat, {chat->width() / 2, chat->height() - 10}), chat_colour));
    EXPECT_TRUE(Testing::Near(Testing::PixelOf(Window(), *bar, {bar->width() / 2, 4}), p.QvTalking));
  }
}

}  // namespace
}  // namespace Quorvelle::App::Views
