// The interface thread's time for one tick that brings a megabyte of text
// into the real main window, offscreen: the pump handling the event, then
// the next frame (polish, layout, render). Resident memory after the run is
// reported as "rss_mb", the slowest tick as "worst_tick_ms".
//   chat line: a message without spaces into the shown channel tab;
//   nickname: a client joining with that long a name, shown in the tree, in
//   its "joined" line in the shown tab and, selected, in the information panel.
// Each runs with 1 MB and, for the cost of the tick itself, with 20 characters.
#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <memory>
#include <string>

#include "app/Views/MainWindow.h"
#include "app/Views/ViewSetup.h"
#include "app/Views/bench/window_bench_main.h"
#include "app/Views/tests/support/silent_actions.h"
#include "app/tests/support/view_model_harness.h"
#include "interop/QvCommand.h"

namespace {

using Quorvelle::App::Testing::ViewModelHarness;
using Quorvelle::App::Views::MainWindow;
using Quorvelle::Interop::QvCommand;
using Quorvelle::Interop::Testing::Fake;

// Connected, in the lobby with Echo, the window shown at its default size.
struct ShownWindow {
  ShownWindow() {
    Quorvelle::App::Views::PrepareEngine(engine);
    harness.Make();
    harness.Connected();
    window = std::make_unique<MainWindow>(engine, harness.vm(), actions);
    window->Show();
    const QDeadlineTimer deadline(5000);
    while (window->Window() && !window->Window()->isExposed() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    exposed = window->Window() && window->Window()->isExposed();
  }

  void Queue(const QvCommand& event) { Fake().events.push_back(event.Serialize().toStdString()); }
  void Frame() { window->Window()->grabWindow(); }

  ViewModelHarness harness;
  QQmlEngine engine;
  Quorvelle::App::Views::Testing::SilentActions actions;
  std::unique_ptr<MainWindow> window;
  bool exposed = false;
};

void BM_ChatLine(benchmark::State& state) {
  ShownWindow shown;
  if (!shown.exposed) state.SkipWithError("the window did not show");
  QvCommand chat(QStringLiteral("chat"));
  chat.Set(QStringLiteral("scope"), 2)
      .Set(QStringLiteral("cid"), 10)
      .Set(QStringLiteral("from"), QStringLiteral("Echo"));
  chat.Set(QStringLiteral("fromuid"), QStringLiteral("echo-uid"))
      .Set(QStringLiteral("msg"), QString(state.range(0), u'w'));
  Quorvelle::App::Views::Bench::WorstTick worst;
  for (auto _ : state) {
    state.PauseTiming();
    shown.Queue(chat);
    state.ResumeTiming();
    worst.Time([&shown] {
      shown.harness.vm().Pump();
      shown.Frame();
    });
  }
  worst.Report(state);
  state.counters["rss_mb"] = Quorvelle::App::Views::Bench::ResidentMegabytes();
}
BENCHMARK(BM_ChatLine)->Arg(20)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Nickname(benchmark::State& state) {
  ShownWindow shown;
  if (!shown.exposed) state.SkipWithError("the window did not show");
  auto& vm = shown.harness.vm();
  QvCommand join(QStringLiteral("userjoined"));
  join.Set(QStringLiteral("clid"), 3).Set(QStringLiteral("name"), QString(state.range(0), u'w'));
  join.Set(QStringLiteral("cid"), 10).Set(QStringLiteral("uid"), QStringLiteral("u3"));
  Quorvelle::App::Views::Bench::WorstTick worst;
  for (auto _ : state) {
    state.PauseTiming();
    shown.Queue(join);
    state.ResumeTiming();
    worst.Time([&] {
      vm.Pump();
      vm.SetSelectedNode(shown.harness.ClientById(3).get());
      shown.Frame();
    });
    state.PauseTiming();
    if (!vm.SelectedNode()) state.SkipWithError("the client did not join");
    shown.Queue(QvCommand::Parse(QStringLiteral("userleft clid=3")));
    vm.Pump();
    shown.Frame();
    state.ResumeTiming();
  }
  worst.Report(state);
  state.counters["rss_mb"] = Quorvelle::App::Views::Bench::ResidentMegabytes();
}
BENCHMARK(BM_Nickname)->Arg(20)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return Quorvelle::App::Views::Bench::RunWindowBenchmarks(argc, argv); }
