// The main window's menu and toolbar actions: connecting through the
// connect window, disconnecting, exit, the toggles, the theme, bookmarks,
// Steam sign-in and sign-out against the fake browser, updates against a
// local update host, and About. Real windows and dialogs, offscreen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTextLayout>
#include <QUrlQuery>
#include <chrono>
#include <filesystem>

#include "app/Services/Shared/ServiceEndpoints.h"
#include "app/Services/SignIn/SteamAuth.h"
#include "app/Themes/Theme.h"
#include "app/Views/tests/support/form_test_support.h"
#include "app/Views/tests/support/main_window_controller_fixture.h"
#include "app/tests/support/fake_browser.h"
#include "app/tests/support/http_double.h"
#include "tests/support/temp_dir.h"

namespace Quorvelle::App::Views {
namespace {

using namespace std::chrono_literals;
using Interop::Testing::Fake;
using qv::test::FakeBrowser;
using qv::test::HttpDouble;
using Services::AppSettings;
using Services::Bookmark;
using Services::Testing::ScopedEnvironmentVariable;
using Testing::DialogAction;
using Testing::DialogStep;
using Testing::FindItem;
using Testing::WaitFor;

using MainWindowActionsTest = Testing::MainWindowControllerFixture;

// Calls the controller's menu and toolbar handlers directly, then answers the dialogs they open
// and checks what was stored, sent or shown. The results are read from three places: the settings
// in memory and on disk, the calls recorded by the Fake() client layer, and the view model with
// its server lines. A handler that opens a dialog returns while it is still open, so a test calls
// the handler, takes the window from WaitForDialog, and passes it to Answer before looking at
// results. Sign-in and updates talk over local connections to a fake browser and a local host,
// which the derived fixtures set up.
bool SettingsFileExists(const Services::Testing::AppTestEnvironment& env) { return QFile::exists(env.SettingsFile()); }

// --- Connecting ---------------------------------------------------------------

struct ConnectCase {
  // Also becomes part of the generated test's name, so it may hold only letters, digits and
  // underscores, and must differ between rows.
  const char* name;
  DialogAction action;
  bool addToBookmarks;
};

class ConnectFromMainWindowTest : public Testing::MainWindowControllerFixture,
                                  public ::testing::WithParamInterface<ConnectCase> {
 protected:
  // Replaces a box's text by typing, as a user does.
  static void Retype(QQuickWindow& window, const char* box, const QString& text) {
    QQuickItem* item = FindItem(window, QString::fromLatin1(box));
    // A fatal assertion in a helper returns from the helper alone; the calling test carries on
    // after it.
    ASSERT_NE(item, nullptr) << box;
    item->forceActiveFocus();
    // Ctrl+A selects the old text, so the first typed character replaces it. Without this the new
    // text would be added to whatever the form had filled in.
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    Testing::TypeText(window, text);
    ASSERT_EQ(item->property("text").toString(), text);
  }
};

TEST_P(ConnectFromMainWindowTest, TheResultIsRememberedBookmarkedSavedThenConnected) {
  const ConnectCase& c = GetParam();
  Bookmark earlier;
  earlier.Host = QStringLiteral("earlier.example");
  // A recognisable earlier connection, so the cancel and close rows can show that it was left
  // untouched and not merely that the field is empty.
  AppSettings::Current().LastConnection = earlier;

  controller().OnConnect();
  QQuickWindow* window = WaitForDialog();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->title(), QStringLiteral("Connect to server"));
  // Address and port go into one box and must come out as host "example.org" and port 9000. The
  // spaces typed around the nickname below must be dropped, leaving "zoe".
  Retype(*window, "AddressBox", QStringLiteral("example.org:9000"));
  Retype(*window, "NicknameBox", QStringLiteral(" zoe "));
  // The cancel and close rows tick this box as well, which shows that the tick alone adds no
  // bookmark unless the window is accepted.
  if (c.addToBookmarks) Testing::ScrollAndClick(*window, *FindItem(*window, QStringLiteral("AddToBookmarksBox")));
  Answer(window, DialogStep{"Connect to server", nullptr, nullptr, false, c.action, std::nullopt});

  const AppSettings& settings = AppSettings::Current();
  // Both ways of backing out must leave memory, disk and the client layer as they were, so the
  // checks for a successful connect are skipped.
  if (c.action != DialogAction::Ok) {
    EXPECT_EQ(settings.LastConnection, earlier);
    EXPECT_TRUE(settings.Bookmarks.isEmpty());
    EXPECT_FALSE(SettingsFileExists(h_.env()));
    EXPECT_TRUE(Fake().connects.empty());
    return;
  }
  EXPECT_EQ(settings.LastConnection.Host, QStringLiteral("example.org"));
  EXPECT_EQ(settings.LastConnection.Port, 9000);
  EXPECT_EQ(settings.LastConnection.Nickname, QStringLiteral("zoe"));
  // The bookmark must equal the remembered connection field by field, and without the tick the
  // list must stay empty.
  EXPECT_EQ(settings.Bookmarks, c.addToBookmarks ? QList<Bookmark>{settings.LastConnection} : QList<Bookmark>{});
  // The menu shows the new entry at once.
  EXPECT_EQ(controller().BookmarkLabels(),
            c.addToBookmarks ? QStringList{QStringLiteral("example.org:9000")} : QStringList{});
  // Load reads the saved settings back, so equality here shows that the change reached the disk
  // and not just the shared object in memory.
  EXPECT_EQ(AppSettings::Load(), settings) << "the settings were not saved";
  EXPECT_EQ(Fake().connects, (std::vector<std::string>{"example.org 9000 zoe "}));
}

INSTANTIATE_TEST_SUITE_P(Results, ConnectFromMainWindowTest,
                         ::testing::Values(ConnectCase{"connect", DialogAction::Ok, false},
                                           ConnectCase{"connect_and_bookmark", DialogAction::Ok, true},
                                           ConnectCase{"cancel", DialogAction::Cancel, true},
                                           ConnectCase{"closed", DialogAction::Close, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(MainWindowActionsTest, DisconnectSaysLeavingAndExitClosesTheWindow) {
  Fake().state = 2;
  controller().OnDisconnect();
  EXPECT_EQ(Fake().disconnects, (std::vector<std::string>{"leaving"}));
  EXPECT_EQ(viewModel().StatusText(), QStringLiteral("Not connected"));

  controller().OnExit();
  EXPECT_FALSE(window_->isVisible());
}

// --- Toggles and theme --------------------------------------------------------

TEST_F(MainWindowActionsTest, EachToggleFlipsItsFlagBothWays) {
  // Holds pointers to members, so one loop body can drive the three toggles: handler changes the
  // state and flag reads it back.
  struct Toggle {
    const char* name;
    void (MainWindowController::*handler)();
    bool (ViewModels::MainViewModel::*flag)() const;
  };
  const Toggle toggles[] = {
      {"microphone", &MainWindowController::OnToggleMicrophone, &ViewModels::MainViewModel::MicrophoneMuted},
      {"speakers", &MainWindowController::OnToggleSpeakers, &ViewModels::MainViewModel::SpeakersMuted},
      {"away", &MainWindowController::OnToggleAway, &ViewModels::MainViewModel::Away},
  };
  // Has to come before the loop, because the count of sent commands below depends on being
  // connected.
  EnterRoom(false);
  for (const Toggle& toggle : toggles) {
    SCOPED_TRACE(toggle.name);
    // Cleared for each toggle so that the count of 2 covers just its own pair of changes, one for
    // on and one for off.
    Fake().sent.clear();
    (controller().*toggle.handler)();
    EXPECT_TRUE((viewModel().*toggle.flag)());
    (controller().*toggle.handler)();
    EXPECT_FALSE((viewModel().*toggle.flag)());
    // The setter tells the server each change while connected.
    EXPECT_EQ(Fake().sent.size(), 2u);
  }
}

TEST_F(MainWindowActionsTest, ThemeTogglesBetweenDarkAndLightAndIsSaved) {
  struct Row {
    const char* stored;
    const char* next;
  };
  // "Dark" in any letter case switches to Light; whatever else is stored, including nothing, an
  // unknown name or a near miss with an accented letter, switches to Dark. The new value is
  // written in its standard spelling, so "DARK" leads to "Light".
  const Row rows[] = {{"Dark", "Light"}, {"dark", "Light"}, {"DARK", "Light"}, {"Light", "Dark"},
                      {"LIGHT", "Dark"}, {"", "Dark"},      {"Blue", "Dark"},  {"D\xC3\xA1rk", "Dark"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    AppSettings::Current().Theme = QString::fromUtf8(row.stored);
    controller().OnToggleTheme();
    EXPECT_EQ(AppSettings::Current().Theme, QString::fromUtf8(row.next));
    // Wrapped in QByteArray so that the texts are compared; two bare character pointers would be
    // compared by address.
    EXPECT_EQ(Themes::Theme::Instance().IsDark(), QByteArray(row.next) == "Dark");
    EXPECT_EQ(AppSettings::Load().Theme, QString::fromUtf8(row.next)) << "not saved";
  }
}

// --- Bookmarks ------------------------------------------------------------------

TEST_F(MainWindowActionsTest, AddBookmarkCopiesTheLastConnectionUnderTheTypedName) {
  // The fields checked below hold recognisable values here, so a copied field and a dropped one
  // look different in the new bookmark.
  Bookmark last;
  last.Host = QStringLiteral("h.example");
  last.Port = 9000;
  last.Nickname = QStringLiteral("n");
  last.ServerPassword = QStringLiteral("pw");
  last.ChannelPassword = QStringLiteral("cpw");
  last.DefaultChannel = 5;
  AppSettings::Current().LastConnection = last;

  // One bookmark is added with an empty name and one with "R&D". The first must fall back to
  // showing "h.example:9000", and the second must keep its ampersand as typed.
  for (const char* label : {"", "R&D"}) {
    controller().OnAddBookmark();
    QQuickWindow* dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    const DialogStep step{"Add bookmark", "Name for this bookmark", "h.example",
                          false,          DialogAction::Ok,         QString::fromUtf8(label)};
    ExpectDialog(*dialog, step);
    Answer(dialog, step);
  }
  controller().OnAddBookmark();
  QQuickWindow* dialog = WaitForDialog();
  ASSERT_NE(dialog, nullptr);
  Answer(dialog, DialogStep{"Add bookmark", nullptr, nullptr, false, DialogAction::Cancel, std::nullopt});

  const QList<Bookmark>& bookmarks = AppSettings::Current().Bookmarks;
  // Three dialogs were opened but the last was cancelled, so exactly two entries are expected.
  ASSERT_EQ(bookmarks.size(), 2);
  for (const Bookmark& bookmark : bookmarks) {
    EXPECT_EQ(bookmark.Host, last.Host);
    EXPECT_EQ(bookmark.Port, last.Port);
    EXPECT_EQ(bookmark.Nickname, last.Nickname);
    EXPECT_EQ(bookmark.ServerPassword, last.ServerPassword);
    // The channel password and the default channel were set to "cpw" and 5 above, so finding them
    // empty and 0 shows that they are left out of a bookmark on purpose, while the server password
    // is kept.
    EXPECT_EQ(bookmark.ChannelPassword, QString());
    EXPECT_EQ(bookmark.DefaultChannel, 0u);
  }
  EXPECT_EQ(bookmarks[0].ToString(), QStringLiteral("h.example:9000"));
  EXPECT_EQ(bookmarks[1].Label, QStringLiteral("R&D"));
  EXPECT_EQ(AppSettings::Load().Bookmarks, bookmarks) << "not saved";
}

// --- Sign-in ----------------------------------------------------------------------

QByteArray Ticket(const QByteArray& command) {
  // The URL-safe alphabet without padding lets the token stand in a query string unescaped. The
  // command is the part before the dot; the part after it is the same for any command.
  return command.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".c2lnbmF0dXJl";
}

// Replaces the browser launch with a function that only notes the callback port, so a test can
// play the browser itself. Calling OnSignIn adds a port to ports_, and ComeBack on that port
// delivers a ticket to that attempt. The service variable is a member, so it is set before the
// constructor body passes the options on.
class SignInFlowTest : public Testing::MainWindowControllerFixture {
 protected:
  SignInFlowTest() {
    Services::SignInOptions options;
    options.openBrowser = [this](const QUrl& url) {
      // The port is read from the query of the address that would have been opened. A missing or
      // unreadable value becomes 0.
      ports_.push_back(QUrlQuery(url).queryItemValue(QStringLiteral("port")).toUShort());
      return true;
    };
    controller().SetSignInOptions(options);
  }

  // The browser comes back to the attempt's listener with a ticket.
  void ComeBack(quint16 port) {
    FakeBrowser browser(port);
    ASSERT_TRUE(browser.connected());
    browser.send("GET /cb?token=" + Ticket("ticket steamid=76561198000000001 name=Zoe avatar=av1") +
                 " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Waits for the connection to close, so the listener has finished with this request before the
    // test goes on.
    EXPECT_TRUE(browser.waitClosed());
  }

  bool WaitForLine(const QString& line, int count = 1) {
    // Accepts more than count lines, so a test that needs an exact number has to count again
    // afterwards. The comparison is with whole lines, not parts of them.
    return WaitFor([&] { return ServerLines().count(line) >= count; }, 15000);
  }

  ScopedEnvironmentVariable service_{Services::kSignInServiceVariable, "https://signin.example"};
  std::vector<quint16> ports_;
};

const QString kOpening = QStringLiteral("* Opening Steam sign-in in your browser...");
const QString kIncomplete = QStringLiteral("* Sign-in did not complete.");
const QString kSignedIn = QStringLiteral("* Signed in as Zoe.");

TEST_F(SignInFlowTest, ASecondSignInEndsTheFirstAndTheSecondSucceeds) {
  controller().OnSignIn();
  controller().OnSignIn();
  // Holds right after the two calls with no wait, so the browser function must run inside
  // OnSignIn.
  ASSERT_EQ(ports_.size(), 2u);
  // The first attempt has to report its end before the second is answered, which shows that
  // starting anew ended it and not the later success.
  ASSERT_TRUE(WaitForLine(kIncomplete));
  ComeBack(ports_[1]);
  ASSERT_TRUE(WaitForLine(kSignedIn));

  ASSERT_TRUE(viewModel().Steam());
  EXPECT_EQ(viewModel().Steam()->Name, QStringLiteral("Zoe"));
  // Leaves out the first line, so the counts cover what follows it: two openings, one incomplete,
  // and the success last.
  const QStringList lines = ServerLines().mid(1);
  EXPECT_EQ(lines.count(kOpening), 2);
  EXPECT_EQ(lines.count(kIncomplete), 1);
  EXPECT_EQ(lines.last(), kSignedIn);
  // The first attempt's listener is gone.
  FakeBrowser late(ports_[0]);
  EXPECT_FALSE(late.connected());
}

TEST_F(SignInFlowTest, ASignInNobodyAnswersEndsAtTheTimeLimit) {
  // Shortens the limit so that the attempt runs out during the test; no browser ever comes back to
  // it.
  controller().SetSignInTimeLimit(150ms);
  controller().OnSignIn();
  EXPECT_TRUE(WaitForLine(kIncomplete));
  EXPECT_FALSE(viewModel().Steam());
}

TEST_F(SignInFlowTest, SignOutForgetsTheSessionWithOrWithoutOne) {
  controller().OnSignIn();
  ASSERT_EQ(ports_.size(), 1u);
  ComeBack(ports_[0]);
  ASSERT_TRUE(WaitForLine(kSignedIn));
  // Asserted before signing out, as the later check that the file is gone would mean little if it
  // had never been written.
  ASSERT_TRUE(QFile::exists(h_.env().ConfigRoot() + QStringLiteral("/steam.json")));

  controller().OnSignOut();
  // The second call finds no session and must still succeed and report, which gives the two lines
  // counted below.
  controller().OnSignOut();
  EXPECT_FALSE(viewModel().Steam());
  EXPECT_FALSE(QFile::exists(h_.env().ConfigRoot() + QStringLiteral("/steam.json")));
  EXPECT_EQ(ServerLines().count(QStringLiteral("* Signed out of Steam.")), 2);
}

// --- Without the maker's services -------------------------------------------------

// This build's default: no sign-in service and no update host (an empty
// variable says none, whatever the build names). Neither action pretends to
// start what cannot start.
class UnconfiguredServicesTest : public Testing::MainWindowControllerFixture {
 protected:
  ScopedEnvironmentVariable service_{Services::kSignInServiceVariable, ""};
  ScopedEnvironmentVariable updates_{Services::kUpdateHostVariable, ""};
};

TEST_F(UnconfiguredServicesTest, SignInSaysItIsNotAvailableInThisBuild) {
  bool opened = false;
  Services::SignInOptions options;
  // The assignment is also the return value, so the function records the call and reports true in
  // one expression.
  options.openBrowser = [&opened](const QUrl&) { return opened = true; };
  controller().SetSignInOptions(options);
  // Taking the count first lets the comparison cover just the lines that this click added, and it
  // then demands exactly one.
  const qsizetype before = ServerLines().size();
  controller().OnSignIn();
  EXPECT_EQ(ServerLines().mid(before), QStringList({QStringLiteral("* Sign-in is not available in this build.")}));
  EXPECT_FALSE(opened);
  EXPECT_FALSE(viewModel().Steam());
}

TEST_F(UnconfiguredServicesTest, CheckForUpdatesSaysUpdatesAreNotConfigured) {
  controller().OnCheckUpdates();
  QQuickWindow* dialog = WaitForDialog(20000);
  ASSERT_NE(dialog, nullptr);
  const DialogStep step{"Updates", "Updates are not configured in this build.", nullptr, false, DialogAction::Ok, {}};
  ExpectDialog(*dialog, step);
  Answer(dialog, step);
}

// --- Updates and About ------------------------------------------------------------

const char* const kManifestPath = "/quorvelle/manifest.txt";

class UpdateFlowTest : public Testing::MainWindowControllerFixture {
 protected:
  void Publish(const QByteArray& build) {
    // The digest is taken from the bytes passed in. For an update to be applied, the same bytes
    // must be served at /build, as the manifest describes them by this hash.
    const QByteArray digest = QCryptographicHash::hash(build, QCryptographicHash::Sha256).toHex();
    // Slashes in the address are escaped for the manifest's format, so the end of it is written as
    // "\/build". The build itself is not served here; a test that wants it to download must serve
    // it separately.
    host_.serve(
        QString::fromLatin1(kManifestPath),
        HttpDouble::Answer(200, "manifest version=10.0.0 client_url=" +
                                    host_.url(QStringLiteral("/build")).toString().toUtf8().replace("/", "\\/") +
                                    " client_sha256=" + digest));
  }

  bool PlayedUpdate() { return h_.TakeSounds().contains(QStringLiteral("update")); }

  // Answers the dialogs in turn, checking each as it opens.
  void AnswerDialogs(std::initializer_list<DialogStep> steps) {
    for (const DialogStep& step : steps) {
      QQuickWindow* dialog = WaitForDialog(20000);
      // Without this stop a missing dialog would be dereferenced on the next line. It ends the
      // helper, not the calling test.
      ASSERT_NE(dialog, nullptr) << "no dialog " << step.title;
      ExpectDialog(*dialog, step);
      Answer(dialog, step);
    }
  }

  HttpDouble host_;
  // Built from the address of host_, so it must stay declared after it: members are initialised in
  // the order of declaration.
  ScopedEnvironmentVariable updates_{Services::kUpdateHostVariable, host_.base().toString().toUtf8()};
};

// The version matches the one that Publish writes into the manifest, so the two have to change
// together.
const char* const kAvailable = "Version 10.0.0 is available. Download and restart now?";

TEST_F(UpdateFlowTest, NothingPublishedSaysSo) {
  // A 404 for the manifest counts as nothing published and leads to an ordinary message, not an
  // error.
  host_.serve(QString::fromLatin1(kManifestPath), HttpDouble::Answer(404, "no"));
  controller().OnCheckUpdates();
  AnswerDialogs({{"Updates", "You are on 9.8.7; no newer build is published.", nullptr, false, DialogAction::Ok, {}}});
  EXPECT_FALSE(PlayedUpdate());
}

TEST_F(UpdateFlowTest, AFoundUpdateRingsAndAsksAndNoLeavesEverything) {
  Publish("#!/bin/sh\n");
  controller().OnCheckUpdates();
  AnswerDialogs({{"Update available", kAvailable, nullptr, false, DialogAction::Cancel, {}}});
  EXPECT_TRUE(PlayedUpdate());
  // A short wait, since it is expected to run out: declining must not bring up another dialog.
  EXPECT_EQ(WaitForDialog(200), nullptr);
  // The manifest is the one request allowed, so the build must not be fetched before the user
  // agrees.
  EXPECT_EQ(host_.requests(), QList<QByteArray>{"/quorvelle/manifest.txt"});
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(UpdateFlowTest, AnUpdateThatCannotBeAppliedSaysSoAndTheWindowStays) {
  Publish("#!/bin/sh\n");  // the build itself is never served
  controller().OnCheckUpdates();
  // Accepting leads to a second dialog here because the download has nothing to fetch. The steps
  // are answered in order, so their order in the list is part of the expectation.
  AnswerDialogs({{"Update available", kAvailable, nullptr, false, DialogAction::Ok, {}},
                 {"Updates", "The update could not be applied.", nullptr, false, DialogAction::Ok, {}}});
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(UpdateFlowTest, AnAppliedUpdateClosesTheMainWindow) {
  qv::test::TempDir folder;
  const std::filesystem::path exe = folder / "quorvelle";
  {
    // The braces around this close the file, which writes it out before its mode is changed and
    // the update replaces it.
    QFile file(QString::fromStdString(exe.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
  }
  ::chmod(exe.c_str(), 0755);
  // Differs from the old script by its last line, so the final comparison can tell a replaced file
  // from an untouched one. It exits at once, so starting it has no further effect.
  const QByteArray build = "#!/bin/sh\nexit 0\n# new\n";
  host_.serve(QStringLiteral("/build"), HttpDouble::Answer(200, build));
  Publish(build);
  Services::UpdateApplyOptions options;
  // Directs the update at the script in the temporary folder, so the running test program is not
  // the file that gets replaced.
  options.executablePath = QString::fromStdString(exe.string());
  controller().SetUpdateApplyOptions(options);

  controller().OnCheckUpdates();
  AnswerDialogs({{"Update available", kAvailable, nullptr, false, DialogAction::Ok, {}}});
  EXPECT_TRUE(WaitFor([&] { return !window_->isVisible(); }, 20000));
  EXPECT_EQ(Services::Testing::ReadAll(QString::fromStdString(exe.string())), build);
}

TEST_F(MainWindowActionsTest, AboutNamesTheVersionAndTheServerConsole) {
  controller().OnAbout();
  QQuickWindow* dialog = WaitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title(), QStringLiteral("About Quorvelle"));
  const QString text = FindItem(*dialog, QStringLiteral("MessageText"))->property("text").toString();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Quorvelle 9.8.7\n\nVoice chat with stored text chat. ")))
      << text.toStdString();
  EXPECT_TRUE(
      text.endsWith(QStringLiteral(".\n\nThe server is configured from its own console: run it and type 'help'.")))
      << text.toStdString();
  // Two blank lines split the text into three paragraphs: the version, the description and the
  // note on the server console.
  EXPECT_EQ(text.count(QStringLiteral("\n\n")), 2);
  Answer(dialog, DialogStep{"About Quorvelle", nullptr, nullptr, false, DialogAction::Ok, std::nullopt});
}

// Laid out the way the label lays it out, at every width the dialog can
// take, every line ends between words, never inside one ("C+" / "+20").
TEST_F(MainWindowActionsTest, AboutBreaksLinesOnlyBetweenWords) {
  controller().OnAbout();
  QQuickWindow* dialog = WaitForDialog();
  ASSERT_NE(dialog, nullptr);
  QQuickItem* label = FindItem(*dialog, QStringLiteral("MessageText"));
  ASSERT_TRUE(label);
  const QString text = label->property("text").toString();
  // The text and the font are copied out here, so the dialog can be closed before the long loop
  // and the label isn't touched again.
  const QFont font = label->property("font").value<QFont>();
  Answer(dialog, DialogStep{"About Quorvelle", nullptr, nullptr, false, DialogAction::Ok, std::nullopt});

  QStringList inside_words;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    // Tries widths one pixel apart, because a bad break may appear at a single width and vanish at
    // the next.
    for (int width = 140; width <= 440; ++width) {
      QTextLayout layout(paragraph, font);
      QTextOption option;
      // Breaks between words where it can and inside a word only when there is no other place, so
      // a break inside a word remains possible and the test can find it.
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      layout.setTextOption(option);
      layout.beginLayout();
      // createLine gives an invalid line when the text is used up. The width must be set before
      // the next line is created, since it decides where that line starts.
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(width);
      layout.endLayout();
      // Starts at the second line: the first begins the paragraph and has no break before it. A
      // paragraph that fits on one line, or is empty, is therefore passed over.
      for (int i = 1; i < layout.lineCount(); ++i) {
        const int start = layout.lineAt(i).textStart();
        // A line that starts right after a space was broken between words. For "C+" / "+20" the
        // character before the break is a plus sign, so it is recorded.
        if (paragraph.at(start - 1).isSpace()) continue;
        // Keeps up to eight characters from both sides of the break for the failure message. Near
        // the start the left part is shorter: with start at 2, mid(-6, 8) gives the first two
        // characters.
        const QString pair = paragraph.mid(start - 8, 8) + QStringLiteral(" / ") + paragraph.mid(start, 8);
        // The same break can occur at many widths, so it is listed once to keep the message
        // readable.
        if (!inside_words.contains(pair)) inside_words << pair;
      }
    }
  }
  EXPECT_TRUE(inside_words.isEmpty()) << inside_words.join(QStringLiteral(" | ")).toStdString();
}

}  // namespace
}  // namespace Quorvelle::App::Views
