// The main view model over the real native library (SDL's dummy audio
// driver) against the test server in room mode, in this process, over
// loopback UDP: one session from connecting with the microphone muted to
// being kicked, connecting again and shutting down.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/Services/Settings/AppSettings.h"
#include "app/ViewModels/MainViewModel.h"
#include "app/tests/app_test_environment.h"
#include "interop/NativeApi.h"
#include "tools/testserver/room.h"
#include "tools/testserver/test_server.h"

namespace Quorvelle::App::ViewModels {
namespace {

using Models::ChatTab;
using Models::ClientNode;
using Services::AppSettings;
using Services::Bookmark;
using ::testing::ElementsAre;

constexpr int kWaitMs = 10'000;

// Runs the event loop (and with it the view model's pump timer) until the
// condition holds; false when it still fails at the deadline.
template <typename Condition>
bool WaitFor(Condition condition) {
  return QTest::qWaitFor(condition, kWaitMs);
}

const Models::ChatLine* FindLine(const ChatTab& tab, const QString& sender, const QString& text) {
  for (const auto& line : tab.Lines().Items()) {
    if (line->Sender == sender && line->Text == text) return line.get();
  }
  return nullptr;
}

bool HasLine(const ChatTab& tab, const QString& sender, const QString& text) {
  return FindLine(tab, sender, text) != nullptr;
}

std::vector<QString> NamesIn(const Models::TreeNodeList& list) {
  std::vector<QString> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.At(i)->DisplayName());
  return names;
}

class MainViewModelLoopbackTest : public testing::Test {
 protected:
  MainViewModelLoopbackTest() : saved_settings_(AppSettings::Current()) {
    AppSettings::Current() = AppSettings();
    qv::testserver::ServerOptions options;
    options.port = 0;
    options.room = true;
    server_ = std::make_unique<qv::testserver::TestServer>(options);
  }
  ~MainViewModelLoopbackTest() override { AppSettings::Current() = saved_settings_; }

  Bookmark Room() const {
    Bookmark bookmark;
    bookmark.Host = QStringLiteral("127.0.0.1");
    bookmark.Port = server_->port();
    bookmark.Nickname = QStringLiteral("tester");
    return bookmark;
  }

  // What the server got from a client, once `text` is among it.
  bool ServerGot(uint16_t client_id, const std::string& text) {
    return WaitFor([&] {
      const auto commands = server_->commands_from(client_id);
      return std::find(commands.begin(), commands.end(), text) != commands.end();
    });
  }

  Services::Testing::AppTestEnvironment env_;
  AppSettings saved_settings_;
  std::unique_ptr<qv::testserver::TestServer> server_;
};

TEST_F(MainViewModelLoopbackTest, ASessionInTheRoom) {
  ASSERT_TRUE(server_->start()) << server_->error();
  auto vm = MainViewModel::Create();
  ASSERT_NE(vm, nullptr);
  ASSERT_FALSE(vm->OwnUid().isEmpty());

  // Muted before connecting: the server learns it right after the welcome.
  vm->SetMicrophoneMuted(true);
  ASSERT_TRUE(vm->Connect(Room()));
  ASSERT_TRUE(WaitFor([&] { return vm->IsConnected() && vm->Self() != nullptr; }));
  const uint16_t own_id = vm->Client().ClientId();
  ASSERT_TRUE(ServerGot(own_id, "setstatus mic_muted=1 speakers_muted=0 away=0"));
  // Nothing else went before it but the client's own introduction.
  const auto commands = server_->commands_from(own_id);
  ASSERT_GE(commands.size(), 2u);
  EXPECT_THAT(commands[0], ::testing::StartsWith("clientinit name=tester "));
  EXPECT_EQ(commands[1], "setstatus mic_muted=1 speakers_muted=0 away=0");

  // The tree: the server, its three channels, the own client and Echo in the lobby.
  ASSERT_TRUE(WaitFor([&] { return vm->Tree().Count() == 1 && vm->ServerRoot().Children().Count() == 3; }));
  EXPECT_EQ(vm->ServerName(), QStringLiteral("Quorvelle test room"));
  EXPECT_TRUE(vm->IsAdmin());
  const auto& lobby = *vm->ServerRoot().Children().At(0);
  EXPECT_EQ(lobby.DisplayName(), QStringLiteral("Lobby"));
  EXPECT_THAT(NamesIn(lobby.Children()), ElementsAre(QStringLiteral("Echo"), QStringLiteral("tester")));
  EXPECT_TRUE(vm->Self()->IsSelf());
  ChatTab* channel_tab = vm->ActiveTab();
  ASSERT_NE(channel_tab, nullptr);
  EXPECT_EQ(channel_tab->Kind(), ChatTab::kChannel);
  EXPECT_EQ(channel_tab->ChannelId, qv::testserver::kLobbyChannelId);

  // A channel chat comes back under the nickname.
  vm->SetDraft(QStringLiteral("hello room"));
  vm->SendDraft();
  ASSERT_TRUE(WaitFor([&] { return HasLine(*channel_tab, QStringLiteral("tester"), QStringLiteral("hello room")); }));
  const Models::ChatLine* said = FindLine(*channel_tab, QStringLiteral("tester"), QStringLiteral("hello room"));
  EXPECT_EQ(said->SenderText(), QStringLiteral("<tester>"));
  EXPECT_FALSE(said->IsSystem);

  // A private tab with Echo asks for the history, and Echo's answer lands in it.
  const auto echo = vm->Clients().Find(qv::testserver::kEchoClientId);
  ASSERT_NE(echo, nullptr);
  const auto private_tab = vm->TabForUser(*echo);
  vm->SetActiveTab(private_tab.get());
  EXPECT_TRUE(ServerGot(own_id, "history scope=1 partneruid=echo limit=100"));
  vm->SetDraft(QStringLiteral("are you there?"));
  vm->SendDraft();
  ASSERT_TRUE(WaitFor([&] { return HasLine(*private_tab, QStringLiteral("Echo"), QStringLiteral("are you there?")); }));
  EXPECT_TRUE(HasLine(*private_tab, QStringLiteral("tester"), QStringLiteral("are you there?")));
  EXPECT_EQ(vm->ActiveTab(), private_tab.get());

  // "/join" moves the own client into the channel of that name.
  vm->SetDraft(QStringLiteral("/join meeting ROOM"));
  vm->SendDraft();
  ASSERT_TRUE(WaitFor([&] { return vm->CurrentChannelId() == qv::testserver::kLimitedChannelId; }));
  EXPECT_TRUE(ServerGot(own_id, "joinchannel cid=2"));
  ASSERT_NE(vm->ActiveTab(), nullptr);
  EXPECT_EQ(vm->ActiveTab()->ChannelId, qv::testserver::kLimitedChannelId);

  // Kicking oneself through a raw command ends the session.
  vm->SetDraft(QStringLiteral("/raw kick clid=%1 reason=bye").arg(own_id));
  vm->SendDraft();
  ASSERT_TRUE(WaitFor([&] { return HasLine(vm->ServerTab(), QString(), QStringLiteral("You were kicked: bye")); }));
  EXPECT_EQ(vm->Tree().Count(), 0);
  EXPECT_EQ(vm->State(), Interop::ConnectState::Disconnected);
  EXPECT_EQ(vm->ActiveTab(), &vm->ServerTab());
  EXPECT_EQ(vm->Tabs().Count(), 1);

  // Connected again, shutting down says goodbye to the server.
  ASSERT_TRUE(vm->Connect(Room()));
  ASSERT_TRUE(WaitFor([&] { return vm->IsConnected(); }));
  const uint16_t second_id = vm->Client().ClientId();
  EXPECT_NE(second_id, own_id);
  vm->Shutdown();
  EXPECT_TRUE(ServerGot(second_id, "disconnect msg=client\\sclosing"));
  server_->stop();
}

TEST_F(MainViewModelLoopbackTest, ACaptureDeviceThatDoesNotOpenIsToldInTheServerTab) {
  ASSERT_TRUE(server_->start()) << server_->error();
  // SDL's disk driver with no input file: the capture device cannot open,
  // the playback device writes into a file.
  const QString folder = env_.ConfigRoot();
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILEIN", (folder + QStringLiteral("/missing.raw")).toUtf8().constData(), 1);
  ::setenv("SDL_DISKAUDIOFILE", (folder + QStringLiteral("/out.raw")).toUtf8().constData(), 1);
  auto vm = MainViewModel::Create();
  ASSERT_NE(vm, nullptr);
  ASSERT_TRUE(vm->Connect(Room()));
  const QString line = QStringLiteral("Audio unavailable: cannot open the capture device.");
  const bool told = WaitFor([&] { return vm->IsConnected() && HasLine(vm->ServerTab(), QString(), line); });
  vm.reset();
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::unsetenv("SDL_DISKAUDIOFILEIN");
  ::unsetenv("SDL_DISKAUDIOFILE");
  EXPECT_TRUE(told);
}

TEST_F(MainViewModelLoopbackTest, TheBridgeReachesTheSharedLibraryBesideTheServersCopy) {
  // This program also links the native code statically, for the server; the
  // bridge must still call the library the application ships.
  const Interop::NativeApi& api = Interop::NativeApi::Current();
  using Entry = void (*)();
  std::array<Entry, 33> entries{};
  static_assert(sizeof(entries) == sizeof(Interop::NativeApi));
  std::memcpy(entries.data(), &api, sizeof(entries));
  for (size_t i = 0; i < entries.size(); ++i) {
    Dl_info where{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(entries[i]), &where), 0) << i;
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(where.dli_fname)).fileName(), QStringLiteral("libquorvelle-native.so"))
        << i;
  }
}

}  // namespace
}  // namespace Quorvelle::App::ViewModels
