#pragma once
// The main window's behaviour under test: the real main window and dialogs
// offscreen over the real main view model and the fake native library, with
// the controller behind them, in a private home with default settings. Helpers put the view model in a small
// room, find the open dialog and answer it as a user would.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <memory>
#include <optional>

#include "app/Services/Settings/AppSettings.h"
#include "app/ViewModels/MainViewModel.h"
#include "app/Views/Dialogs.h"
#include "app/Views/MainWindowController.h"
#include "app/Views/tests/support/quick_test_support.h"
#include "app/tests/support/view_model_harness.h"

namespace Quorvelle::App::Views::Testing {

enum class DialogAction {
  Ok,      // Enter: "OK" or "Yes"
  Cancel,  // Escape: "Cancel" or "No"
  Close,   // the window's own close
};

// One dialog as it should open and how it is answered.
struct DialogStep {
  const char* title;
  const char* text;     // the prompt or the question
  const char* initial;  // the entry's text at the start; nullptr: no entry
  bool masked;
  DialogAction action;
  std::optional<QString> typed;  // replaces the entry's text before "OK"
};

class MainWindowControllerFixture : public QuickTest {
 protected:
  MainWindowControllerFixture() : viewModel_(&h_.Make()) {
    dialogs_ = std::make_unique<Dialogs>(engine_);
    controller_ = std::make_unique<MainWindowController>(*viewModel_, engine_, *dialogs_);
    window_ = controller_->CreateWindow();
    EXPECT_NE(window_, nullptr);
    if (window_ == nullptr) return;
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
  }
  ~MainWindowControllerFixture() override { controller_.reset(); }

  ViewModels::MainViewModel& viewModel() { return *viewModel_; }
  MainWindowController& controller() { return *controller_; }
  QQuickItem* Named(const char* name) { return controller_->Main()->Find(QString::fromLatin1(name)); }

  void Event(const QString& text) { viewModel_->Handle(Interop::QvCommand::Parse(text)); }
  QStringList ServerLines() { return h_.ServerLines(); }

  // Connected, in the lobby with bob (id 7); the own client is "me" (42,
  // the fake's id); "Vault" (2) is locked.
  void EnterRoom(bool admin) {
    Event(QStringLiteral("notifyconnectstatus status=2"));
    Event(QStringLiteral("welcome server=Room max_users=8"));
    if (admin) Event(QStringLiteral("yourperms admin=1"));
    Event(QStringLiteral("channellist cid=1 name=Lobby|cid=2 name=Vault locked=1"));
    Event(QStringLiteral("userlist clid=42 name=me uid=uid-me cid=1|clid=7 name=bob uid=uid-bob cid=1"));
    ASSERT_EQ(viewModel_->IsAdmin(), admin);
    ASSERT_EQ(viewModel_->Clients().Count(), 2);
  }

  // Selects the channel or client of that name and gives it; nullptr
  // clears the selection.
  Models::TreeNode* Select(const char* name) {
    if (name == nullptr) {
      viewModel_->SetSelectedNode(nullptr);
      return nullptr;
    }
    const QString wanted = QString::fromUtf8(name);
    for (const auto& channel : viewModel_->Channels().Values()) {
      if (channel->DisplayName() == wanted) return Selected(channel.get());
    }
    for (const auto& client : viewModel_->Clients().Values()) {
      if (client->DisplayName() == wanted) return Selected(client.get());
    }
    ADD_FAILURE() << "nothing called " << name;
    return nullptr;
  }

  Models::TreeNode* Selected(Models::TreeNode* node) {
    viewModel_->SetSelectedNode(node);
    return node;
  }

  // The dialog that has the keyboard focus, once there is one; nullptr when
  // none opens in time.
  QQuickWindow* WaitForDialog(int timeout_ms = 5000) {
    QQuickWindow* found = nullptr;
    WaitFor(
        [&] {
          auto* focus = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
          found = focus != nullptr && focus != window_ && focus->isVisible() ? focus : nullptr;
          return found != nullptr;
        },
        timeout_ms);
    return found;
  }

  void ExpectDialog(QQuickWindow& dialog, const DialogStep& step) {
    EXPECT_EQ(dialog.title(), QString::fromUtf8(step.title));
    QQuickItem* text = FindItem(dialog, step.initial ? QStringLiteral("PromptText") : QStringLiteral("MessageText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), QString::fromUtf8(step.text));
    if (step.initial == nullptr) return;
    QQuickItem* entry = FindItem(dialog, QStringLiteral("InputBox"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->property("text").toString(), QString::fromUtf8(step.initial));
    EXPECT_EQ(entry->property("echoMode").toInt() != 0, step.masked) << "masking of " << step.title;
  }

  // Answers and waits until the dialog is gone, by which time its answer has
  // reached the handler.
  void Answer(QQuickWindow* dialog, const DialogStep& step) {
    QPointer<QQuickWindow> watched(dialog);
    if (step.typed) {
      QQuickItem* entry = FindItem(*dialog, QStringLiteral("InputBox"));
      ASSERT_NE(entry, nullptr);
      entry->setProperty("text", *step.typed);
    }
    switch (step.action) {
      case DialogAction::Ok:
        QTest::keyClick(dialog, Qt::Key_Return);
        break;
      case DialogAction::Cancel:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
      case DialogAction::Close:
        dialog->close();
        break;
    }
    ASSERT_TRUE(WaitFor([&] { return watched.isNull(); })) << "the dialog stayed: " << step.title;
  }

  App::Testing::ViewModelHarness h_;
  ViewModels::MainViewModel* viewModel_;
  std::unique_ptr<Dialogs> dialogs_;
  std::unique_ptr<MainWindowController> controller_;
  QQuickWindow* window_ = nullptr;  // the real main window, owned by the controller
};

}  // namespace Quorvelle::App::Views::Testing
