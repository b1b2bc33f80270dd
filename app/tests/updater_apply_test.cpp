// Applying an update end to end: a small executable script is downloaded
// from a local update host, checked, swapped in and started.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <optional>

#include "app/Services/Shared/ServiceEndpoints.h"
#include "app/Services/Update/Updater.h"
#include "app/tests/app_test_environment.h"
#include "app/tests/support/http_double.h"
#include "app/tests/support/scripted_file_ops.h"
#include "tests/support/temp_dir.h"

namespace Quorvelle::App::Services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qv::test::HttpDouble;

// The new build records how many arguments it was started with beside
// itself (written aside and renamed, so a reader never sees half of it).
const QByteArray kNewBuild =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$#\" > \"$0.ran.part\" && mv \"$0.ran.part\" \"$0.ran\"\n";
// Differs from the new build's bytes and leaves no marker file, so reading the executable tells
// which build is in place.
const QByteArray kOldBuild = "#!/bin/sh\nexit 0\n";

// toHex gives lower-case digits, the form in which a digest must be written to match.
QString Sha256Of(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray ReadAll(const fs::path& path) { return Testing::ReadAll(QString::fromStdString(path.string())); }

class ApplyTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeExecutable(exe_); }

  // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper. The
  // mode is set with chmod after writing, so the umask does not alter it.
  static void MakeExecutable(const fs::path& path, mode_t mode = 0755) {
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kOldBuild);
    file.close();
    ::chmod(path.c_str(), mode);
  }

  // The digest is taken from the digested argument and not from what the host serves. A test can
  // thus serve other bytes and still publish the digest of kNewBuild.
  UpdateInfo Published(const QString& url, const QByteArray& digested = kNewBuild) const {
    return {QStringLiteral("9.9.9"), url, Sha256Of(digested)};
  }

  // Only the path is set here; tests that need a smaller cap, a shorter timeout or failing file
  // operations change the returned copy.
  UpdateApplyOptions Options(const fs::path& exe) const {
    UpdateApplyOptions options;
    options.executablePath = QString::fromStdString(exe.string());
    return options;
  }

  // Starts an apply; the result lands in *into.
  void Start(const UpdateInfo& info, const UpdateApplyOptions& options, std::optional<bool>* into) {
    // Returns before the result is known. The callback writes through the pointer later, from the
    // event loop, so the caller has to keep the optional alive and the loop running until then.
    Updater::ApplyAsync(
        info, &context_, [into](bool applied) { *into = applied; }, options);
  }

  bool Apply(const UpdateInfo& info, const UpdateApplyOptions& options) {
    // Empty means "no answer yet", which a plain bool could not tell apart from a refused update.
    std::optional<bool> result;
    Start(info, options, &result);
    // qWaitFor runs the event loop, which the local host, the download and the callback all need.
    // A missing answer fails the test here and then counts as false.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    return result.value_or(false);
  }

  // Besides the old bytes, neither side file may remain: ".new" would be an unfinished swap,
  // ".old" an incomplete rollback.
  void ExpectUntouched(const fs::path& exe) {
    EXPECT_EQ(ReadAll(exe), kOldBuild);
    EXPECT_FALSE(fs::exists(exe.string() + ".new"));
    EXPECT_FALSE(fs::exists(exe.string() + ".old"));
  }

  qv::test::TempDir dir_;
  fs::path exe_ = dir_ / "quorvelle";
  // Declared before the environment variable because that member reads this host's address while
  // it is being constructed.
  HttpDouble host_;
  Testing::ScopedEnvironmentVariable hostAddress_{kUpdateHostVariable, host_.base().toString().toUtf8()};
  QObject context_;
};

TEST_F(ApplyTest, NewBuildIsSwappedInAndStartedWithoutArguments) {
  host_.serve(QStringLiteral("/builds/quorvelle"), HttpDouble::Answer(200, kNewBuild));
  ASSERT_TRUE(Apply(Published(host_.url(QStringLiteral("/builds/quorvelle")).toString()), Options(exe_)));
  EXPECT_EQ(ReadAll(exe_), kNewBuild);
  // The swap keeps the replaced build beside the new one until the next start clears it.
  EXPECT_EQ(ReadAll(dir_ / "quorvelle.old"), kOldBuild);
  EXPECT_FALSE(fs::exists(dir_ / "quorvelle.new"));

  const fs::path ran = dir_ / "quorvelle.ran";
  // The started build is a separate process, so its marker file may appear some time after the
  // apply has reported success.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(ran); }, 10000)) << "the new build never ran";
  // The script prints its argument count and a newline, so "0\n" means it was started with none.
  EXPECT_EQ(ReadAll(ran), "0\n");

  // The next start clears what the swap left.
  Updater::CleanupAfterUpdate(QString::fromStdString(exe_.string()));
  EXPECT_FALSE(fs::exists(dir_ / "quorvelle.old"));
  EXPECT_EQ(ReadAll(exe_), kNewBuild);
}

TEST_F(ApplyTest, DownloadThatDiffersByOneByteChangesNothing) {
  QByteArray corrupted = kNewBuild;
  // Flips the lowest bit of one byte: index 20 is the backslash in the printf format, 0x5C, which
  // becomes 0x5D. The length stays the same, so only the digest can reveal the change.
  corrupted[20] = static_cast<char>(corrupted[20] ^ 0x01);
  host_.serve(QStringLiteral("/builds/quorvelle"), HttpDouble::Answer(200, corrupted));
  EXPECT_FALSE(Apply(Published(host_.url(QStringLiteral("/builds/quorvelle")).toString()), Options(exe_)));
  ExpectUntouched(exe_);
}

TEST_F(ApplyTest, UpperCaseDigestIsNotTheDigestWritten) {
  // The manifest reader lowers the digest; a record made otherwise must
  // match the lower-case hex exactly.
  host_.serve(QStringLiteral("/b"), HttpDouble::Answer(200, kNewBuild));
  UpdateInfo info = Published(host_.url(QStringLiteral("/b")).toString());
  info.Sha256 = info.Sha256.toUpper();
  EXPECT_FALSE(Apply(info, Options(exe_)));
  ExpectUntouched(exe_);
}

TEST_F(ApplyTest, AddressesOtherThanHttpsAreRefused) {
  host_.serve(QStringLiteral("/b"), HttpDouble::Answer(200, kNewBuild));
  const QString refused[] = {
      QStringLiteral("http://192.0.2.1/b"),
      QStringLiteral("file://") + QString::fromStdString(exe_.string()),
      QStringLiteral("qrc:/b"),
      QStringLiteral("data:application/octet-stream;base64,") + QString::fromLatin1(kNewBuild.toBase64()),
      QStringLiteral("ftp://127.0.0.1/b"),
  };
  for (const QString& url : refused) {
    EXPECT_FALSE(Apply(Published(url), Options(exe_))) << url.toStdString();
  }
  // Loopback http is only for tests, with the override set.
  const Testing::ScopedEnvironmentVariable noOverride(kUpdateHostVariable, "");
  EXPECT_FALSE(Apply(Published(host_.url(QStringLiteral("/b")).toString()), Options(exe_)));
  // No request reached the host, so the loopback address was refused before the download and not
  // after it.
  EXPECT_TRUE(host_.requests().isEmpty());
  ExpectUntouched(exe_);
}

TEST_F(ApplyTest, SecondApplyWhileOneRunsIsRefusedAndTouchesNothing) {
  auto slow = HttpDouble::Answer(200, kNewBuild);
  // The delay keeps the first apply running while the second is started and answered.
  slow.delay = 500ms;
  host_.serve(QStringLiteral("/b"), slow);
  const fs::path otherExe = dir_ / "other";
  MakeExecutable(otherExe);

  std::optional<bool> first;
  std::optional<bool> second;
  Start(Published(host_.url(QStringLiteral("/b")).toString()), Options(exe_), &first);
  Start(Published(host_.url(QStringLiteral("/b")).toString()), Options(otherExe), &second);
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.has_value(); }, 5000));
  EXPECT_FALSE(*second);
  // The second answer came while the first was still waiting for its download, so the refusal does
  // not queue behind the running apply.
  EXPECT_FALSE(first.has_value());
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 20000));
  EXPECT_TRUE(*first);
  ExpectUntouched(otherExe);
  // A single request shows that the second apply was turned away before it downloaded anything.
  EXPECT_EQ(host_.requests().size(), 1);
  // Once the first is over, the next one may run.
  EXPECT_TRUE(Apply(Published(host_.url(QStringLiteral("/b")).toString()), Options(otherExe)));
}

TEST_F(ApplyTest, DownloadOverTheCapIsRefused) {
  host_.serve(QStringLiteral("/b"), HttpDouble::Answer(200, kNewBuild));
  UpdateApplyOptions options = Options(exe_);
  // One byte under the size of the build, the smallest overrun. The digest is right, so the cap
  // alone is the reason for the refusal.
  options.download.maxBytes = kNewBuild.size() - 1;
  EXPECT_FALSE(Apply(Published(host_.url(QStringLiteral("/b")).toString()), options));
  ExpectUntouched(exe_);
}

TEST_F(ApplyTest, DownloadFailureOrTimeoutChangesNothing) {
  // The error answer carries the correct build, so its body would pass the digest check; the
  // status has to be what refuses it.
  host_.serve(QStringLiteral("/missing"), HttpDouble::Answer(404, kNewBuild));
  auto late = HttpDouble::Answer(200, kNewBuild);
  late.delay = 2s;
  host_.serve(QStringLiteral("/late"), late);
  EXPECT_FALSE(Apply(Published(host_.url(QStringLiteral("/missing")).toString()), Options(exe_)));
  UpdateApplyOptions options = Options(exe_);
  // 200 ms against an answer held back for 2 s, so the time limit is reached well before any body
  // arrives.
  options.download.timeout = 200ms;
  EXPECT_FALSE(Apply(Published(host_.url(QStringLiteral("/late")).toString()), options));
  ExpectUntouched(exe_);
}

TEST_F(ApplyTest, FailedRenameIsRolledBack) {
  host_.serve(QStringLiteral("/b"), HttpDouble::Answer(200, kNewBuild));
  qv::test::ScriptedFileOps files;
  // Every rename fails while all other operations go through, so the download and the digest check
  // succeed and the swap is what breaks.
  files.fails = [](const std::string& op, const std::string&, const std::string&) { return op == "rename"; };
  UpdateApplyOptions options = Options(exe_);
  // Passed as a pointer, so the object must outlive the apply; Apply waits for the result before
  // this scope ends.
  options.files = &files;
  EXPECT_FALSE(Apply(Published(host_.url(QStringLiteral("/b")).toString()), options));
  ExpectUntouched(exe_);
}

TEST_F(ApplyTest, BuildThatCannotStartIsInPlaceButReportedAsFailed) {
  // Without any execute bit even root cannot start it.
  ::chmod(exe_.c_str(), 0644);
  host_.serve(QStringLiteral("/b"), HttpDouble::Answer(200, kNewBuild));
  // The new build takes over the old one's mode, here 0644, so it is swapped in but cannot be
  // started. A false result therefore does not mean that the executable is unchanged.
  EXPECT_FALSE(Apply(Published(host_.url(QStringLiteral("/b")).toString()), Options(exe_)));
  EXPECT_EQ(ReadAll(exe_), kNewBuild);
}

TEST_F(ApplyTest, NoExecutablePathIsRefused) {
  UpdateApplyOptions options;
  // Cleared explicitly so the test does not depend on the default. The address below is https,
  // which leaves the missing path as the reason for the refusal.
  options.executablePath.clear();
  EXPECT_FALSE(Apply(Published(QStringLiteral("https://files.example/b")), options));
}

}  // namespace
}  // namespace Quorvelle::App::Services
