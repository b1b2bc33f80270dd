// The options window's logic once against the real native library with SDL's
// dummy audio driver: the device lists it offers, the identity line it shows
// and a real raise that rewrites "identity.txt".
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "app/Services/AppSettings.h"
#include "app/ViewModels/IdentityRaiser.h"
#include "app/ViewModels/OptionsViewModel.h"
#include "app/tests/app_test_environment.h"
#include "interop/NativeApi.h"
#include "interop/NativeClient.h"
#include "interop/NativeMethods.h"

namespace Quorvelle::App::ViewModels {
namespace {

using Services::AppSettings;
using Services::Testing::AppTestEnvironment;
using Services::Testing::ReadAll;

constexpr int kWaitMs = 20000;

TEST(OptionsRealLibraryTest, ListsTheDummyDevicesAndRaisesTheRealIdentity) {
  ASSERT_EQ(qgetenv("SDL_AUDIODRIVER"), QByteArray("dummy"));
  AppTestEnvironment env;
  const QString identity_file = QDir(*AppSettings::DirectoryPath()).filePath(QStringLiteral("identity.txt"));
  ASSERT_EQ(Interop::NativeMethods::IdentityLoad(identity_file), 1);
  const QByteArray file_before = ReadAll(identity_file);
  auto client = Interop::NativeClient::Create();
  ASSERT_NE(client, nullptr);
  AppSettings settings;
  IdentityRaiser raiser;
  OptionsViewModel model(
      settings, *client, raiser, [](const QString&) {}, [] {});

  EXPECT_EQ(model.InputDevices(),
            (QStringList{QStringLiteral("System default"), QStringLiteral("System audio capture device")}));
  EXPECT_EQ(model.OutputDevices(),
            (QStringList{QStringLiteral("System default"), QStringLiteral("System audio output device")}));

  const QString uid = Interop::NativeClient::IdentityUid();
  ASSERT_EQ(uid.size(), 28);
  const int level = Interop::NativeApi::Current().identity_level();
  const auto line_for = [&uid](int shown) {
    return uid + QStringLiteral("  (security level ") + QString::number(shown) + u')';
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.IdentityLine().isEmpty(); }, kWaitMs));
  EXPECT_EQ(model.IdentityLine(), line_for(level));

  // Two levels up is a few thousand tries: well within the budget.
  model.RaiseSecurityLevel();
  EXPECT_EQ(model.RaiseText(), QStringLiteral("Working..."));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.Raising(); }, kWaitMs));
  const int raised = Interop::NativeApi::Current().identity_level();
  EXPECT_GE(raised, level + 2);
  EXPECT_EQ(model.IdentityLine(), line_for(raised));
  // The better counter is in the file, and the file still loads.
  EXPECT_NE(ReadAll(identity_file), file_before);
  EXPECT_EQ(Interop::NativeMethods::IdentityLoad(identity_file), 1);
  EXPECT_EQ(Interop::NativeApi::Current().identity_level(), raised);
  EXPECT_EQ(Interop::NativeClient::IdentityUid(), uid);
  model.Closed();
}

}  // namespace
}  // namespace Quorvelle::App::ViewModels
