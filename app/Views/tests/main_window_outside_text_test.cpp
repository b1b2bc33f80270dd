// Text from a hostile server as the real main window lays it out: a megabyte
// in every field shows bounded; line breaks, control characters and
// directional overrides in a name neither break its row nor reorder it, and
// what cannot be seen in a name shows; names and tab titles wider than their
// place end in an ellipsis; a line taller than the chat stays inside it.
// Events arrive through the fake native library and the view model's pump.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <initializer_list>
#include <string>
#include <utility>

#include "app/Models/DisplayText.h"
#include "app/Views/tests/support/main_window_fixture.h"
#include "interop/QvCommand.h"
#include "interop/tests/fake_native_api.h"

namespace Quorvelle::App::Views {
namespace {

using Interop::QvCommand;
using Models::DisplayText::kMaxMessage;
using Models::DisplayText::kMaxOneLine;
using Models::DisplayText::kMessageCut;
using Testing::VisitItems;
using Testing::WaitFor;

// Sends server commands through the fake native library's queue, lets the view model pump them,
// and reads back what the open window holds. Helpers walk the item tree and return names, tab
// labels, chat rows and information lines as strings; items are recognised by object name or by
// the start of their class name, since QML adds a suffix to it. Chat text is read both from the
// model and from the rows the view made, so an error in either shows. The later tests measure item
// positions and compare pictures, because text alone cannot show drawing outside an item's place.
bool IsA(QQuickItem* item, const char* type) { return QByteArray(item->metaObject()->className()).startsWith(type); }

// A text short enough for a failure message: its start, its end, its length.
std::string Brief(const QString& text) {
  // Up to 80 units are printed whole. Anything longer keeps 30 units from each end and its length,
  // so an uncut megabyte would print as two short pieces and "(1048576 units)".
  if (text.size() <= 80) return text.toStdString();
  return (text.left(30) + QStringLiteral(" ... ") + text.right(30)).toStdString() + " (" + std::to_string(text.size()) +
         " units)";
}

::testing::AssertionResult Same(const QStringList& shown, const QStringList& expected) {
  // A failure prints both lists through Brief, where a plain equality check would put the full
  // texts, possibly megabytes, into the log.
  if (shown == expected) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "shown:";
  for (const QString& text : shown) failure << "\n  " << Brief(text);
  failure << "\nexpected:";
  for (const QString& text : expected) failure << "\n  " << Brief(text);
  return failure;
}
::testing::AssertionResult Same(const QString& shown, const QString& expected) {
  return Same(QStringList(shown), QStringList(expected));
}

class OutsideTextTest : public Testing::MainWindowTest {
 protected:
  // Connecting already provides Lobby as channel 10, which the tests use without creating it. The
  // users they add start at client id 3.
  void SetUp() override {
    Open();
    h_.Connected();
  }

  // Queued as the native side queues a server's commands, then one tick.
  void Arrive(std::initializer_list<QvCommand> events) {
    // Commands go in as serialized text, so the values also pass through the escaping and parsing
    // that a real server's text would meet. The whole batch is queued before the single pump.
    for (const QvCommand& event : events) Interop::Testing::Fake().events.push_back(event.Serialize().toStdString());
    vm_->Pump();
  }

  static QvCommand Command(const char* name, std::initializer_list<std::pair<const char*, QString>> pairs) {
    QvCommand command{QString::fromLatin1(name)};
    for (const auto& [key, value] : pairs) command.Set(QString::fromLatin1(key), value);
    return command;
  }

  // Takes the first visible item with that name. A part that is not there gives "(missing)", which
  // stays distinct from a part that is there but empty.
  QString TextOfPart(QQuickItem* root, const char* part) {
    QQuickItem* found = nullptr;
    VisitItems(root, [&](QQuickItem* item) {
      if (!found && item->objectName() == QLatin1String(part) && item->isVisible()) found = item;
    });
    return found ? found->property("text").toString() : QStringLiteral("(missing)");
  }
  QString NameInRow(const Models::TreeNode* node) { return TextOfPart(WaitForRowOf(node), "NodeName"); }

  // Reads the label property and not the drawn text, so a title that the strip shortens with an
  // ellipsis still comes back whole.
  QStringList TabLabels() {
    QStringList labels;
    VisitItems(Named("ChatTabs"), [&](QQuickItem* item) {
      if (IsA(item, "ChatTabButton")) labels << item->property("label").toString();
    });
    return labels;
  }
  // The active tab's rows as "sender|text", as the chat view's model hands
  // them to its delegates.
  QStringList ChatRows() {
    const auto* model = Named("ChatLines")->property("model").value<QAbstractItemModel*>();
    const QHash<int, QByteArray> roles = model->roleNames();
    // Looks the role numbers up by name, so the test depends on the names the delegates use and
    // not on the model's numbering.
    const int sender = roles.key("senderText"), text = roles.key("text");
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
      const QModelIndex index = model->index(row, 0);
      rows << model->data(index, sender).toString() + u'|' + model->data(index, text).toString();
    }
    return rows;
  }
  // The rows the chat view has made, as "sender|text".
  QStringList MadeRows() {
    // A list view makes delegates only for rows in or near its visible part, so this can hold
    // fewer rows than ChatRows. That is why ShowsRow looks for one row instead of comparing whole
    // lists.
    QStringList rows;
    VisitItems(Named("ChatLines"), [&](QQuickItem* item) {
      if (IsA(item, "ChatLineRow") && item->isVisible()) {
        rows << TextOfPart(item, "LineSender") + u'|' + TextOfPart(item, "LineText");
      }
    });
    return rows;
  }
  ::testing::AssertionResult ShowsRow(const QString& row) {
    if (WaitFor([&] { return MadeRows().contains(row); })) return ::testing::AssertionSuccess();
    // Reached only after the wait has run out; comparing again builds a message listing the rows
    // that were there.
    return Same(MadeRows(), {row});
  }
  QStringList InfoLines() {
    QStringList lines;
    VisitItems(Named("InfoPanel"), [&](QQuickItem* item) {
      if (item->objectName() == QLatin1String("InfoLine")) lines << item->property("text").toString();
    });
    return lines;
  }
  // The longest text any text item of the window shows.
  qsizetype LongestShown() {
    // Counts the text property of each Text item, which stays whole even when drawn with an
    // ellipsis. The bound thus covers what the window has to lay out, not just what fits on
    // screen.
    qsizetype longest = 0;
    VisitItems(Window().contentItem(), [&](QQuickItem* item) {
      if (item->inherits("QQuickText")) longest = std::max(longest, item->property("text").toString().size());
    });
    return longest;
  }
};

TEST_F(OutsideTextTest, AMegabyteInEveryFieldIsShownBoundedAndMarkedAsCut) {
  const QString huge(1 << 20, u'w');
  // The ellipsis counts towards the limit: kMaxOneLine - 1 letters and one ellipsis make exactly
  // kMaxOneLine units.
  const QString name = QString(kMaxOneLine - 1, u'w') + QChar(0x2026);
  const QString mark = kMessageCut.toString();
  const auto message = [&](const QString& start) {
    // A prefix takes its share of the limit as well, so prefix, letters and cut mark together
    // always come to kMaxMessage units.
    return start + QString(kMaxMessage - mark.size() - start.size(), u'w') + mark;
  };

  Arrive({Command("serverupdated", {{"server", huge}, {"motd", huge}}),
          Command("channellist", {{"cid", QStringLiteral("10")}, {"name", QStringLiteral("Lobby")}, {"topic", huge}}),
          Command("userjoined",
                  {{"clid", QStringLiteral("3")}, {"name", huge}, {"cid", QStringLiteral("10")}, {"uid", huge}}),
          Command("chat", {{"scope", QStringLiteral("2")},
                           {"cid", QStringLiteral("10")},
                           {"from", huge},
                           {"fromuid", QStringLiteral("u3")},
                           {"msg", huge}}),
          Command("error", {{"id", QStringLiteral("1")}, {"msg", huge}})});
  const auto client = h_.ClientById(3);
  ASSERT_TRUE(client);
  vm_->SetActiveTab(vm_->TabForUser(*client).get());
  // The user's tab was only activated to open it. With Lobby active again, the strip holds the
  // server's, Lobby's and the user's tab, in the order the labels are checked in.
  vm_->SetActiveTab(vm_->TabForChannel(10, false).get());
  vm_->SetSelectedNode(client.get());

  EXPECT_TRUE(Same(NameInRow(&vm_->ServerRoot()), name));
  EXPECT_TRUE(Same(NameInRow(client.get()), name));
  // The topic is cut on its own before the brackets and number go round it, so the whole detail is
  // six units longer than the one-line limit.
  EXPECT_TRUE(Same(TextOfPart(WaitForRowOf(vm_->Channels().Find(10).get()), "NodeDetail"), "[3] [" + name + u']'));
  EXPECT_TRUE(Same(TabLabels(), QStringList({name, "Lobby", name})));
  // System lines have an empty sender and so begin with the bar. The name is cut before " joined."
  // is added, so the ending survives even the longest name.
  EXPECT_TRUE(Same(ChatRows(), QStringList({u'|' + name + " joined.", u'<' + name + ">|" + message(QString())})));
  EXPECT_TRUE(ShowsRow(u'<' + name + ">|" + message(QString())));
  EXPECT_TRUE(Same(TextOfPart(Named("InfoPanel"), "InfoTitle"), name));
  EXPECT_TRUE(Same(InfoLines(), QStringList({"User", "Id: " + name})));
  // The error was the last command in the batch, and its message stands here without a prefix, cut
  // as a single line although the chat allows it more room.
  EXPECT_TRUE(Same(Named("StatusText")->property("text").toString(), name));
  EXPECT_LE(LongestShown(), kMaxMessage);

  vm_->SetSelectedNode(vm_->Channels().Find(10).get());
  // The panel may update after the selection does. The wait's result is not used, because the
  // check below reports what was really shown.
  WaitFor([&] { return InfoLines().value(0) == name; });
  EXPECT_TRUE(Same(InfoLines().value(0), name));
  vm_->SetSelectedNode(&vm_->ServerRoot());
  WaitFor([&] { return InfoLines().value(1) == message(QString()); });
  // The server's message of the day gets the longer message limit, unlike the topic above, which
  // is held to one line.
  EXPECT_TRUE(Same(InfoLines().value(1), message(QString())));

  // The kick shows the server tab with every long line the server sent.
  Arrive({Command("kicked", {{"reason", huge}})});
  // No tab is chosen here: the kick itself must bring up the server tab. Its last two rows are the
  // earlier error and then the reason for the kick.
  const QStringList server_rows = ChatRows();
  EXPECT_TRUE(Same(
      server_rows.mid(server_rows.size() - 2),
      QStringList({u'|' + message(QStringLiteral("Server: ")), u'|' + message(QStringLiteral("You were kicked: "))})));
  EXPECT_TRUE(ShowsRow(server_rows.value(server_rows.size() - 2)));
  // "Kicked: " takes 8 units and the ellipsis 1, so kMaxOneLine - 9 letters of the reason fill the
  // line exactly to its limit.
  EXPECT_TRUE(
      Same(Named("StatusText")->property("text").toString(), "Kicked: " + name.left(kMaxOneLine - 9) + QChar(0x2026)));
  EXPECT_LE(LongestShown(), kMaxMessage);
}

TEST_F(OutsideTextTest, ANameStaysOnOneLineInItsOwnOrderAndShowsWhatCannotBeSeen) {
  struct Case {
    const char* what;
    QString name;
    QString shown;
  };
  // Line breaks and control characters become one space each, so a carriage return with a line
  // feed gives two. A space left at the end would go unnoticed and is written as its code point,
  // as are direction marks and zero-width characters. A name with nothing visible gets a fixed
  // text, and of 300 accents stacked on one letter four remain.
  const Case cases[] = {
      {"line feed", QStringLiteral("ann\nbob"), QStringLiteral("ann bob")},
      {"carriage return", QStringLiteral("ann\r\nbob"), QStringLiteral("ann  bob")},
      {"line and paragraph separators", QStringLiteral(u"ann\u2028bob\u2029"), QStringLiteral("ann bob<U+0020>")},
      {"vertical tab and form feed", QStringLiteral("ann\vbob\f"), QStringLiteral("ann bob<U+0020>")},
      {"escape and tab", QStringLiteral("ann\x1b\tbob"), QStringLiteral("ann  bob")},
      {"right-to-left override", QStringLiteral(u"admin\u202e)lmth.exe"), QStringLiteral("admin<U+202E>)lmth.exe")},
      {"isolate left open", QStringLiteral(u"\u2067evil"), QStringLiteral("<U+2067>evil")},
      {"right-to-left mark", QStringLiteral(u"\u200fann"), QStringLiteral("<U+200F>ann")},
      {"zero-width space", QStringLiteral(u"ann\u200b"), QStringLiteral("ann<U+200B>")},
      {"nothing to see", QStringLiteral(u"\u2800 \u3000"), QStringLiteral("(no visible name)")},
      {"marks stacked on a letter", u'a' + QString(300, QChar(0x0301)), u'a' + QString(4, QChar(0x0301))},
  };
  // Each case joins as a new client with its own id, so its private tab starts empty and the rows
  // of earlier cases cannot satisfy a later check.
  int clid = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString id = QString::number(clid++);
    // The chat carries the same "u" + id as the join, which ties it to that user's tab. Its text
    // holds an override and a line break on purpose, since messages follow other rules than names.
    Arrive({Command("userjoined", {{"clid", id}, {"name", c.name}, {"cid", QStringLiteral("10")}, {"uid", "u" + id}}),
            Command("chat", {{"scope", QStringLiteral("1")},
                             {"from", c.name},
                             {"fromuid", "u" + id},
                             {"msg", QStringLiteral(u"hi \u202eolleh\nsecond line")}})});
    const auto client = h_.ClientById(static_cast<uint16_t>(id.toUInt()));
    ASSERT_TRUE(client);
    vm_->SetSelectedNode(client.get());
    const auto tab = vm_->TabForUser(*client);
    vm_->SetActiveTab(tab.get());

    EXPECT_EQ(NameInRow(client.get()), c.shown);
    EXPECT_TRUE(TabLabels().contains(c.shown)) << TabLabels().join(u',').toStdString();
    // In a message the override is dropped without a trace and the line break stays, whereas a
    // name shows the override as a code point and turns the break into a space.
    const QString said = u'<' + c.shown + QStringLiteral(">|hi olleh\nsecond line");
    // Compares the whole list: the user's tab must hold this one message and nothing else.
    EXPECT_EQ(ChatRows(), QStringList(said));
    EXPECT_TRUE(ShowsRow(said));
    EXPECT_EQ(TextOfPart(Named("InfoPanel"), "InfoTitle"), c.shown);
    // The join was reported in the channel and not in the private tab, so Lobby has to be shown
    // before its row can be found.
    vm_->SetActiveTab(vm_->TabForChannel(10, false).get());
    EXPECT_TRUE(ChatRows().contains(u'|' + c.shown + QStringLiteral(" joined.")));
    EXPECT_TRUE(ShowsRow(u'|' + c.shown + QStringLiteral(" joined.")));
  }

  Arrive({Command("serverupdated", {{"server", QStringLiteral(u"\u202eREVRES")}})});
  // The server's name appears in the tree, on its tab and in the status text, and each of the
  // three must show the override instead of obeying it.
  EXPECT_EQ(NameInRow(&vm_->ServerRoot()), QStringLiteral("<U+202E>REVRES"));
  EXPECT_EQ(TabLabels().value(0), QStringLiteral("<U+202E>REVRES"));
  EXPECT_EQ(Named("StatusText")->property("text").toString(), QStringLiteral("Connected to <U+202E>REVRES"));
}

// Rows and tab titles wider than their place end in an ellipsis inside it.
TEST_F(OutsideTextTest, WideNamesEndInAnEllipsisWithinTheirPlace) {
  const QString wide(100, u'W');
  Arrive({Command("serverupdated", {{"server", QString(200000, u'S')}}),
          Command("userjoined", {{"clid", QStringLiteral("3")},
                                 {"name", wide},
                                 {"cid", QStringLiteral("10")},
                                 {"uid", QStringLiteral("u3")},
                                 {"away", QStringLiteral("1")}})});
  // With Lobby's tab active, the server's very long title belongs to an unchecked tab, which the
  // strip part below relies on to tell the two apart.
  vm_->SetActiveTab(vm_->TabForChannel(10, true).get());
  QQuickItem* tree = Named("ServerTree");
  const auto client = h_.ClientById(3);
  ASSERT_TRUE(tree && client);
  for (const Models::TreeNode* node :
       {static_cast<const Models::TreeNode*>(&vm_->ServerRoot()), static_cast<const Models::TreeNode*>(client.get())}) {
    SCOPED_TRACE(node->DisplayName().left(10).toStdString());
    QQuickItem* row = WaitForRowOf(node);
    ASSERT_TRUE(row);
    QQuickItem* name = PartOf(row, "NodeName");
    QQuickItem* detail = PartOf(row, "NodeDetail");
    ASSERT_TRUE(name && detail);
    EXPECT_TRUE(name->property("truncated").toBool());
    // Right edges are mapped into the tree's own coordinates, because a row's indentation moves
    // its parts and their widths alone would not show an overrun.
    EXPECT_LE(name->mapToItem(tree, {name->width(), 0}).x(), tree->width());
    EXPECT_LE(detail->mapToItem(tree, {detail->width(), 0}).x(), tree->width());
    // A short detail must keep its full width and a longer one at least 20 pixels: 12 wanted means
    // 12 kept, 90 wanted means 20 or more. The long name may not squeeze it out.
    EXPECT_GE(detail->width(), std::min(detail->implicitWidth(), 20.0)) << "the detail keeps room";
  }

  QQuickItem* strip = Named("ChatTabs");
  ASSERT_TRUE(strip);
  QQuickItem* server_tab = nullptr;
  QQuickItem* shown_tab = nullptr;
  // No private chat has arrived, so the strip holds just two tabs: the checked one is Lobby's and
  // the other is the server's. A further unchecked tab would overwrite server_tab.
  VisitItems(strip, [&](QQuickItem* item) {
    if (!IsA(item, "ChatTabButton")) return;
    (item->property("checked").toBool() ? shown_tab : server_tab) = item;
  });
  ASSERT_TRUE(server_tab && shown_tab);
  EXPECT_LE(server_tab->width(), 300);
  EXPECT_TRUE(server_tab->property("contentItem").value<QQuickItem*>()->property("truncated").toBool());
  // The server's tab stands first, so this also shows that its long title does not push the active
  // tab out of the strip.
  EXPECT_LE(shown_tab->mapToItem(strip, {shown_tab->width(), 0}).x(), strip->width());
}

// A chat line taller than the chat view stays inside the view: the tab strip
// above it and the input below it look the same whether it is there or
// not, at the end of the chat and scrolled to the middle of the line.
TEST_F(OutsideTextTest, ALineTallerThanTheChatStaysInsideIt) {
  // The three texts grow tall in different ways: 101 short lines from explicit breaks, 800 words
  // with 799 spaces that must wrap, and a run of one very wide character with no space to break
  // at.
  QStringList rows;
  for (int i = 0; i < 101; ++i) rows << QStringLiteral("row %1").arg(i);
  QStringList words;
  for (int i = 0; i < 800; ++i) words << QStringLiteral("word");
  struct Case {
    const char* name;
    QString text;
  };
  const Case cases[] = {
      {"a message of 101 lines", rows.join(u'\n')},
      {"a message of 4,000 characters", words.join(u' ')},
      {"a run of the widest ligature", QString(3840, QChar(0xFDFD))},
  };
  QQuickItem* strip = Named("ChatTabs");
  QQuickItem* input = Named("ChatInput");
  QQuickItem* list = Named("ChatLines");
  ASSERT_TRUE(strip && input && list);
  // Rounds outwards to whole pixels, so the picture takes in the item's partly covered edges,
  // where a line drawn too far would show first.
  const auto region = [&](QQuickItem* item) {
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return box.toAlignedRect();
  };
  // Both regions are cut from a single grab, so they show the same frame.
  const auto picture = [&] {
    const QImage whole = Testing::Grab(Window());
    return std::pair(whole.copy(region(strip)), whole.copy(region(input)));
  };
  int clid = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tab = vm_->TabForChannel(10, true);
    vm_->SetActiveTab(tab.get());
    tab->AddSystem(QStringLiteral("before"));
    // The view has to catch up with the model before the picture is taken, or the baseline could
    // show an earlier state.
    ASSERT_TRUE(WaitFor([&] { return list->property("count").toInt() == tab->Lines().Count(); }));
    // The reference for this case, taken after the tab is active and its short line is in, so that
    // the tall message is the only thing added before the next pictures.
    const auto clean = picture();

    const QString id = QString::number(clid++);
    Arrive({Command("chat", {{"scope", QStringLiteral("2")},
                             {"cid", QStringLiteral("10")},
                             {"from", QStringLiteral("bob")},
                             {"fromuid", "u" + id},
                             {"msg", c.text}})});
    ASSERT_TRUE(WaitFor([&] { return list->property("count").toInt() == tab->Lines().Count(); }));
    // This is a method of the QML list view with no public C++ counterpart, so it is called by
    // name.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    const qreal end = list->property("contentY").toReal();
    const auto at_end = picture();
    EXPECT_TRUE(at_end.first == clean.first) << "drawn over the tab strip at the end";
    EXPECT_TRUE(at_end.second == clean.second) << "drawn over the input at the end";

    // At the end, the tall line can run past only the top edge, towards the tabs. Half a view
    // further up it also runs past the bottom edge, towards the input, so both neighbours are put
    // to the test.
    list->setProperty("contentY", end - list->height() / 2);
    const auto scrolled = picture();
    EXPECT_TRUE(scrolled.first == clean.first) << "drawn over the tab strip, scrolled";
    EXPECT_TRUE(scrolled.second == clean.second) << "drawn over the input, scrolled";
  }
}

// However many private tabs a server's people open, each tab of the strip
// keeps a place of its own: none is drawn over another.
TEST_F(OutsideTextTest, ManyTabsNeverDrawOverEachOther) {
  // Ids 3 to 32 give 30 users, and each one's private message opens a tab. With the server's and
  // Lobby's tabs that makes the 32 waited for below.
  for (int id = 3; id < 33; ++id) {
    const QString clid = QString::number(id);
    Arrive({Command("userjoined",
                    {{"clid", clid}, {"name", "p" + clid}, {"cid", QStringLiteral("10")}, {"uid", "u" + clid}}),
            Command("chat", {{"scope", QStringLiteral("1")},
                             {"from", "p" + clid},
                             {"fromuid", "u" + clid},
                             {"msg", QStringLiteral("hi")}})});
  }
  QList<QQuickItem*> buttons;
  WaitFor([&] {
    // Each try starts from an empty list, otherwise tabs found on an earlier try would be counted
    // again and reach 32 too soon.
    buttons.clear();
    VisitItems(Named("ChatTabs"), [&](QQuickItem* item) {
      if (IsA(item, "ChatTabButton") && item->isVisible()) buttons << item;
    });
    return buttons.size() >= 32;
  });
  ASSERT_GE(buttons.size(), 32);
  // The places of the tabs as the next frame draws them.
  Testing::Grab(Window());
  QStringList overlaps;
  // Each pair is compared once, 496 pairs for 32 tabs, so an overlap between tabs that are not
  // neighbours is found too.
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    const QRectF first = buttons[i]->mapRectToScene(QRectF(0, 0, buttons[i]->width(), buttons[i]->height()));
    for (qsizetype j = i + 1; j < buttons.size(); ++j) {
      const QRectF second = buttons[j]->mapRectToScene(QRectF(0, 0, buttons[j]->width(), buttons[j]->height()));
      // Half a pixel is allowed for rounding where two tabs touch. Rectangles that do not meet,
      // such as tabs on separate lines, have an empty intersection of width 0.
      if (first.intersected(second).width() > 0.5) {
        // Overlaps are gathered and not failed one by one, so a single message names all the
        // pairs.
        overlaps << buttons[i]->property("label").toString() + QStringLiteral(" under ") +
                        buttons[j]->property("label").toString();
      }
    }
  }
  EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join(u',').toStdString();
}

}  // namespace
}  // namespace Quorvelle::App::Views
