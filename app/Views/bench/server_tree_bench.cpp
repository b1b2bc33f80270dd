// The server tree as the user waits for it: the real main window offscreen
// over the view model (fake native library). Each timed step is one pump
// tick, which reads the events as the library hands them over and updates
// the models, then the polish of the items and the frame drawn after it
// (synchronised, rendered and swapped; not read back into memory as a
// screenshot would be). The benchmark's time is the sum of its steps;
// "worst_tick_ms" is the slowest step, the longest the window went without
// answering; "rss_MB" the resident memory after the list. A 10,000-client list
// sent twice at once into a roster of one (a hostile server's load), the
// list into a roster of other ids, the same list sent again, and 10,000
// "userupdated" pumped tick by tick. Then what a hostile server can do with
// channels and moves: a list of 100,000 channels, the same list renamed and
// a short list dropping them, the user moved through 5,000 channels with a
// line into each, 30,000 renames then 30,000 moves in a channel of 30,000,
// and over a tree of 90,000 channels: user lists placing 2,000 people in
// scattered channels, a channel list switching between 45,000 channels and
// one, floods of moves, and renames to a new name each time.
#include <QtQuickTest/quicktest.h>
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/Views/MainWindow.h"
#include "app/Views/ViewSetup.h"
#include "app/Views/bench/window_bench_main.h"
#include "app/Views/tests/support/silent_actions.h"
#include "app/tests/support/view_model_harness.h"

namespace {

using Quorvelle::App::Testing::ViewModelHarness;
using Quorvelle::App::Views::MainWindow;
using Quorvelle::Interop::QvCommand;
using Quorvelle::Interop::Testing::Fake;

constexpr int kChannels = 10;
constexpr int kClients = 10000;

// Names that do not arrive in sorted order.
std::string NameOf(int id) { return "user" + std::to_string((id * 7919) % 100003); }

constexpr char kOwnRow[] = "userlist clid=1 name=me cid=1 uid=own-uid";

// kClients clients with ids from first on, the own client (1) among them,
// spread over the channels or all in the own one.
std::string UserList(int first, bool spread = true) {
  std::string text = kOwnRow;
  for (int id = first; id < first + kClients - 1; ++id) {
    text += "|clid=" + std::to_string(id) + " name=" + NameOf(id) +
            " cid=" + std::to_string(spread ? 1 + id % kChannels : 1) + " uid=u" + std::to_string(id);
  }
  return text;
}

// The main window on screen over a connected view model with the channels.
struct Room {
  Room() {
    vm = &h.Make();
    Fake().state = 2;
    Fake().client_id = 1;
    std::string channels = "channellist";
    for (int id = 1; id <= kChannels; ++id) {
      channels +=
          (id == 1 ? " " : "|") + std::string("cid=") + std::to_string(id) + " name=channel" + std::to_string(id);
    }
    h.Handle({"notifyconnectstatus status=2", "welcome server=Room"});
    vm->Handle(QvCommand::Parse(QString::fromStdString(channels)));
    Quorvelle::App::Views::PrepareEngine(engine);
    window = std::make_unique<MainWindow>(engine, *vm, actions);
    window->Show();
    Settle();
  }
  void Settle() {
    QQuickTest::qWaitForPolish(window->Window(), 60000);
    if (!Quorvelle::App::Views::Bench::DrawFrame(*window->Window())) frame_missing = true;
  }
  // Pump ticks, each with the frame after it and timed by itself, until the
  // queue is empty, no list is left half read and the tree is whole.
  void Ticks(Quorvelle::App::Views::Bench::WorstTick& worst) {
    do {
      worst.Time([this] {
        vm->Pump();
        Settle();
      });
    } while (!Fake().events.empty() || vm->Settling());
  }
  void Ticks(Quorvelle::App::Views::Bench::WorstTick& worst, const std::string& event) {
    Fake().events.push_back(event);
    Ticks(worst);
  }
  // Setting up between the timed ticks.
  void Untimed(const std::string& event) {
    Quorvelle::App::Views::Bench::WorstTick ignored;
    Ticks(ignored, event);
  }

  // A step that drew no frame timed less than the user waits for.
  bool frame_missing = false;
  ViewModelHarness h;
  Quorvelle::App::ViewModels::MainViewModel* vm = nullptr;
  QQmlEngine engine;
  Quorvelle::App::Views::Testing::SilentActions actions;
  std::unique_ptr<MainWindow> window;
};

// Both copies wait in the queue for the same tick.
void BM_UserListOf10000SentTwice(benchmark::State& state) {
  Room room;
  room.Untimed(kOwnRow);
  const std::string list = UserList(2, false);
  Quorvelle::App::Views::Bench::WorstTick worst;
  for (auto _ : state) {
    Fake().events.push_back(list);
    Fake().events.push_back(list);
    room.Ticks(worst);
    state.PauseTiming();
    if (room.vm->Clients().Count() != kClients) state.SkipWithError("the list was not read whole");
    state.counters["rss_MB"] = Quorvelle::App::Views::Bench::ResidentMegabytes();
    room.Untimed(kOwnRow);
    state.ResumeTiming();
  }
  worst.Report(state);
  if (room.frame_missing) state.SkipWithError("a tick drew no frame");
}
BENCHMARK(BM_UserListOf10000SentTwice)->Unit(benchmark::kMillisecond)->Iterations(4);

// Every iteration replaces a roster of other ids.
void BM_UserListOf10000IntoAnotherRoster(benchmark::State& state) {
  Room room;
  const std::string lists[] = {UserList(2), UserList(20000)};
  int next = 0;
  room.Untimed(lists[1]);
  Quorvelle::App::Views::Bench::WorstTick worst;
  for (auto _ : state) {
    room.Ticks(worst, lists[next]);
    next = 1 - next;
  }
  if (room.vm->Clients().Count() != kClients) state.SkipWithError("the list was not read whole");
  worst.Report(state);
  if (room.frame_missing) state.SkipWithError("a tick drew no frame");
}
BENCHMARK(BM_UserListOf10000IntoAnotherRoster)->Unit(benchmark::kMillisecond)->Iterations(4);

// The same list sent again.
void BM_UserListOf10000SentAgain(benchmark::State& state) {
  Room room;
  const std::string list = UserList(2);
  room.Untimed(list);
  Quorvelle::App::Views::Bench::WorstTick worst;
  for (auto _ : state) room.Ticks(worst, list);
  if (room.vm->Clients().Count() != kClients) state.SkipWithError("the list was not read whole");
  worst.Report(state);
  if (room.frame_missing) state.SkipWithError("a tick drew no frame");
}
BENCHMARK(BM_UserListOf10000SentAgain)->Unit(benchmark::kMillisecond)->Iterations(4);

// 10,000 "userupdated" (a status change each), pumped 200 a tick as the
// timer would.
void BM_UserUpdatedFor10000Clients(benchmark::State& state) {
  Room room;
  room.Untimed(UserList(2));
  Quorvelle::App::Views::Bench::WorstTick worst;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int id = 2; id < 2 + kClients - 1; ++id) {
      Fake().events.push_back("userupdated clid=" + std::to_string(id) + " away=" + std::to_string((round + id) % 2));
    }
    ++round;
    state.ResumeTiming();
    room.Ticks(worst);
  }
  worst.Report(state);
  if (room.frame_missing) state.SkipWithError("a tick drew no frame");
}
BENCHMARK(BM_UserUpdatedFor10000Clients)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string ChannelList(int count, const std::string& prefix) {
  std::string text = "channellist";
  for (int id = 1; id <= count; ++id) {
    text += (id == 1 ? " cid=" : "|cid=") + std::to_string(id) + " name=" + prefix + std::to_string(id);
  }
  return text;
}

// A list of 100,000 channels, the same ids under other names, then a list
// of ten that drops the rest.
void BM_ChannelListOf100000ThenRenamedThenDropped(benchmark::State& state) {
  constexpr int kMany = 100000;
  Room room;
  room.Untimed(kOwnRow);
  const std::string lists[] = {ChannelList(kMany, "hall"), ChannelList(kMany, "room"),
                               ChannelList(kChannels, "channel")};
  Quorvelle::App::Views::Bench::WorstTick listed;
  Quorvelle::App::Views::Bench::WorstTick renamed;
  Quorvelle::App::Views::Bench::WorstTick dropped;
  for (auto _ : state) {
    room.Ticks(listed, lists[0]);
    room.Ticks(renamed, lists[1]);
    state.PauseTiming();
    if (room.vm->Channels().Count() != kMany) state.SkipWithError("the list was not read whole");
    state.counters["rss_MB"] = Quorvelle::App::Views::Bench::ResidentMegabytes();
    state.ResumeTiming();
    room.Ticks(dropped, lists[2]);
  }
  listed.Report(state);
  renamed.Report(state, "renamed_worst_tick_ms");
  dropped.Report(state, "dropped_worst_tick_ms");
}
BENCHMARK(BM_ChannelListOf100000ThenRenamedThenDropped)->Unit(benchmark::kMillisecond)->Iterations(1);

// The server moves the user through 5,000 channels, then a line comes in
// each of them.
void BM_OwnMovesThrough5000ChannelsThenChats(benchmark::State& state) {
  constexpr int kMany = 5000;
  Room room;
  room.Untimed(ChannelList(kMany, "channel"));
  room.Untimed(kOwnRow);
  Quorvelle::App::Views::Bench::WorstTick moves;
  Quorvelle::App::Views::Bench::WorstTick chats;
  for (auto _ : state) {
    state.PauseTiming();
    for (int id = 1; id <= kMany; ++id) Fake().events.push_back("usermoved clid=1 cid=" + std::to_string(id));
    state.ResumeTiming();
    room.Ticks(moves);
    state.PauseTiming();
    for (int id = 1; id <= kMany; ++id) {
      Fake().events.push_back("chat scope=2 cid=" + std::to_string(id) + " from=T fromuid=t msg=line\\s" +
                              std::to_string(id));
    }
    state.ResumeTiming();
    room.Ticks(chats);
  }
  state.counters["tabs"] = room.vm->Tabs().Count();
  state.counters["rss_MB"] = Quorvelle::App::Views::Bench::ResidentMegabytes();
  moves.Report(state, "moves_worst_tick_ms");
  chats.Report(state, "chats_worst_tick_ms");
  if (room.frame_missing) state.SkipWithError("a tick drew no frame");
}
BENCHMARK(BM_OwnMovesThrough5000ChannelsThenChats)->Unit(benchmark::kMillisecond)->Iterations(1);

// 30,000 users in one channel, each renamed, then each moved to another.
void BM_RenamesThenMovesIn30000UserChannel(benchmark::State& state) {
  constexpr int kMany = 30000;
  Room room;
  std::string list = kOwnRow;
  for (int id = 2; id < 2 + kMany; ++id) {
    list += "|clid=" + std::to_string(id) + " name=" + NameOf(id) + " cid=1 uid=u" + std::to_string(id);
  }
  Quorvelle::App::Views::Bench::WorstTick renames;
  Quorvelle::App::Views::Bench::WorstTick moves;
  for (auto _ : state) {
    state.PauseTiming();
    room.Untimed(list);
    for (int id = 2; id < 2 + kMany; ++id) {
      Fake().events.push_back("userupdated clid=" + std::to_string(id) + " name=" + NameOf(id + 17));
    }
    state.ResumeTiming();
    room.Ticks(renames);
    state.PauseTiming();
    for (int id = 2; id < 2 + kMany; ++id) Fake().events.push_back("usermoved clid=" + std::to_string(id) + " cid=2");
    state.ResumeTiming();
    room.Ticks(moves);
  }
  state.counters["rss_MB"] = Quorvelle::App::Views::Bench::ResidentMegabytes();
  renames.Report(state, "renames_worst_tick_ms");
  moves.Report(state);
}
BENCHMARK(BM_RenamesThenMovesIn30000UserChannel)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int kHugeTree = 90000;
constexpr int kScattered = 2000;

// kScattered people from id 2 on, each in a channel of 1..channels picked by
// the seed, the own client among them.
std::string ScatteredUserList(int channels, int seed) {
  std::string text = kOwnRow;
  for (int id = 2; id < 2 + kScattered; ++id) {
    text += "|clid=" + std::to_string(id) + " name=" + NameOf(id) +
            " cid=" + std::to_string(1 + (id * 7919 + seed * 104729) % channels) + " uid=u" + std::to_string(id);
  }
  return text;
}

// Ten user lists, each placing everyone in another channel of 90,000.
void BM_UserListsScatteredOver90000Channels(benchmark::State& state) {
  Room room;
  room.Untimed(ChannelList(kHugeTree, "c"));
  room.Untimed(ScatteredUserList(kHugeTree, 0));
  Quorvelle::App::Views::Bench::WorstTick worst;
  int seed = 1;
  for (auto _ : state) {
    for (int list = 0; list < 10; ++list) room.Ticks(worst, ScatteredUserList(kHugeTree, seed++));
  }
  state.counters["rss_MB"] = Quorvelle::App::Views::Bench::ResidentMegabytes();
  worst.Report(state);
  if (room.frame_missing) state.SkipWithError("a tick drew no frame");
}
BENCHMARK(BM_UserListsScatteredOver90000Channels)->Unit(benchmark::kMillisecond)->Iterations(1);

// 2,000 people scattered over 45,000 channels, then the channel list
// switching to one channel and back, five times.
void BM_ChannelListSwitching45000AndOneWithScatteredPeople(benchmark::State& state) {
  constexpr int kMany = 45000;
  Room room;
  const std::string many = ChannelList(kMany, "c");
  const std::string one = ChannelList(1, "c");
  room.Untimed(many);
  room.Untimed(ScatteredUserList(kMany, 0));
  Quorvelle::App::Views::Bench::WorstTick worst;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      room.Ticks(worst, one);
      room.Ticks(worst, many);
    }
  }
  worst.Report(state);
  if (room.frame_missing) state.SkipWithError("a tick drew no frame");
}
BENCHMARK(BM_ChannelListSwitching45000AndOneWithScatteredPeople)->Unit(benchmark::kMillisecond)->Iterations(1);

// 2,000 people over 90,000 channels moved around: nine moves a tick (300 a
// second) for 300 ticks, then 20,000 moves at once.
void BM_MovesOver90000Channels(benchmark::State& state) {
  Room room;
  room.Untimed(ChannelList(kHugeTree, "c"));
  room.Untimed(ScatteredUserList(kHugeTree, 0));
  Quorvelle::App::Views::Bench::WorstTick paced;
  Quorvelle::App::Views::Bench::WorstTick flood;
  int move = 0;
  const auto next_move = [&move] {
    ++move;
    return "usermoved clid=" + std::to_string(2 + move % kScattered) +
           " cid=" + std::to_string(1 + (move * 104729) % kHugeTree);
  };
  for (auto _ : state) {
    for (int tick = 0; tick < 300; ++tick) {
      for (int i = 0; i < 9; ++i) Fake().events.push_back(next_move());
      room.Ticks(paced);
    }
    state.PauseTiming();
    for (int i = 0; i < 20000; ++i) Fake().events.push_back(next_move());
    state.ResumeTiming();
    room.Ticks(flood);
  }
  state.counters["rss_MB"] = Quorvelle::App::Views::Bench::ResidentMegabytes();
  paced.Report(state, "paced_worst_tick_ms");
  flood.Report(state);
  if (room.frame_missing) state.SkipWithError("a tick drew no frame");
}
BENCHMARK(BM_MovesOver90000Channels)->Unit(benchmark::kMillisecond)->Iterations(1);

// One person renamed 30,000 times, a new 4,000-byte name each time, fed a
// tick's worth at a time; memory is read after the last one.
void BM_RenamesToNewNames(benchmark::State& state) {
  constexpr int kRenames = 30000;
  Room room;
  room.Untimed(UserList(2));
  Quorvelle::App::Views::Bench::WorstTick worst;
  const std::string padding(4000, 'x');
  for (auto _ : state) {
    for (int renamed = 0; renamed < kRenames;) {
      state.PauseTiming();
      for (int i = 0; i < 200; ++i, ++renamed) {
        Fake().events.push_back("userupdated clid=50 name=" + padding + std::to_string(renamed));
      }
      state.ResumeTiming();
      room.Ticks(worst);
    }
  }
  state.counters["rss_MB"] = Quorvelle::App::Views::Bench::ResidentMegabytes();
  worst.Report(state);
  if (room.frame_missing) state.SkipWithError("a tick drew no frame");
}
BENCHMARK(BM_RenamesToNewNames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return Quorvelle::App::Views::Bench::RunWindowBenchmarks(argc, argv); }
