// Text from outside (server, channel and user names, topics, chat, the
// welcome message, tab titles, bookmark labels, the Steam name, dialog texts)
// is shown as the literal text: no markup, no entity decoding, no access
// keys, no crash, and no image fetched.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "app/Models/DisplayText.h"
#include "app/Services/SignIn/SteamSession.h"
#include "app/Views/Dialogs.h"
#include "app/Views/tests/support/main_window_fixture.h"
#include "interop/QvCommand.h"

namespace Quorvelle::App::Views {
namespace {

using Interop::QvCommand;
using Testing::VisitItems;
using Testing::WaitFor;

// Records the request paths of whatever connects.
class FetchRecorder {
 public:
  FetchRecorder() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          const QList<QByteArray> words = socket->readLine().split(' ');
          paths_ << QString::fromLatin1(words.value(1));
          socket->disconnectFromHost();
        });
      }
    });
  }
  quint16 Port() const { return server_.serverPort(); }
  const QStringList& Paths() const { return paths_; }

 private:
  QTcpServer server_;
  QStringList paths_;
};

// Every text item under root is plain text; gives what they show.
QStringList PlainTexts(QQuickItem* root) {
  QStringList shown;
  VisitItems(root, [&](QQuickItem* item) {
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
      EXPECT_EQ(item->property("textFormat").toInt(), 0)
          << item->metaObject()->className() << " " << item->objectName().toStdString() << " shows "
          << item->property("text").toString().toStdString();
      shown << item->property("text").toString();
    }
  });
  return shown;
}

class PlainTextTest : public Testing::MainWindowTest {
 protected:
  void Show(const QString& text) {
    QvCommand welcome(QStringLiteral("welcome"));
    welcome.Set(QStringLiteral("server"), text);
    QvCommand channels(QStringLiteral("channellist"));
    channels.Set(QStringLiteral("cid"), 10).Set(QStringLiteral("name"), text).Set(QStringLiteral("topic"), text);
    QvCommand users(QStringLiteral("userlist"));
    users.Set(QStringLiteral("clid"), 1).Set(QStringLiteral("name"), QStringLiteral("me"));
    users.Set(QStringLiteral("cid"), 10).Set(QStringLiteral("uid"), QStringLiteral("own-uid"));
    users.NewRow().Set(QStringLiteral("clid"), 2).Set(QStringLiteral("name"), text);
    users.Set(QStringLiteral("cid"), 10).Set(QStringLiteral("uid"), QStringLiteral("echo-uid"));
    QvCommand chat(QStringLiteral("chat"));
    chat.Set(QStringLiteral("scope"), 2).Set(QStringLiteral("cid"), 10).Set(QStringLiteral("from"), text);
    chat.Set(QStringLiteral("fromuid"), QStringLiteral("echo-uid")).Set(QStringLiteral("msg"), text);
    for (const QvCommand* event : {&welcome, &channels, &users, &chat}) vm_->Handle(*event);
    vm_->ServerRoot().SetWelcomeMessage(text);
    vm_->SetSelectedNode(&vm_->ServerRoot());
    Services::SteamSession session;
    session.Name = text;
    vm_->SetSteam(session);
    vm_->TabForUser(*h_.ClientById(2));
    vm_->SetActiveTab(vm_->TabForChannel(10, false).get());
    actions_.SetBookmarkLabels({text});
  }
};

TEST_F(PlainTextTest, HostileTextsShowLiterallyAndFetchNothing) {
  FetchRecorder fetches;
  const QString hostile[] = {
      QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(fetches.Port()),
      QStringLiteral("<b>x</b>"),
      QStringLiteral("&amp;"),
      QStringLiteral("R&D"),
      // The longest name the window shows whole.
      QString(Models::DisplayText::kMaxOneLine, u'w'),
  };
  Open();
  h_.Connected();
  Dialogs dialogs(engine_);
  for (const QString& text : hostile) {
    SCOPED_TRACE(text.left(40).toStdString());
    Show(text);
    ASSERT_TRUE(WaitFor([this] { return Named("ChatLines")->property("count").toInt() > 0; }));
    // The bookmarks menu open, so its items are made and shown too.
    Click(MenuHeader(QStringLiteral("&Bookmarks")));
    ASSERT_TRUE(WaitFor([&] { return WithText(text) != nullptr; }));
    Testing::Grab(Window());

    const QStringList shown = PlainTexts(Window().contentItem());
    // Exactly the text: the server, channel and client rows' names, the
    // selected node's title and welcome line, the tab title, the chat line's
    // text and the Steam name (the sender, the Steam line and the detail
    // frame it, checked below). A row makes only its own kind's look.
    EXPECT_GE(shown.count(text), 8) << "literal copies shown";
    EXPECT_TRUE(shown.contains(u'<' + text + u'>')) << "the chat sender";
    EXPECT_TRUE(shown.contains(QStringLiteral("Steam: ") + text));
    EXPECT_TRUE(shown.contains(QStringLiteral("[2] [") + text + u']')) << "the channel detail";
    QTest::keyClick(&Window(), Qt::Key_Escape);

    struct Open {
      const char* name;
      std::function<QQuickWindow*()> open;
      QStringList expected;
    };
    const Open opened[] = {
        {"message", [&] { return dialogs.Message(&Window(), text, text, [] {}); }, {text, QStringLiteral("Close")}},
        {"confirm",
         [&] { return dialogs.Confirm(&Window(), text, text, [](bool) {}); },
         {text, QStringLiteral("Yes"), QStringLiteral("No")}},
        {"input",
         [&] { return dialogs.Input(&Window(), text, text, text, false, [](std::optional<QString>) {}); },
         {text, QStringLiteral("OK"), QStringLiteral("Cancel")}},
    };
    for (const Open& o : opened) {
      SCOPED_TRACE(o.name);
      QQuickWindow* dialog = o.open();
      ASSERT_TRUE(dialog);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      Testing::Grab(*dialog);
      EXPECT_EQ(dialog->title(), text);
      QStringList dialog_texts = PlainTexts(dialog->contentItem());
      dialog_texts.removeAll(QString());  // the input's unused placeholder
      EXPECT_EQ(dialog_texts, o.expected);
      if (QQuickItem* box = Testing::FindItem(*dialog, QStringLiteral("InputBox"))) {
        EXPECT_EQ(box->property("text").toString(), text);
      }
      dialog->close();
    }
  }
  // A rich-text control does fetch the image, so the recorder works; ours
  // asked for nothing before it.
  auto control = ShowQml(QStringLiteral(R"(
import QtQuick
Window {
    width: 100; height: 100
    Text { textFormat: Text.RichText; text: "<img src='http://127.0.0.1:%1/control'>" }
}
)")
                             .arg(fetches.Port())
                             .toUtf8());
  ASSERT_TRUE(control);
  ASSERT_TRUE(WaitFor([&] { return fetches.Paths().contains(QStringLiteral("/control")); }));
  EXPECT_EQ(fetches.Paths(), QStringList{QStringLiteral("/control")});
}

}  // namespace
}  // namespace Quorvelle::App::Views
