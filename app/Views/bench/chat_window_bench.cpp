// What a hostile server's chat costs the interface thread, with the real main
// window offscreen over the real view model and the fake native library: a
// 30,000-row history into the shown tab, and private messages from 2,000
// senders in pump ticks of 200. Each timed step is the pump tick and the frame
// the window draws after it; "worst_tick_ms" is the slowest tick of an
// iteration and "rss_MB" the resident memory after it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/ViewModels/MainViewModel.h"
#include "app/Views/Dialogs.h"
#include "app/Views/MainWindowController.h"
#include "app/Views/ViewSetup.h"
#include "app/Views/bench/window_bench_main.h"
#include "interop/tests/fake_native_api.h"

namespace {

using Quorvelle::App::ViewModels::MainViewModel;
using Quorvelle::App::Views::Dialogs;
using Quorvelle::App::Views::MainWindowController;
using Quorvelle::Interop::QvCommand;
using Quorvelle::Interop::Testing::Fake;
using Quorvelle::Interop::Testing::ScopedFakeNative;

constexpr int kOwnId = 1;
constexpr int kHistoryRows = 30000;
constexpr int kSenders = 2000;

// Connected, the own client in the lobby, whose tab is shown.
struct ShownLobby {
  ShownLobby() {
    Fake().client_id = kOwnId;
    view_model = MainViewModel::Create();
    view_model->PumpTimer().stop();
    Quorvelle::App::Views::PrepareEngine(engine);
    dialogs = std::make_unique<Dialogs>(engine);
    controller = std::make_unique<MainWindowController>(*view_model, engine, *dialogs);
    window = controller->CreateWindow();
    window->show();
    QElapsedTimer waited;
    waited.start();
    while (!window->isExposed() && waited.elapsed() < 5000) QCoreApplication::processEvents();
  }
  void Enter() {
    Handle("notifyconnectstatus status=2");
    Handle("welcome server=Room");
    Handle("channellist cid=1 name=Lobby");
    Handle("userlist clid=1 name=me uid=own cid=1");
    Frame();
  }
  void Leave() {
    Handle("notifyconnectstatus status=0");
    Frame();
  }
  void Handle(const char* text) { view_model->Handle(QvCommand::Parse(QString::fromLatin1(text))); }
  // One tick with the events queued, and the frame after it.
  void Tick(Quorvelle::App::Views::Bench::WorstTick& worst) {
    worst.Time([this] {
      view_model->Pump();
      Frame();
    });
  }
  void Frame() {
    QCoreApplication::processEvents();
    (void)window->grabWindow();
  }

  ScopedFakeNative native;
  std::unique_ptr<MainViewModel> view_model;
  QQmlEngine engine;
  std::unique_ptr<Dialogs> dialogs;
  // The window with what the application hangs on it (the chat follower).
  std::unique_ptr<MainWindowController> controller;
  QQuickWindow* window = nullptr;
};

std::string History() {
  std::string text = "history scope=2 cid=1";
  for (int row = 0; row < kHistoryRows; ++row) text += "|from=old msg=m" + std::to_string(row);
  return text;
}

void BM_HistoryOf30000RowsIntoTheShownTab(benchmark::State& state) {
  ShownLobby lobby;
  const std::string history = History();
  Quorvelle::App::Views::Bench::WorstTick worst;
  for (auto _ : state) {
    state.PauseTiming();
    lobby.Enter();
    Fake().events.push_back(history);
    state.ResumeTiming();
    lobby.Tick(worst);
    state.PauseTiming();
    state.counters["rss_MB"] = Quorvelle::App::Views::Bench::ResidentMegabytes();
    state.counters["lines"] = lobby.view_model->ActiveTab()->Lines().Count();
    lobby.Leave();
    state.ResumeTiming();
  }
  worst.Report(state);
}
BENCHMARK(BM_HistoryOf30000RowsIntoTheShownTab)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

void BM_PrivateMessagesFrom2000Senders(benchmark::State& state) {
  ShownLobby lobby;
  Quorvelle::App::Views::Bench::WorstTick worst;
  for (auto _ : state) {
    state.PauseTiming();
    lobby.Enter();
    for (int sender = 0; sender < kSenders; ++sender) {
      const std::string id = std::to_string(sender);
      Fake().events.push_back("chat scope=1 from=s" + id + " fromuid=u" + id + " targetuid=own msg=hi");
    }
    state.ResumeTiming();
    while (!Fake().events.empty()) lobby.Tick(worst);
    state.PauseTiming();
    state.counters["rss_MB"] = Quorvelle::App::Views::Bench::ResidentMegabytes();
    state.counters["tabs"] = lobby.view_model->Tabs().Count();
    lobby.Leave();
    state.ResumeTiming();
  }
  worst.Report(state);
}
BENCHMARK(BM_PrivateMessagesFrom2000Senders)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) { return Quorvelle::App::Views::Bench::RunWindowBenchmarks(argc, argv); }
