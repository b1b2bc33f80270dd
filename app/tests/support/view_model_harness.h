#pragma once
// A MainViewModel over the fake native library in a private settings home,
// with helpers to feed it events, read what it sent and played, and print
// its tree and tabs as short texts that a test can compare whole.

#include <QFileInfo>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Models/ChannelNode.h"
#include "app/Models/ClientNode.h"
#include "app/Services/Settings/AppSettings.h"
#include "app/ViewModels/MainViewModel.h"
#include "app/tests/app_test_environment.h"
#include "app/tests/support/qt_text_printers.h"
#include "interop/tests/fake_native_api.h"

namespace Quorvelle::App::Testing {

using Interop::Testing::Fake;
using ViewModels::MainViewModel;

// "Server[Lobby[Alice,bob],Music[]]": the tree's nodes by name, children in
// brackets (a node without children shows none).
inline QString TreeText(const Models::TreeNodeList& list) {
  QStringList parts;
  for (const auto& node : list.Items()) {
    QString part = node->DisplayName();
    if (qobject_cast<Models::ClientNode*>(node.get()) == nullptr) part += u'[' + TreeText(node->Children()) + u']';
    parts << part;
  }
  return parts.join(u',');
}

// The texts of a tab's lines, a system line's marked "*", others "<sender> text".
inline QStringList LineTexts(const Models::ChatTab& tab) {
  QStringList texts;
  for (const auto& line : tab.Lines().Items()) {
    texts << (line->IsSystem ? QStringLiteral("* ") + line->Text : line->SenderText() + u' ' + line->Text);
  }
  return texts;
}

// A list of expected std::string values written as literals.
inline std::vector<std::string> Strings(std::initializer_list<const char*> items) { return {items.begin(), items.end()}; }

// Expected lines or commands written as one literal, "|" between them; "" is none.
inline QStringList BarSeparated(const char* joined) {
  return *joined == '\0' ? QStringList() : QString::fromUtf8(joined).split(u'|');
}

class ViewModelHarness {
 public:
  // Settings are changed through settings() before Make().
  ViewModelHarness() : saved_settings_(Services::AppSettings::Current()) {
    Services::AppSettings::Current() = Services::AppSettings();
    Fake().identity_uid = "own-uid";
  }
  ~ViewModelHarness() {
    view_model_.reset();
    Services::AppSettings::Current() = saved_settings_;
  }
  ViewModelHarness(const ViewModelHarness&) = delete;
  ViewModelHarness& operator=(const ViewModelHarness&) = delete;

  Services::AppSettings& settings() { return Services::AppSettings::Current(); }
  const Services::Testing::AppTestEnvironment& env() const { return env_; }

  // Makes the view model through Create, with its pump timer stopped (tests
  // drive Pump themselves). The setters construction called are kept apart.
  MainViewModel& Make() {
    view_model_ = MainViewModel::Create();
    if (!view_model_) throw std::runtime_error("the view model was not made");
    view_model_->PumpTimer().stop();
    construction_setter_calls_ = TakeSetterCalls();
    return *view_model_;
  }
  const std::vector<std::string>& ConstructionSetterCalls() const { return construction_setter_calls_; }
  // Installs a view model made by the test (a subclass).
  void Adopt(std::unique_ptr<MainViewModel> view_model) {
    view_model_ = std::move(view_model);
    view_model_->PumpTimer().stop();
  }
  MainViewModel& vm() { return *view_model_; }

  // Hands events straight to Handle, one at a time.
  void Handle(std::initializer_list<const char*> events) {
    for (const char* text : events) vm().Handle(Interop::QvCommand::Parse(QString::fromUtf8(text)));
  }
  // Queues events in the fake library for the pump.
  static void Queue(std::initializer_list<const char*> events) {
    for (const char* text : events) Fake().events.emplace_back(text);
  }

  // Connected as client id 1 in channel 10 "Lobby" beside 11 "Music",
  // with Echo (id 2, uid "echo-uid") in the lobby.
  void Connected() {
    Fake().state = 2;
    Fake().client_id = 1;
    Handle({"notifyconnectstatus status=2", "welcome server=Room perms=speak=1",
            "channellist cid=10 name=Lobby|cid=11 name=Music",
            "userlist clid=1 name=me cid=10 uid=own-uid|clid=2 name=Echo cid=10 uid=echo-uid"});
    TakeSent();
    TakeSounds();
  }

  static std::vector<std::string> TakeSent() {
    std::vector<std::string> sent;
    sent.swap(Fake().sent);
    return sent;
  }
  static std::vector<std::string> TakeSetterCalls() {
    std::vector<std::string> calls;
    calls.swap(Fake().setter_calls);
    Fake().setter_handles.clear();
    return calls;
  }
  // The names of the sounds played, in order.
  static QStringList TakeSounds() {
    QStringList names;
    for (const auto& call : Fake().played) names << QFileInfo(QString::fromStdString(call.path)).completeBaseName();
    Fake().played.clear();
    return names;
  }

  QStringList ServerLines() { return LineTexts(vm().ServerTab()); }
  QString Tree() { return TreeText(vm().Tree()); }
  // Every tab's header, in order.
  QStringList TabHeaders() {
    QStringList headers;
    for (const auto& tab : vm().Tabs().Items()) headers << tab->HeaderText();
    return headers;
  }
  QSharedPointer<Models::ClientNode> ClientById(uint16_t id) { return vm().Clients().Find(id); }
  QSharedPointer<Models::ChannelNode> ChannelById(uint64_t id) { return vm().Channels().Find(id); }

 private:
  Services::Testing::AppTestEnvironment env_;
  Interop::Testing::ScopedFakeNative native_;
  Services::AppSettings saved_settings_;
  std::unique_ptr<MainViewModel> view_model_;
  std::vector<std::string> construction_setter_calls_;
};

}  // namespace Quorvelle::App::Testing
