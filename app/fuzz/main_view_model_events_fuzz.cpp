// Feeds sequences of event texts, one per line, to the main view model over
// the fake native library (the first byte picks the own client id). After
// each event: every node in the tree is the one Channels or Clients holds
// under its id, at its level; SlotsUsed is the number of clients; the active
// tab is one of the tabs; the tree model shows as many top rows as the tree.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/Models/ChannelNode.h"
#include "app/Models/ClientNode.h"
#include "app/Services/Settings/AppSettings.h"
#include "app/ViewModels/MainViewModel.h"
#include "interop/tests/fake_native_api.h"

namespace {

using Quorvelle::App::ViewModels::MainViewModel;
using Quorvelle::Interop::QvCommand;
using Quorvelle::Interop::Testing::Fake;
using Quorvelle::Interop::Testing::ScopedFakeNative;

void QuietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

void SetUpOnce() {
  static int argc = 1;
  static char name[] = "main_view_model_events_fuzz";
  static char* argv[] = {name, nullptr};
  static const bool done = [] {
    qInstallMessageHandler(QuietMessages);
    // A private home: the view model writes its sounds and reads its files there.
    static QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    static QCoreApplication app(argc, argv);
    return true;
  }();
  (void)done;
}

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void CheckInvariants(MainViewModel& vm) {
  const auto& tree = vm.Tree();
  Check(tree.Count() <= 1, "one root at most");
  if (tree.Count() == 1) Check(tree.At(0).get() == &vm.ServerRoot(), "the root is the server node");
  for (const auto& node : vm.ServerRoot().Children().Items()) {
    const auto* channel = qobject_cast<Quorvelle::App::Models::ChannelNode*>(node.get());
    Check(channel != nullptr, "only channels under the root");
    Check(vm.Channels().Find(channel->Id()).get() == channel, "a channel in the tree is held by Channels");
    for (const auto& child : channel->Children().Items()) {
      const auto* client = qobject_cast<Quorvelle::App::Models::ClientNode*>(child.get());
      Check(client != nullptr, "only clients under a channel");
      Check(vm.Clients().Find(client->Id()).get() == client, "a client in the tree is held by Clients");
      Check(client->Children().Count() == 0, "clients have no children");
    }
  }
  Check(vm.ServerRoot().SlotsUsed() == vm.Clients().Count(), "SlotsUsed is the client count");
  Check(vm.ActiveTab() != nullptr && vm.Tabs().Contains(vm.ActiveTab()), "the active tab is one of the tabs");
  Check(vm.Tabs().Count() >= 1 && vm.Tabs().At(0).get() == &vm.ServerTab(), "the server tab comes first");
  Check(vm.TreeModel()->rowCount() == tree.Count(), "the model shows the tree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpOnce();
  if (size == 0) return 0;
  Quorvelle::App::Services::AppSettings::Current() = Quorvelle::App::Services::AppSettings();
  ScopedFakeNative native;
  Fake().client_id = static_cast<uint16_t>(1 + data[0] % 4);
  auto vm = MainViewModel::Create();
  Check(vm != nullptr, "the view model is made");
  vm->PumpTimer().stop();

  const QByteArray text(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  for (const QByteArray& line : text.split('\n')) {
    vm->Handle(QvCommand::Parse(QString::fromUtf8(line)));
    CheckInvariants(*vm);
  }
  return 0;
}
