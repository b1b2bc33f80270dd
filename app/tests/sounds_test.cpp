// The notification sounds: extraction once and never over a file that is
// there, playing through the native bridge with the user's setting and
// volume, failures that become notices, and the committed recordings
// decoding through the engine's own decoder.
#include "app/Sounds/Sounds.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "app/Services/Settings/AppSettings.h"
#include "app/Services/Settings/AtomicFile.h"
#include "app/tests/app_test_environment.h"
#include "audio/sound_file.h"
#include "interop/NativeClient.h"
#include "interop/tests/fake_native_api.h"

namespace Quorvelle::App::Services {
namespace {

using Interop::Testing::Fake;
using Interop::Testing::ScopedFakeNative;
using Testing::AppTestEnvironment;
using Testing::ModeOf;
using Testing::ReadAll;
using Testing::WriteAll;

// Reads the source tree's location from QV_SOURCE_DIR. With the variable unset the path would
// begin at /app/Sounds, so the extraction test insists that the committed bytes are not empty: two
// empty reads would otherwise compare as equal.
QString SourceSound(const QString& name) {
  return qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/app/Sounds/") + name + QStringLiteral(".mp3");
}

// AppSettings::Current() gives one object shared by the whole process, and the tests below write
// to it. The fixture copies it before a test body runs and the destructor puts the copy back, so a
// changed volume or switch does not leak into the next test.
class SoundsTest : public testing::Test {
 protected:
  SoundsTest() : saved_settings_(AppSettings::Current()), client_(Interop::NativeClient::Create()) {}
  ~SoundsTest() override { AppSettings::Current() = saved_settings_; }

  QString SoundFolder() const { return env_.ConfigRoot() + QStringLiteral("/sounds"); }
  QString SoundFile(const char* name) const { return SoundFolder() + u'/' + QLatin1String(name) + ".mp3"; }

  // Members are built in this order and destroyed in reverse, whatever order the initializer list
  // has. The environment therefore stands before the settings are copied, the fake is in place
  // before NativeClient::Create() runs, and the client is gone before the fake is.
  AppTestEnvironment env_;
  ScopedFakeNative native_;
  AppSettings saved_settings_;
  std::unique_ptr<Interop::NativeClient> client_;
};

// Building the Sounds object is what extracts the files; no other call is made before the folder
// is compared.
TEST_F(SoundsTest, ExtractsTheElevenCommittedRecordingsUnchanged) {
  ASSERT_NE(client_, nullptr);
  const Sounds sounds(*client_);
  EXPECT_EQ(sounds.Folder(), SoundFolder());
  QStringList expected;
  for (const QString& name : Sounds::Names()) {
    const QString path = SoundFolder() + u'/' + name + ".mp3";
    const QByteArray committed = ReadAll(SourceSound(name));
    ASSERT_FALSE(committed.isEmpty()) << name.toStdString();
    EXPECT_EQ(ReadAll(path), committed) << name.toStdString();
    EXPECT_EQ(ModeOf(path), 0644);
    expected << name + ".mp3";
  }
  // The listing below comes sorted by name, so the expected names must be sorted as well. Hidden
  // files are listed too, so that a leftover dot file would fail the comparison.
  expected.sort();
  EXPECT_EQ(QDir(SoundFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
  EXPECT_TRUE(Notices::TakeAll().isEmpty());
}

// Two Sounds objects are built in turn, because extraction runs at construction. The first meets a
// file that is already there and leaves it alone. The second finds "message" gone and writes it
// again, while the user's "connected" survives both runs.
TEST_F(SoundsTest, AUsersOwnFileIsNeverOverwrittenAndADeletedOneComesBack) {
  ASSERT_TRUE(QDir().mkpath(SoundFolder()));
  ASSERT_TRUE(WriteAll(SoundFile("connected"), "my own jingle"));
  {
    const Sounds sounds(*client_);
    EXPECT_EQ(ReadAll(SoundFile("connected")), "my own jingle");
  }
  ASSERT_TRUE(QFile::remove(SoundFile("message")));
  const Sounds again(*client_);
  EXPECT_EQ(ReadAll(SoundFile("message")), ReadAll(SourceSound(QStringLiteral("message"))));
  EXPECT_EQ(ReadAll(SoundFile("connected")), "my own jingle");
}

TEST_F(SoundsTest, PlaysTheFileWithTheUsersVolumeOnTheClientsHandle) {
  Sounds sounds(*client_);
  // Set after the Sounds object is built, so the test also shows that Play reads the volume when
  // it is called. 0.25 has an exact float form, which lets the check below compare with plain
  // equality.
  AppSettings::Current().NotificationVolume = 0.25f;
  sounds.Play(QStringLiteral("user_joined"));
  // An assertion rather than an expectation: the lines below index the first element, which must
  // exist.
  ASSERT_EQ(Fake().played.size(), 1u);
  EXPECT_EQ(Fake().played[0].handle, native_.handle());
  EXPECT_EQ(QString::fromStdString(Fake().played[0].path), SoundFile("user_joined"));
  EXPECT_EQ(Fake().played[0].volume, 0.25f);
}

TEST_F(SoundsTest, WithinATickEachNamePlaysOnceAndOutsideOneEveryCallPlays) {
  Sounds sounds(*client_);
  // Takes the base names recorded since the last call and empties the record, so each comparison
  // below sees just its own calls.
  const auto played = [] {
    QStringList names;
    for (const auto& call : Fake().played) names << QFileInfo(QString::fromStdString(call.path)).completeBaseName();
    Fake().played.clear();
    return names;
  };
  {
    // The tick lasts until the closing brace. Six calls go in and two sounds come out, in the
    // order in which the names were first asked for.
    const Sounds::Tick tick(sounds);
    for (int i = 0; i < 3; ++i) {
      sounds.Play(QStringLiteral("user_joined"));
      sounds.Play(QStringLiteral("message"));
    }
  }
  EXPECT_EQ(played(), QStringList({"user_joined", "message"}));
  {
    // A new tick remembers nothing of the one before, so "message" plays again here. With the two
    // calls made outside a tick that gives three.
    const Sounds::Tick next(sounds);
    sounds.Play(QStringLiteral("message"));
  }
  sounds.Play(QStringLiteral("message"));
  sounds.Play(QStringLiteral("message"));
  EXPECT_EQ(played(), QStringList({"message", "message", "message"}));
}

// The files have been extracted by the time the setting is turned off, so the silence comes from
// the setting and not from missing files.
TEST_F(SoundsTest, NothingIsPlayedWhenSoundsAreOff) {
  Sounds sounds(*client_);
  AppSettings::Current().NotificationSounds = false;
  for (const QString& name : Sounds::Names()) sounds.Play(name);
  EXPECT_TRUE(Fake().played.empty());
}

// Play goes by the file on disk at the time of the call, not by the list of built-in names. A
// known name falls silent once its file is removed, and "fanfare", which extraction did not write,
// plays as soon as a file of that name appears.
TEST_F(SoundsTest, ANameIsPlayedOnlyWhenItsFileExists) {
  Sounds sounds(*client_);
  ASSERT_TRUE(QFile::remove(SoundFile("message")));
  sounds.Play(QStringLiteral("message"));
  sounds.Play(QStringLiteral("fanfare"));
  EXPECT_TRUE(Fake().played.empty());
  ASSERT_TRUE(WriteAll(SoundFile("fanfare"), "user supplied"));
  sounds.Play(QStringLiteral("fanfare"));
  ASSERT_EQ(Fake().played.size(), 1u);
  EXPECT_EQ(QString::fromStdString(Fake().played[0].path), SoundFile("fanfare"));
}

TEST_F(SoundsTest, AFileThatCannotBeWrittenBecomesANoticeAndTheRestAreWritten) {
  // Fails the write step for one file while this object is in scope. The slash in the suffix ties
  // the match to the whole file name. One failure leaves ten of the eleven recordings.
  AtomicFile::ScopedFailure failure([](AtomicFile::Step step, const QString& path) {
    return step == AtomicFile::Step::Write && path.endsWith(QStringLiteral("/kicked.mp3"));
  });
  const Sounds sounds(*client_);
  EXPECT_FALSE(QFileInfo::exists(SoundFile("kicked")));
  EXPECT_TRUE(QFileInfo::exists(SoundFile("banned")));
  const QStringList notices = Notices::TakeAll();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].contains(QStringLiteral("\"kicked\"")));
  // Only the complete files are there: no temporary file is left.
  EXPECT_EQ(QDir(SoundFolder()).entryList(QDir::Files | QDir::Hidden).size(), 10);
}

TEST_F(SoundsTest, AFolderThatCannotBeMadeBecomesANoticeAndPlayingStaysSilent) {
  ASSERT_TRUE(QDir().mkpath(env_.ConfigRoot()));
  // A regular file holds the folder's name, so the folder cannot be created. The failure is told
  // once for the folder, not once for each recording.
  ASSERT_TRUE(WriteAll(SoundFolder(), "a file where the folder should be"));
  Sounds sounds(*client_);
  EXPECT_EQ(Notices::TakeAll().size(), 1);
  sounds.Play(QStringLiteral("connected"));
  EXPECT_TRUE(Fake().played.empty());
}

// Uses no fixture: the recordings are read straight from the source tree, with neither extraction
// nor the fake bridge in between.
TEST(CommittedSoundsTest, EachDecodesThroughTheEnginesDecoderToAudibleSamples) {
  for (const QString& name : Sounds::Names()) {
    // The bounds below are 48000 / 5 = 9600 samples, or 0.2 seconds, and 48000 * 3 = 144000
    // samples, or 3 seconds.
    const std::vector<float> samples = qv::decode_sound_file(SourceSound(name).toStdString(), 1.0f);
    // The decoder's output is 48 kHz mono: a spoken word lasts a fraction of a second to about two.
    EXPECT_GT(samples.size(), 48000u / 5) << name.toStdString();
    EXPECT_LT(samples.size(), 48000u * 3) << name.toStdString();
    // The largest absolute value, so a swing below zero counts as much as one above. This catches
    // a recording that decodes to the right length but to near silence.
    float peak = 0.0f;
    for (const float sample : samples) peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(peak, 0.1f) << name.toStdString();
  }
}

}  // namespace
}  // namespace Quorvelle::App::Services
