// The bridge once against the real native library (SDL's dummy audio driver):
// the default table reaches every entry of the shared library and the texts
// cross the boundary intact.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <array>
#include <cstring>

#include "interop/NativeApi.h"
#include "interop/NativeClient.h"
#include "interop/NativeMethods.h"
#include "tests/support/temp_dir.h"

namespace Quorvelle::Interop {
namespace {

TEST(NativeLibraryTest, TheDefaultTableIsTheLibrarysAndHasEveryEntry) {
  const NativeApi& api = NativeApi::Current();
  EXPECT_EQ(&api, &NativeApi::Library());
  // Every member is a function pointer; a designated initializer that was
  // left out would be null.
  using Entry = void (*)();
  std::array<Entry, 33> entries{};
  static_assert(sizeof(entries) == sizeof(NativeApi));
  std::memcpy(entries.data(), &api, sizeof(entries));
  for (size_t i = 0; i < entries.size(); ++i) {
    ASSERT_NE(entries[i], nullptr) << i;
    // Each lives in the shared library the application ships, not in a copy
    // of the native code linked into this program.
    Dl_info where{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(entries[i]), &where), 0) << i;
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(where.dli_fname)).fileName(), QStringLiteral("libquorvelle-native.so"))
        << i;
  }
}

TEST(NativeLibraryTest, TheBridgeDrivesTheRealLibrary) {
  // The last error is process-wide: read it before anything else can set it.
  auto client = NativeClient::Create();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(NativeMethods::ClientConnect(client->Handle(), QStringLiteral("127.0.0.1"), 9, QStringLiteral("me"),
                                         std::nullopt),
            0);
  EXPECT_EQ(NativeClient::LastError(), "call qv_identity_load first");

  // The version the application shows is the build's own.
  EXPECT_EQ(NativeClient::Version(), QStringLiteral(QV_PROJECT_VERSION));
  EXPECT_EQ(NativeClient::IdentityUid(), QString());
  qv::test::TempDir dir;
  const QString identity = QString::fromStdString((dir / "identity.txt").string());
  ASSERT_EQ(NativeMethods::IdentityLoad(identity), 1);
  EXPECT_EQ(NativeClient::IdentityUid().size(), 28);
  EXPECT_EQ(NativeMethods::IdentityLoad(std::nullopt), 0);

  EXPECT_EQ(client->State(), ConnectState::Disconnected);
  EXPECT_EQ(client->Poll(), std::nullopt);
  // Without a connection nothing would send it: refused, with the reason.
  EXPECT_FALSE(client->Send(QStringLiteral("chat scope=3 msg=hi")));
  EXPECT_EQ(NativeClient::LastError(), "not connected");
  EXPECT_FALSE(client->Send(QString()));

  // The dummy driver offers one device each way, named by SDL; its id is
  // the name's bytes in a 256-byte identifier, as lowercase hex. The driver
  // cannot say which device is the default.
  const auto deviceOf = [](const char* name) {
    const QByteArray identifier = QByteArray(name).leftJustified(256, '\0');
    return AudioDeviceInfo(QString::fromLatin1(identifier.toHex()), QString::fromLatin1(name), false);
  };
  EXPECT_EQ(NativeClient::Devices(true), QList<AudioDeviceInfo>({deviceOf("System audio output device")}));
  EXPECT_EQ(NativeClient::Devices(false), QList<AudioDeviceInfo>({deviceOf("System audio capture device")}));

  client->Dispose();
  client->Dispose();
  EXPECT_EQ(client->State(), ConnectState::Disconnected);
}

}  // namespace
}  // namespace Quorvelle::Interop
