// The view model under a burst, over the fake native library with the tree
// model attached (a view's persistent index on every channel): one pump tick
// of 200 "userjoined" into 1000 clients in 10 channels (target <= 5 ms
// median), and one "userlist" of 1000 rows replacing every client.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPersistentModelIndex>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>
#include <string>
#include <vector>

#include "app/Services/Settings/AppSettings.h"
#include "app/ViewModels/MainViewModel.h"
#include "interop/tests/fake_native_api.h"

namespace {

using Quorvelle::App::ViewModels::MainViewModel;
using Quorvelle::Interop::QvCommand;
using Quorvelle::Interop::Testing::Fake;
using Quorvelle::Interop::Testing::ScopedFakeNative;

// Ids map to channels by 1 + id % kChannels, so each channel starts with 100 clients and gains 20
// in a burst.
constexpr int kChannels = 10;
constexpr int kClients = 1000;
constexpr int kJoins = 200;

// Names that do not arrive in sorted order.
std::string NameOf(int id) { return "user" + std::to_string((id * 7919) % 100003); }

// Ids run from 1, so the own client, id 1, is in the list. Names stay distinct because 7919 and
// 100003 share no factor: id 1 gives user7919, id 13 gives user2944.
QvCommand UserList() {
  std::string text = "userlist";
  for (int id = 1; id <= kClients; ++id) {
    text += "|clid=" + std::to_string(id) + " name=" + NameOf(id) + " cid=" + std::to_string(1 + id % kChannels) +
            " uid=u" + std::to_string(id);
  }
  return QvCommand::Parse(QString::fromStdString(text));
}

// A view model holding the channels and the 1000 clients, with a view's
// persistent index on each channel row.
struct Room {
  Room() {
    Fake().client_id = 1;
    view_model = MainViewModel::Create();
    // With the timer stopped, queued events wait for the benchmark's own Pump() call.
    view_model->PumpTimer().stop();
    std::string channels = "channellist";
    for (int id = 1; id <= kChannels; ++id) {
      channels += "|cid=" + std::to_string(id) + " name=channel" + std::to_string(id);
    }
    // Channels go in before the users, whose cid values refer to them.
    view_model->Handle(QvCommand::Parse(QString::fromStdString(channels)));
    view_model->Handle(UserList());
    for (const auto& channel : view_model->Channels().Values()) {
      // The model has to keep live persistent indexes up to date as rows change, so holding them
      // puts that cost into the timings.
      expanded.emplace_back(view_model->TreeModel()->IndexOf(channel.get()));
    }
  }

  // Declared first and so destroyed last: the fake outlives the view model and the indexes.
  ScopedFakeNative native;
  std::unique_ptr<MainViewModel> view_model;
  std::vector<QPersistentModelIndex> expanded;
};

void BM_PumpTickOf200JoinsInto1000Clients(benchmark::State& state) {
  Room room;
  MainViewModel& vm = *room.view_model;
  // Queuing the joins and undoing them are paused out of the timing; only Pump() is measured.
  for (auto _ : state) {
    state.PauseTiming();
    for (int id = kClients + 1; id <= kClients + kJoins; ++id) {
      Fake().events.push_back("userjoined clid=" + std::to_string(id) + " name=" + NameOf(id) +
                              " cid=" + std::to_string(1 + id % kChannels) + " uid=u" + std::to_string(id));
    }
    state.ResumeTiming();
    vm.Pump();
    state.PauseTiming();
    if (vm.Clients().Count() != kClients + kJoins) state.SkipWithError("the joins were not all handled");
    for (int id = kClients + 1; id <= kClients + kJoins; ++id) {
      // Removes ids 1001 to 1200 again, so each iteration starts from the same 1000 clients.
      vm.Handle(QvCommand::Parse(QStringLiteral("userleft clid=%1").arg(id)));
    }
    // Emptied each round so that entries do not pile up over the iterations.
    Fake().played.clear();
    state.ResumeTiming();
  }
}
// Five repetitions reported as aggregates give the median that the target is set against.
BENCHMARK(BM_PumpTickOf200JoinsInto1000Clients)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The list is parsed once outside the loop, so only its handling is timed. Room has already loaded
// the same rows, so even the first pass replaces clients; the count must still be 1000 at the end.
void BM_UserListOf1000Rows(benchmark::State& state) {
  Room room;
  MainViewModel& vm = *room.view_model;
  const QvCommand list = UserList();
  for (auto _ : state) vm.Handle(list);
  if (vm.Clients().Count() != kClients) state.SkipWithError("the list was not read whole");
}
BENCHMARK(BM_UserListOf1000Rows)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void QuietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler(QuietMessages);
  // The settings paths must point into this directory before a view model is created. Being
  // declared before the application object, it is deleted after it.
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Initialize() takes out the flags it knows; anything left over ends the run with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
