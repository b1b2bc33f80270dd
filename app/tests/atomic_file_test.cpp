// The one file writer of the application half: whole-file replacement that
// never tears, keeps links and modes, and leaves nothing behind on failure;
// and create-only writing that never replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "app/Services/Settings/AtomicFile.h"
#include "app/tests/app_test_environment.h"

namespace Quorvelle::App::Services {
namespace {

using Testing::ModeOf;
using Testing::ReadAll;
using Testing::WriteAll;

// Writes through AtomicFile into a temporary folder and then judges the disk by other means:
// ReadAll for the bytes, ModeOf for the permission bits, Entries for stray files. Replace is tried
// on new files, existing files and links, CreateNew on free and taken names. ScopedFailure makes
// one chosen step fail, so that the state left behind can be compared with the state before.
class AtomicFileTest : public testing::Test {
 protected:
  QString PathOf(const char* name) const { return QString::fromStdString((dir_ / name).string()); }
  QStringList Entries() const {
    // QDir sorts by name unless told otherwise, so the tests can compare whole lists whatever
    // order the files were made in.
    return QDir(QString::fromStdString(dir_.path().string()))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
  }

  qv::test::TempDir dir_;
};

TEST_F(AtomicFileTest, ANewFileGetsTheModeAskedFor) {
  const QString secret = PathOf("secret.json");
  const QString sound = PathOf("sound.mp3");
  ASSERT_TRUE(AtomicFile::Replace(secret, "one", AtomicFile::NewFileMode::OwnerOnly));
  ASSERT_TRUE(AtomicFile::Replace(sound, "two", AtomicFile::NewFileMode::Shared));
  EXPECT_EQ(ReadAll(secret), "one");
  EXPECT_EQ(ModeOf(secret), 0600);
  EXPECT_EQ(ModeOf(sound), 0644);
  EXPECT_EQ(Entries(), QStringList({"secret.json", "sound.mp3"}));
}

TEST_F(AtomicFileTest, AnExistingFileKeepsItsModeAndGetsTheNewBytes) {
  const QString path = PathOf("settings.json");
  ASSERT_TRUE(WriteAll(path, "old content that is longer"));
  // 0640 is neither of the modes a new file gets here (0600 or 0644), so finding it afterwards
  // proves that it was carried over from the old file.
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  ASSERT_TRUE(AtomicFile::Replace(path, "new", AtomicFile::NewFileMode::OwnerOnly));
  EXPECT_EQ(ReadAll(path), "new");
  EXPECT_EQ(ModeOf(path), 0640);
}

TEST_F(AtomicFileTest, ALinkStaysALinkAndItsTargetGetsTheBytesAndKeepsItsMode) {
  // An absolute link and a relative one into another folder, as a user who
  // keeps the real file elsewhere makes them.
  ASSERT_TRUE(QDir().mkpath(PathOf("store")));
  const QString target = PathOf("store/real.json");
  // The system resolves a relative link from the folder the link is in, not from the working
  // directory, so both spellings must lead to the same target.
  for (const QString& written : {target, QStringLiteral("store/real.json")}) {
    const QString link = PathOf("settings.json");
    // Back to "old" in each round, or the second would pass on the "new" left by the first.
    ASSERT_TRUE(WriteAll(target, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    // symlink() fails on a name already taken, so the second round needs the first link gone; in
    // the first round there is nothing to remove and the result is ignored.
    QFile::remove(link);
    ASSERT_EQ(::symlink(QFile::encodeName(written).constData(), QFile::encodeName(link).constData()), 0);

    ASSERT_TRUE(AtomicFile::Replace(link, "new", AtomicFile::NewFileMode::OwnerOnly)) << written.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(ModeOf(target), 0640);
    // The bytes land in the target's folder, so a leftover would be there and not beside the link;
    // hidden names are listed too.
    EXPECT_EQ(QDir(PathOf("store")).entryList(QDir::Files | QDir::Hidden), QStringList({"real.json"}));
  }
}

TEST_F(AtomicFileTest, ALinkToAMissingFileStaysALinkAndItsNewTargetIsPrivate) {
  const QString target = PathOf("real.json");
  const QString link = PathOf("settings.json");
  ASSERT_TRUE(QFile::link(target, link));
  ASSERT_TRUE(AtomicFile::Replace(link, "new", AtomicFile::NewFileMode::OwnerOnly));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ReadAll(target), "new");
  // With no old file there is no mode to keep, so the one asked for applies.
  EXPECT_EQ(ModeOf(target), 0600);
}

TEST_F(AtomicFileTest, AFailureAtAnyStepLeavesTheOldFileWholeAndNoTemporaryFile) {
  for (const auto step : {AtomicFile::Step::Open, AtomicFile::Step::Write, AtomicFile::Step::Commit}) {
    const QString path = PathOf("settings.json");
    ASSERT_TRUE(WriteAll(path, "precious"));
    // Set only after the old content is in place, and gone at the end of the loop body, so each
    // round fails at its own step alone.
    AtomicFile::ScopedFailure failure([step](AtomicFile::Step at, const QString&) { return at == step; });
    QString error;
    EXPECT_FALSE(AtomicFile::Replace(path, "replacement", AtomicFile::NewFileMode::OwnerOnly, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(path), "precious");
    EXPECT_EQ(Entries(), QStringList({"settings.json"})) << static_cast<int>(step);
  }
}

TEST_F(AtomicFileTest, AFolderThatIsARegularFileFailsCleanly) {
  ASSERT_TRUE(WriteAll(PathOf("not-a-folder"), "x"));
  QString error;
  EXPECT_FALSE(
      AtomicFile::Replace(PathOf("not-a-folder") + "/settings.json", "x", AtomicFile::NewFileMode::OwnerOnly, &error));
  EXPECT_FALSE(error.isEmpty());
  // The answer must be Failed and not AlreadyExists: a caller told that the file exists would go
  // on to read it.
  EXPECT_EQ(AtomicFile::CreateNew(PathOf("not-a-folder") + "/key", "x", AtomicFile::NewFileMode::OwnerOnly),
            AtomicFile::CreateResult::Failed);
}

TEST_F(AtomicFileTest, CreateNewNeverReplacesWhatIsThere) {
  const QString path = PathOf("connected.mp3");
  EXPECT_EQ(AtomicFile::CreateNew(path, "first", AtomicFile::NewFileMode::Shared), AtomicFile::CreateResult::Created);
  EXPECT_EQ(ModeOf(path), 0644);
  EXPECT_EQ(AtomicFile::CreateNew(path, "second", AtomicFile::NewFileMode::Shared),
            AtomicFile::CreateResult::AlreadyExists);
  EXPECT_EQ(ReadAll(path), "first");
  EXPECT_EQ(Entries(), QStringList({"connected.mp3"}));
}

TEST_F(AtomicFileTest, CreateNewLeavesNothingWhenAStepFails) {
  for (const auto step : {AtomicFile::Step::Open, AtomicFile::Step::Write, AtomicFile::Step::Commit}) {
    AtomicFile::ScopedFailure failure([step](AtomicFile::Step at, const QString&) { return at == step; });
    EXPECT_EQ(AtomicFile::CreateNew(PathOf("secret.key"), "key", AtomicFile::NewFileMode::OwnerOnly),
              AtomicFile::CreateResult::Failed);
    // An empty folder matters for the next round as well: a file left here would turn its answer
    // into AlreadyExists.
    EXPECT_TRUE(Entries().isEmpty()) << static_cast<int>(step);
  }
}

}  // namespace
}  // namespace Quorvelle::App::Services
