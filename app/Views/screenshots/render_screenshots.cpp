// Renders the windows in fixed fixture states to PNG files, offscreen, for a
// person to look at: the main window in both themes at two sizes, the tree's
// context menu for a non-admin, the tree after a move into an empty channel
// and back, the three dialogs, the hostile texts, names that differ only by
// what cannot be seen and lines taller or wider than the chat, the
// connect window with and without saved servers and the options window in
// both themes.
// Usage: qv_screenshots <output folder>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/Services/SignIn/SteamSession.h"
#include "app/Themes/Theme.h"
#include "app/Views/ConnectWindow.h"
#include "app/Views/Dialogs.h"
#include "app/Views/MainWindow.h"
#include "app/Views/MainWindowActions.h"
#include "app/Views/OptionsWindow.h"
#include "app/Views/ViewSetup.h"
#include "app/Views/tests/support/silent_actions.h"
#include "app/tests/support/view_model_harness.h"
#include "interop/QvCommand.h"

namespace Quorvelle::App::Views {
namespace {

using Interop::QvCommand;

// Builds view models over the fake native library, puts real windows on them and writes each
// window as a PNG into one folder. Each public picture method stands alone: it makes its own
// harness or settings, opens windows on the shared QML engine, waits until what it wants to show
// is there, and saves. Waits and look-ups go through Check, which prints what was missing and sets
// a flag that stays set, so a method can give up while the next still runs and main reports the
// failure at the end. The theme is shared by the whole process, so a method that changes it puts
// the dark one back for those after it.
class Renderer {
 public:
  // Members are built in the order they are declared, so engine_ exists by the time dialogs_ takes
  // it, whatever the order written here.
  explicit Renderer(QString folder) : folder_(std::move(folder)), dialogs_(engine_) { PrepareEngine(engine_); }

  // True from the first failed Check on; nothing sets it back, and main turns it into exit code 1.
  bool failed() const { return failed_; }

  // A connected server: a locked channel with a topic and a limit, clients
  // in every status colour, a system line, a long line, an unread tab and a
  // private tab.
  void ShowcaseState(App::Testing::ViewModelHarness& h) {
    // The caller must have called Make() already, since everything below works on the view model
    // that h.vm() returns.
    h.Connected();
    // Four events. Within one, "|" starts the next row and "\s" stands for a space. The pieces of
    // a list are neighbouring literals joined by the compiler, so a comma between them would cut
    // the list into two events. The channels come before the users whose cid names them.
    h.Handle({"welcome server=Quorvelle\\sLounge perms=speak=1", "serverupdated max_users=32",
              "channellist cid=10 name=Lobby topic=Friday\\sgames locked=1 max_users=8"
              "|cid=11 name=Music topic= locked=0 max_users=0|cid=12 name=Quiet\\sroom topic= locked=0 max_users=0",
              "userlist clid=1 name=me cid=10 uid=own-uid|clid=2 name=Echo cid=10 uid=echo-uid talking=1"
              "|clid=3 name=Mika cid=10 uid=mika mic_muted=1|clid=4 name=Sol cid=10 uid=sol away=1"
              "|clid=5 name=Guest cid=10 uid=guest can_speak=0|clid=6 name=Ada cid=11 uid=ada admin=1"});
    auto& vm = h.vm();
    vm.ServerTab().AddSystem(QStringLiteral("Connected to Quorvelle Lounge."));
    auto lobby = vm.TabForChannel(10, true);
    lobby->AddSystem(QStringLiteral("You joined Lobby."));
    Say(*lobby, "Echo", "Anyone up for a round tonight?");
    Say(*lobby, "Mika",
        "Sure. This message is long on purpose, so that the chat shows how a line wraps within its column while "
        "the time and the sender stay at the top of the line; it goes on for a while longer than one row can "
        "hold, and then a little more, to make the wrapping plain to see.");
    Say(*lobby, "me", "Count me in.");
    // clid 2 is Echo in the user list above.
    auto private_tab = vm.TabForUser(*h.ClientById(2));
    Say(*private_tab, "Echo", "psst");
    vm.SetActiveTab(lobby.get());
    // The unread marks go on the two tabs that are not the active one.
    vm.ServerTab().SetHasUnread(true);
    private_tab->SetHasUnread(true);
    vm.SetSelectedNode(h.ChannelById(10).get());
    Interop::Testing::Fake().input_level_db = -22;
    Interop::Testing::Fake().ping = 38;
    // Callers have stopped the pump timer, so the tick is made by hand, after the fake's level and
    // ping are set.
    vm.Pump();
  }

  // Two themes at two sizes make four pictures, "main-dark-1280x800" to "main-light-720x480", each
  // from a new harness so that nothing carries over.
  void MainWindows() {
    for (const char* variant : {"dark", "light"}) {
      for (const QSize size : {QSize(1280, 800), QSize(720, 480)}) {
        App::Testing::ViewModelHarness h;
        // With the timer stopped the view model is pumped only where the code here does it, which
        // keeps the state fixed while the picture is taken.
        h.Make().PumpTimer().stop();
        ShowcaseState(h);
        Themes::Theme::Instance().ApplyTheme(QString::fromLatin1(variant));
        MainWindow window(engine_, h.vm(), actions_);
        if (!Show(window, size)) return;
        Save(*window.Window(),
             QStringLiteral("main-%1-%2x%3").arg(QLatin1String(variant)).arg(size.width()).arg(size.height()));
      }
    }
    // The theme outlives the windows; without this the methods that choose none, such as
    // ContextMenu, would be drawn in the light one.
    Themes::Theme::Instance().ApplyTheme(QStringLiteral("Dark"));
  }

  // The keyboard's focus mark on a toolbar button, in the server tree and on
  // a chat tab, and on the button a menu closed by Escape gives the keyboard
  // back to, in both variants.
  void FocusedControls() {
    for (const char* variant : {"dark", "light"}) {
      App::Testing::ViewModelHarness h;
      h.Make().PumpTimer().stop();
      ShowcaseState(h);
      Themes::Theme::Instance().ApplyTheme(QString::fromLatin1(variant));
      MainWindow window(engine_, h.vm(), actions_);
      if (!Show(window, QSize(1080, 720))) return;
      // Stays null when the tab bar or its second tab is missing, and the Check in the loop below
      // then reports it.
      QQuickItem* tab = nullptr;
      if (QQuickItem* tabs = window.Find(QStringLiteral("ChatTabs"))) {
        // Called by name through the meta-object, so no C++ type of the tab bar is needed. Indexes
        // start at 0, so 1 is the second tab.
        QMetaObject::invokeMethod(tabs, "itemAt", Q_RETURN_ARG(QQuickItem*, tab), Q_ARG(int, 1));
      }
      const std::pair<QQuickItem*, const char*> shots[] = {
          {window.Find(QStringLiteral("ConnectButton")), "button"},
          {window.Find(QStringLiteral("ServerTree")), "tree-row"},
          {tab, "tab"},
      };
      // The name serves twice, as the text of a failed Check and as part of the file name, as in
      // "focused-tree-row-dark".
      for (const auto& [control, name] : shots) {
        if (!Check(control != nullptr, name)) return;
        // The reason matters: Qt Quick Controls show their focus mark for focus that came by
        // keyboard, not for focus given without such a reason.
        control->forceActiveFocus(Qt::TabFocusReason);
        // The init-capture makes a real variable of the structured binding, which C++ before C++20
        // does not let a lambda capture directly.
        if (!Check(QTest::qWaitFor([control = control] { return control->hasActiveFocus(); }), name)) return;
        Save(*window.Window(), QStringLiteral("focused-%1-%2").arg(QLatin1String(name), QLatin1String(variant)));
      }
      // Escape from a menu opened by its access key gives the keyboard back
      // to "Connect", marked.
      QQuickItem* connect = window.Find(QStringLiteral("ConnectButton"));
      if (!Check(connect != nullptr, "after-menu")) return;
      // The loop above left the focus on the tab. It has to be on "Connect" before the menu opens,
      // as that is where Escape should bring it back.
      connect->forceActiveFocus(Qt::TabFocusReason);
      // Alt is held down around the H as a person would do it: pressed, H clicked with the Alt
      // modifier, then released.
      QTest::keyPress(window.Window(), Qt::Key_Alt, Qt::NoModifier);
      QTest::keyClick(window.Window(), Qt::Key_H, Qt::AltModifier);
      QTest::keyRelease(window.Window(), Qt::Key_Alt, Qt::AltModifier);
      // The button losing the focus shows that the menu has taken the keyboard; an Escape sent
      // sooner could arrive before there is a menu to close.
      if (!Check(QTest::qWaitFor([connect] { return !connect->hasActiveFocus(); }), "after-menu")) return;
      QTest::keyClick(window.Window(), Qt::Key_Escape);
      // Waits for visualFocus and not activeFocus, because a button can have the keyboard without
      // drawing the mark this picture is about.
      if (!Check(QTest::qWaitFor([connect] { return connect->property("visualFocus").toBool(); }), "after-menu")) {
        return;
      }
      Save(*window.Window(), QStringLiteral("focused-after-menu-%1").arg(QLatin1String(variant)));
    }
    Themes::Theme::Instance().ApplyTheme(QStringLiteral("Dark"));
  }

  void ContextMenu() {
    // ShowcaseState gives admin=1 to Ada alone, so the own client, clid 1, sees the menu as a
    // non-admin does.
    App::Testing::ViewModelHarness h;
    h.Make().PumpTimer().stop();
    ShowcaseState(h);
    MainWindow window(engine_, h.vm(), actions_);
    if (!Show(window, QSize(1080, 720))) return;
    QQuickItem* row = nullptr;
    // The rows may come after the window is exposed, so the search is repeated, and the lambda
    // leaves the row it found in "row" for the click.
    if (!Check(QTest::qWaitFor([&] { return (row = RowShowing(window, QStringLiteral("Echo"))) != nullptr; }),
               "the tree row to open the menu on")) {
      return;
    }
    // Test clicks take window coordinates, hence mapToScene. In a row 240 wide and 24 high the
    // point is (80, 12) from its corner.
    QTest::mouseClick(window.Window(), Qt::RightButton, Qt::NoModifier,
                      row->mapToScene({row->width() / 3, row->height() / 2}).toPoint());
    // ItemWithText passes over hidden items, so finding "Kick" means that the menu is showing and
    // not merely created.
    if (!Check(QTest::qWaitFor([&] { return ItemWithText(window, QStringLiteral("Kick")) != nullptr; }),
               "the context menu open")) {
      return;
    }
    Save(*window.Window(), QStringLiteral("context-menu-non-admin"));
  }

  // The tree after Echo moves into the empty Quiet room and back, one pump
  // tick each, as a server would send it.
  void MoveIntoAnEmptyChannelAndBack() {
    App::Testing::ViewModelHarness h;
    h.Make().PumpTimer().stop();
    ShowcaseState(h);
    MainWindow window(engine_, h.vm(), actions_);
    if (!Show(window, QSize(1080, 720))) return;
    const auto echo = h.ClientById(2);
    // Channel 12 is the Quiet room, where the user list puts nobody; 10 is the Lobby, where Echo
    // started.
    for (const char* channel : {"12", "10"}) {
      // The move goes through the fake library's queue and is read by the Pump below, the same
      // path as an event from a server.
      Interop::Testing::Fake().events.push_back(std::string("usermoved clid=2 cid=") + channel);
      h.vm().Pump();
      // The row is looked up again on each try and not kept from before the move, since the tree
      // may show Echo through another item afterwards.
      if (!Check(QTest::qWaitFor([&] {
                   QQuickItem* row = RowShowing(window, QStringLiteral("Echo"));
                   return row && row->property("depth").toInt() == 2;
                 }),
                 "the moved row shown")) {
        return;
      }
      // A grab lays the view out; the rows that layout let go of are deleted
      // later, so the picture is taken once they are gone.
      window.Window()->grabWindow();
      // A null receiver means the pending deletions of all objects, not those of one.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      Save(*window.Window(), QStringLiteral("main-moved-to-%1").arg(QLatin1String(channel)));
    }
  }

  void DialogWindows() {
    App::Testing::ViewModelHarness h;
    h.Make().PumpTimer().stop();
    // The dialogs need a window to belong to; what it shows does not matter, so the harness is
    // left without the showcase state.
    MainWindow window(engine_, h.vm(), actions_);
    if (!Show(window, QSize(1080, 720))) return;
    QString about;
    for (int i = 1; i <= 12; ++i) about += QStringLiteral("Paragraph %1 of a long message that scrolls.\n").arg(i);
    SaveDialog(dialogs_.Message(window.Window(), QStringLiteral("About Quorvelle"), about, [] {}),
               QStringLiteral("dialog-message-long"));
    SaveDialog(dialogs_.Confirm(window.Window(), QStringLiteral("Delete channel"),
                                QStringLiteral("Delete 'Lobby'? Anyone inside will be moved out."), [](bool) {}),
               QStringLiteral("dialog-confirm"));
    QQuickWindow* input =
        dialogs_.Input(window.Window(), QStringLiteral("Channel password"), QStringLiteral("'Lobby' needs a password."),
                       QString(), true, [](std::optional<QString>) {});
    // Typed keys reach the text box only once the dialog has the focus. If the wait fails nothing
    // is typed, and a null dialog is left for SaveDialog to report.
    if (input && QTest::qWaitFor([input] { return QGuiApplication::focusWindow() == input; })) {
      for (const QChar c : QStringLiteral("hunter2")) {
        // The text box inserts the text the event carries, so the key code can stay unknown for
        // every character.
        QTest::sendKeyEvent(QTest::Press, input, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, input, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
    SaveDialog(input, QStringLiteral("dialog-input-masked"));
  }

  void ConnectWindows() {
    // One settings object serves both windows: the first is built while it has no bookmarks and is
    // gone, at the end of its block, before three are added.
    Services::AppSettings settings;
    settings.LastConnection.Host = QStringLiteral("voice.example.org");
    settings.LastConnection.Nickname = QStringLiteral("Robin");
    {
      ConnectWindow window(engine_, settings);
      window.Show(nullptr, [] {});
      SaveDialog(window.Window(), QStringLiteral("connect-no-bookmarks"));
    }
    for (const char* label : {"Friday games", "", "Studio"}) {
      Services::Bookmark bookmark;
      bookmark.Label = QString::fromUtf8(label);
      // The size is read before the append, so the last number of the host runs 2, 3, 4.
      bookmark.Host = QStringLiteral("10.0.0.%1").arg(settings.Bookmarks.size() + 2);
      settings.Bookmarks.append(bookmark);
    }
    ConnectWindow window(engine_, settings);
    window.Show(nullptr, [] {});
    QQuickWindow* shown = window.Window();
    if (!Check(shown && QTest::qWaitForWindowExposed(shown), "the connect window on screen")) return;
    // The saved servers' list open under its box.
    QQuickItem* box = Find(*shown, QStringLiteral("BookmarkBox"));
    if (!Check(box != nullptr, "the bookmark box")) return;
    QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, box->mapToScene({box->width() / 2, 10}).toPoint());
    auto* popup = box->property("popup").value<QObject*>();
    // "opened" turns true when the popup's opening transition has ended, so the list is not caught
    // half faded in.
    if (!Check(popup && QTest::qWaitFor([popup] { return popup->property("opened").toBool(); }), "the list open")) {
      return;
    }
    SaveDialog(shown, QStringLiteral("connect-bookmarks"));
  }

  void OptionsWindows() {
    for (const char* variant : {"dark", "light"}) {
      App::Testing::ViewModelHarness h;
      // The fake is filled before Make(), so the view model finds the devices, identity and level
      // from its start.
      Interop::Testing::Fake().devices_text = "devicelist id=aa01 name=Built-in\\smicrophone default=1";
      Interop::Testing::Fake().identity_uid = "q5Jb0c1Vw8Zt3xYk2LmN4pQr6sT=";
      Interop::Testing::Fake().identity_level = 14;
      Interop::Testing::Fake().input_level_db = -22;
      // The stored setting is kept in step with the theme applied below, so the window's theme
      // choice matches its colours.
      h.settings().Theme =
          QString::fromLatin1(variant) == QStringLiteral("light") ? QStringLiteral("Light") : QStringLiteral("Dark");
      h.Make().PumpTimer().stop();
      Themes::Theme::Instance().ApplyTheme(QString::fromLatin1(variant));
      OptionsWindow window(engine_, h.vm());
      window.Show(nullptr, [] {});
      QQuickWindow* shown = window.Window();
      if (!Check(shown && QTest::qWaitForWindowExposed(shown), "the options window on screen")) return;
      QQuickItem* line = Find(*shown, QStringLiteral("IdentityLine"));
      QQuickItem* meter = Find(*shown, QStringLiteral("LevelMeter"));
      // Being on screen is not enough: the picture waits until the identity text is filled in and
      // the meter has risen above zero.
      if (!Check(line && meter && QTest::qWaitFor([&] {
                   return !line->property("text").toString().isEmpty() && meter->property("value").toDouble() > 0;
                 }),
                 "the identity line and the meter")) {
        return;
      }
      // Save leaves the window open for the second picture; SaveDialog below closes it.
      Save(*shown, QStringLiteral("options-%1").arg(QLatin1String(variant)));
      // And scrolled to its end: the identity line and the buttons.
      QQuickItem* flickable = line->parentItem();
      while (flickable && !flickable->inherits("QQuickFlickable")) flickable = flickable->parentItem();
      if (!Check(flickable != nullptr, "the options window's scrolling area")) return;
      // The largest offset that still fills the view: content 900 high in an area of 600 gives
      // 300, which shows its last 600.
      flickable->setProperty("contentY", flickable->property("contentHeight").toReal() - flickable->height());
      SaveDialog(shown, QStringLiteral("options-%1-end").arg(QLatin1String(variant)));
    }
    Themes::Theme::Instance().ApplyTheme(QStringLiteral("Dark"));
  }

  // The light variant's edges around text boxes, drop-downs, the port box,
  // the check box and the dialog buttons.
  void LightControls() {
    Themes::Theme::Instance().ApplyTheme(QStringLiteral("Light"));
    {
      Services::AppSettings settings;
      settings.LastConnection.Host = QStringLiteral("voice.example.org");
      settings.LastConnection.Nickname = QStringLiteral("Robin");
      ConnectWindow window(engine_, settings);
      window.Show(nullptr, [] {});
      SaveDialog(window.Window(), QStringLiteral("connect-light"));
    }
    {
      App::Testing::ViewModelHarness h;
      h.Make().PumpTimer().stop();
      MainWindow window(engine_, h.vm(), actions_);
      // No early return here, so the theme is put back below even if the window fails; Show has
      // already recorded the failure.
      if (Show(window, QSize(1080, 720))) {
        SaveDialog(
            dialogs_.Message(window.Window(), QStringLiteral("About Quorvelle"),
                             QStringLiteral("Quorvelle 1.0\n\nThe dialog's button in the light variant."), [] {}),
            QStringLiteral("dialog-message-light"));
      }
    }
    Themes::Theme::Instance().ApplyTheme(QStringLiteral("Dark"));
  }

  void HostileTexts() {
    // Text i becomes the name and topic of channel 10 + i and the name of client 2 + i in it:
    // "R&D", i = 3, is channel 13 and client 5.
    const QString texts[] = {QStringLiteral("<img src=http://127.0.0.1:9/x>"), QStringLiteral("<b>x</b>"),
                             QStringLiteral("&amp;"), QStringLiteral("R&D"), QString(300, u'w')};
    App::Testing::ViewModelHarness h;
    h.Make().PumpTimer().stop();
    h.Connected();
    auto& vm = h.vm();
    // Built field by field and not as event text, so the spaces and signs in the texts need no
    // escaping by hand.
    QvCommand channels(QStringLiteral("channellist"));
    QvCommand users(QStringLiteral("userlist"));
    users.Set(QStringLiteral("clid"), 1).Set(QStringLiteral("name"), QStringLiteral("me"));
    users.Set(QStringLiteral("cid"), 10).Set(QStringLiteral("uid"), QStringLiteral("own-uid"));
    for (int i = 0; i < 5; ++i) {
      // A new command already has its first row. The channels use it for i = 0, while in the user
      // list it holds the own client, so each text there starts a new one.
      if (i > 0) channels.NewRow();
      channels.Set(QStringLiteral("cid"), 10 + i).Set(QStringLiteral("name"), texts[i]);
      channels.Set(QStringLiteral("topic"), texts[i]);
      users.NewRow().Set(QStringLiteral("clid"), 2 + i).Set(QStringLiteral("name"), texts[i]);
      users.Set(QStringLiteral("cid"), 10 + i).Set(QStringLiteral("uid"), QStringLiteral("u%1").arg(i));
    }
    QvCommand welcome(QStringLiteral("welcome"));
    welcome.Set(QStringLiteral("server"), texts[0]);
    for (const QvCommand* event : {&welcome, &channels, &users}) vm.Handle(*event);
    auto lobby = vm.TabForChannel(10, true);
    for (const QString& text : texts) Say(*lobby, text, text);
    vm.SetActiveTab(lobby.get());
    Services::SteamSession session;
    // An ampersand in a control's text is how Qt Quick Controls mark an access key, so this name
    // shows whether it is drawn as written.
    session.Name = texts[3];
    vm.SetSteam(session);
    MainWindow window(engine_, vm, actions_);
    if (!Show(window, QSize(1280, 800))) return;
    Save(*window.Window(), QStringLiteral("hostile-texts"));
  }

  // Lookalike and blank names, marks stacked on letters, a server name and a
  // channel name far wider than their places, and chat lines taller than the
  // chat (a long message, many lines, a run of the widest ligature), at the
  // window's two sizes.
  void LookalikesAndTallLines() {
    // One letter with 200 marks, then four letters with 200 more on the last: 405 characters that
    // take up the width of about five.
    const QString zalgo = u'Z' + QString(200, QChar(0x0336)) + QStringLiteral("algo") + QString(200, QChar(0x0489));
    // In order: a plain name, the same with a zero-width space after it, two zero-width spaces
    // alone, a blank Braille cell with a space, and the stacked marks.
    const QString names[] = {QStringLiteral("admin"), QStringLiteral(u"admin\u200b"), QStringLiteral(u"\u200b\u200b"),
                             QStringLiteral(u"\u2800 "), zalgo};
    for (const QSize size : {QSize(1280, 800), QSize(720, 480)}) {
      App::Testing::ViewModelHarness h;
      h.Make().PumpTimer().stop();
      h.Connected();
      auto& vm = h.vm();
      QvCommand welcome(QStringLiteral("welcome"));
      welcome.Set(QStringLiteral("server"), QString(200000, u'S'));
      QvCommand channels(QStringLiteral("channellist"));
      channels.Set(QStringLiteral("cid"), 10).Set(QStringLiteral("name"), QStringLiteral("Lobby"));
      channels.NewRow().Set(QStringLiteral("cid"), 11).Set(QStringLiteral("name"), QStringLiteral(u"Lob\u200bby"));
      channels.NewRow().Set(QStringLiteral("cid"), 12).Set(QStringLiteral("name"), QString(100, u'c'));
      // Set writes into the row begun last, so the topic belongs to channel 12, the one with the
      // 100-letter name that is selected below.
      channels.Set(QStringLiteral("topic"), QStringLiteral("a topic that is long enough to need some room"));
      QvCommand users(QStringLiteral("userlist"));
      users.Set(QStringLiteral("clid"), 1).Set(QStringLiteral("name"), QStringLiteral("me"));
      users.Set(QStringLiteral("cid"), 10).Set(QStringLiteral("uid"), QStringLiteral("own-uid"));
      for (int i = 0; i < 5; ++i) {
        users.NewRow().Set(QStringLiteral("clid"), 2 + i).Set(QStringLiteral("name"), names[i]);
        users.Set(QStringLiteral("cid"), 10).Set(QStringLiteral("uid"), QStringLiteral("u%1").arg(i));
      }
      for (const QvCommand* event : {&welcome, &channels, &users}) vm.Handle(*event);
      auto lobby = vm.TabForChannel(10, true);
      Say(*lobby, names[1], QStringLiteral("hello"));
      Say(*lobby, zalgo, zalgo);
      Say(*lobby, names[0], QString(3840, QChar(0xFDFD)));
      QStringList rows;
      for (int i = 0; i < 101; ++i) rows << QStringLiteral("row %1").arg(i);
      Say(*lobby, names[2], rows.join(u'\n'));
      // Added after the tall messages, so the picture shows whether the chat still reaches its
      // end.
      Say(*lobby, names[0], QStringLiteral("the last line"));
      vm.SetActiveTab(lobby.get());
      vm.SetSelectedNode(h.ChannelById(12).get());
      MainWindow window(engine_, vm, actions_);
      if (!Show(window, size)) return;
      Save(*window.Window(), QStringLiteral("lookalikes-%1x%2").arg(size.width()).arg(size.height()));
    }
  }

 private:
  // Puts the line straight into the tab, without an event or the view model. It carries the
  // current time, so two runs do not give identical pictures.
  static void Say(Models::ChatTab& tab, const QString& sender, const QString& text) {
    tab.Add(QSharedPointer<Models::ChatLine>::create(sender, text, false, QDateTime::currentDateTime()));
  }
  static void Say(Models::ChatTab& tab, const char* sender, const char* text) {
    Say(tab, QString::fromUtf8(sender), QString::fromUtf8(text));
  }

  // Searches the tree depth first for the row whose node has this display name; null when no such
  // row exists at the moment, so callers retry.
  static QQuickItem* RowShowing(MainWindow& window, const QString& name) {
    QQuickItem* found = nullptr;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
      if (found) return;
      // Only the start is compared, because the QML engine may add a suffix of its own to the
      // class name of a type written in QML.
      if (QByteArray(item->metaObject()->className()).startsWith("ServerTreeRow")) {
        auto* node = qobject_cast<Models::TreeNode*>(item->property("node").value<QObject*>());
        if (node && node->DisplayName() == name) found = item;
      }
      for (QQuickItem* child : item->childItems()) visit(child);
    };
    visit(window.Find(QStringLiteral("ServerTree")));
    return found;
  }

  // Follows childItems, the visual tree, and not findChild: items made by a view's delegate need
  // not be QObject children of what they are shown in. The first match wins and ends the search.
  static QQuickItem* Find(QQuickWindow& window, const QString& object_name) {
    QQuickItem* found = nullptr;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
      if (found) return;
      if (item->objectName() == object_name) found = item;
      for (QQuickItem* child : item->childItems()) visit(child);
    };
    visit(window.contentItem());
    return found;
  }

  static QQuickItem* ItemWithText(MainWindow& window, const QString& text) {
    QQuickItem* found = nullptr;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
      // isVisible is false below a hidden parent too, so a whole hidden branch can be skipped at
      // once.
      if (found || !item->isVisible()) return;
      if (item->property("text").toString() == text) found = item;
      for (QQuickItem* child : item->childItems()) visit(child);
    };
    visit(window.Window()->contentItem());
    return found;
  }

  // Hands the condition back, so a caller can wrap it in an "if" and return. It ends nothing by
  // itself.
  bool Check(bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "screenshots: could not get %s\n", what);
      failed_ = true;
    }
    return ok;
  }

  bool Show(MainWindow& window, QSize size) {
    if (!Check(window.Window() != nullptr, "the main window")) return false;
    // The offscreen pointer starts over the menu bar and would show as hover.
    QCursor::setPos(-1000, -1000);
    // Sized before it is shown, so the window comes up at the size of the picture.
    window.Window()->resize(size);
    window.Show();
    return Check(QTest::qWaitForWindowExposed(window.Window()), "the main window on screen");
  }

  // Takes null, as a dialog that could not be made gives: the "&&" stops before the wait and the
  // failure is recorded. The dialog is closed after its picture, so callers must be done with it.
  void SaveDialog(QQuickWindow* dialog, const QString& name) {
    if (!Check(dialog && QTest::qWaitForWindowExposed(dialog), "a dialog on screen")) return;
    Save(*dialog, name);
    dialog->close();
  }

  void Save(QQuickWindow& window, const QString& name) {
    const QString path = QDir(folder_).filePath(name + QStringLiteral(".png"));
    // grabWindow draws the window anew and returns the image, and the ".png" ending picks the
    // format. Paths written go to standard output, failures to standard error.
    if (Check(window.grabWindow().save(path), "a picture written")) std::printf("%s\n", qPrintable(path));
  }

  QString folder_;
  // Declared before dialogs_, which is given this engine, and therefore destroyed after it.
  QQmlEngine engine_;
  // The screenshots show the layout only; no handler runs.
  Testing::SilentActions actions_;
  Dialogs dialogs_;
  bool failed_ = false;
};

}  // namespace
}  // namespace Quorvelle::App::Views

int main(int argc, char** argv) {
  // Must come before the application object, which loads the platform plugin as it is built. A
  // platform already named is kept, so the windows can be watched on a real screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = QGuiApplication::arguments();
  // The program's own name counts, so 2 means exactly one argument. Wrong usage exits with 2, a
  // folder or picture that failed with 1.
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: qv_screenshots <output folder>\n");
    return 2;
  }
  // Also succeeds when the folder is already there, so a second run writes over the pictures of
  // the first.
  if (!QDir().mkpath(args[1])) {
    std::fprintf(stderr, "screenshots: cannot make %s\n", qPrintable(args[1]));
    return 1;
  }
  // Comes before the Renderer, whose constructor prepares the QML engine the windows are loaded
  // with.
  Quorvelle::App::Views::ConfigureQuickControls();
  Quorvelle::App::Views::Renderer renderer(args[1]);
  renderer.MainWindows();
  renderer.FocusedControls();
  renderer.ContextMenu();
  renderer.MoveIntoAnEmptyChannelAndBack();
  renderer.DialogWindows();
  renderer.HostileTexts();
  renderer.LookalikesAndTallLines();
  renderer.ConnectWindows();
  renderer.OptionsWindows();
  renderer.LightControls();
  // Every method above has run by now, whatever failed on the way, so one missing picture does not
  // cost the others.
  return renderer.failed() ? 1 : 0;
}
