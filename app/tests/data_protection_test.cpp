// The per-user protection of stored secrets: the key's creation and mode,
// round trips, clear values from older files, and what happens when the key
// cannot be used or the value cannot be opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "app/Services/Settings/AtomicFile.h"
#include "app/Services/Settings/DataProtection.h"
#include "app/Services/Settings/SecretText.h"
#include "app/tests/app_test_environment.h"

namespace Quorvelle::App::Services {
namespace {

using Testing::AppTestEnvironment;
using Testing::ModeOf;
using Testing::ReadAll;
using Testing::WriteAll;

// Seals secrets with DataProtection::Protect, opens them with Unprotect, and checks both the
// results and what happens to the key file on disk. The first Protect of a non-empty text makes
// the key, and later calls read it. The tests then delete, resize, chmod or chown that file, or
// make one AtomicFile step fail, before they seal or open again. Failure comes back as nullopt,
// never as an empty text. Warnings for the user collect in the shared Notices list, which TakeAll
// empties.
class DataProtectionTest : public testing::Test {
 protected:
  // A new fixture is built for each test, so each one starts with an environment of its own and
  // without a key file.
  AppTestEnvironment env_;
};

TEST_F(DataProtectionTest, TheFirstProtectionMakesAPrivateKeyOf32Bytes) {
  // Checked first, so that the key found below is known to come from Protect and not from the
  // environment.
  EXPECT_FALSE(QFileInfo::exists(env_.KeyFile()));
  const auto sealed = DataProtection::Protect(QStringLiteral("hunter2"));
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(ReadAll(env_.KeyFile()).size(), 32);
  // The key is for its owner to read and write. The folder also needs the execute bit, without
  // which even the owner could not enter it, hence 0700.
  EXPECT_EQ(ModeOf(env_.KeyFile()), 0600);
  EXPECT_EQ(ModeOf(QFileInfo(env_.KeyFile()).absolutePath()), 0700);
  // Only the key is left in its folder: the temporary file it was written through is gone.
  EXPECT_EQ(QDir(QFileInfo(env_.KeyFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
            QStringList({"secret.key"}));
}

TEST_F(DataProtectionTest, AProtectedValueOpensAgainAndHidesTheText) {
  // Holds a letter of two UTF-8 bytes and an emoji of four, which is a surrogate pair in a
  // QString, so a round trip through a narrower encoding would show.
  const QString secret = QString::fromUtf8("p\xC3\xA4ss w\xF0\x9F\x98\x80rd");
  const auto sealed = DataProtection::Protect(secret);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_TRUE(sealed->startsWith(QStringLiteral("qvp1:")));
  // The sealed bytes must not carry the text itself (base64 of random bytes may hold any
  // short run of letters, so the check looks at the decoded bytes, not the stored text).
  const QByteArray payload = QByteArray::fromBase64(sealed->mid(5).toLatin1());
  EXPECT_FALSE(payload.contains(secret.toUtf8()));
  // A fresh nonce each time: the same text never looks the same twice.
  EXPECT_NE(DataProtection::Protect(secret), sealed);
  // Another Protect ran since this value was sealed, so its opening also shows that the key was
  // reused and not made anew.
  EXPECT_EQ(DataProtection::Unprotect(*sealed), secret);
  EXPECT_TRUE(Notices::TakeAll().isEmpty());
}

TEST_F(DataProtectionTest, TheEmptyTextStaysEmptyAndMakesNoKey) {
  // The result is an optional that holds the empty text, not nullopt, which would mean that
  // sealing failed. It carries no prefix either.
  EXPECT_EQ(DataProtection::Protect(QString()), QString());
  EXPECT_FALSE(QFileInfo::exists(env_.KeyFile()));
  EXPECT_EQ(DataProtection::Unprotect(QString()), QString());
}

TEST_F(DataProtectionTest, AValueWithoutThePrefixIsClearTextFromAnOlderFile) {
  EXPECT_EQ(DataProtection::Unprotect(QStringLiteral("plain password")), QStringLiteral("plain password"));
  // The prefix is matched by case: "QVP1:" is not "qvp1:", so the whole text comes back, its first
  // five characters included.
  EXPECT_EQ(DataProtection::Unprotect(QStringLiteral("QVP1:not ours")), QStringLiteral("QVP1:not ours"));
  // Reading clear text needs no key, so none is made for it.
  EXPECT_FALSE(QFileInfo::exists(env_.KeyFile()));
}

TEST_F(DataProtectionTest, AValueThatDoesNotOpenReadsAsEmptyAndKeepsItsStoredForm) {
  const auto sealed = DataProtection::Protect(QStringLiteral("hunter2"));
  ASSERT_TRUE(sealed.has_value());
  QString flipped = *sealed;
  // Base64 ends in at most two padding characters, so the third from the end carries data. An 'A'
  // becomes 'B' and anything else becomes 'A', so the character is sure to change.
  flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == u'A' ? u'B' : u'A';
  // In order: a sealed value with one character changed, nothing after the prefix, text that is
  // not base64, and valid base64 that decodes to just three bytes.
  const QString cases[] = {flipped, QStringLiteral("qvp1:"), QStringLiteral("qvp1:!!!not base64"),
                           QStringLiteral("qvp1:AAAA")};
  for (const QString& stored : cases) {
    SCOPED_TRACE(stored.toStdString());
    EXPECT_EQ(DataProtection::Unprotect(stored), std::nullopt);
    const SecretText read = SecretText::FromStored(stored, QStringLiteral("The test value"));
    EXPECT_EQ(read, QString());
    // The secret reads as empty, but the sealed text is kept beside it. Without that, saving the
    // settings would overwrite a value that may open again once its key is back.
    EXPECT_EQ(read.UnopenedStoredForm(), stored);
    // Written back exactly as it was found.
    EXPECT_EQ(read.ToStored(), stored);
    // TakeAll empties the list, so each round counts its own notices. Unprotect and FromStored
    // both failed on this value, yet only one notice may result, and it opens with the label given
    // to FromStored.
    const QStringList notices = Notices::TakeAll();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("The test value could not be opened")));
    EXPECT_FALSE(notices[0].contains(QStringLiteral("hunter2")));
  }
}

// A SecretText that could not be opened carries its stored form along when copied. Setting a text,
// even the empty one, drops that form.
TEST_F(DataProtectionTest, SettingAnUnopenedSecretReplacesItsStoredFormCopyingKeepsIt) {
  const QString stored = QStringLiteral("qvp1:AAAA");
  const SecretText unopened = SecretText::FromStored(stored, QStringLiteral("The test value"));
  ASSERT_EQ(unopened.UnopenedStoredForm(), stored);

  SecretText copied;
  copied = unopened;
  EXPECT_EQ(copied.ToStored(), stored);
  // Copy construction is checked apart from the assignment above, since the two run different
  // functions.
  SecretText constructed(unopened);
  EXPECT_EQ(constructed.ToStored(), stored);

  SecretText emptied = unopened;
  // The secret already read as empty, so comparing texts would see no change here. The assignment
  // must still count as the user's choice and drop the stored form.
  emptied = QString();
  EXPECT_EQ(emptied.UnopenedStoredForm(), std::nullopt);
  EXPECT_EQ(emptied.ToStored(), QString());
  SecretText cleared = unopened;
  cleared.clear();
  EXPECT_EQ(cleared.ToStored(), QString());

  SecretText replaced = unopened;
  replaced = QStringLiteral("new one");
  const auto written = replaced.ToStored();
  ASSERT_TRUE(written.has_value());
  EXPECT_NE(*written, stored);
  EXPECT_EQ(DataProtection::Unprotect(*written), QStringLiteral("new one"));
  // SameAs tells a newly set secret from the unopened one, while a plain copy still counts as the
  // same.
  EXPECT_FALSE(replaced.SameAs(unopened));
  EXPECT_TRUE(copied.SameAs(unopened));
}

TEST_F(DataProtectionTest, AnotherUsersKeyDoesNotOpenTheValue) {
  const auto sealed = DataProtection::Protect(QStringLiteral("hunter2"));
  ASSERT_TRUE(sealed.has_value());
  // With the old key still in place the next Protect would read it, and both values would share
  // one key.
  ASSERT_TRUE(QFile::remove(env_.KeyFile()));
  ASSERT_TRUE(DataProtection::Protect(QStringLiteral("other")).has_value());  // makes a new key
  // The wrong key gives nullopt and not garbled text, so a caller can tell that the value was not
  // opened.
  EXPECT_EQ(DataProtection::Unprotect(*sealed), std::nullopt);
}

TEST_F(DataProtectionTest, AKeyThatIsNotExactly32BytesIsNeverUsedNorReplaced) {
  // No Protect has run yet to make the folder, and the test writes the key file by itself.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(env_.KeyFile()).absolutePath()));
  // An empty file, one byte too few and one byte too many: the length must be exactly 32.
  for (const QByteArray& bad : {QByteArray(), QByteArray(31, 'k'), QByteArray(33, 'k')}) {
    ASSERT_TRUE(WriteAll(env_.KeyFile(), bad));
    QString error;
    EXPECT_EQ(DataProtection::Protect(QStringLiteral("hunter2"), &error), std::nullopt);
    EXPECT_TRUE(error.contains(QStringLiteral("not 32 readable bytes")));
    // The file keeps its bytes, because a new key in its place would open nothing sealed under the
    // old one.
    EXPECT_EQ(ReadAll(env_.KeyFile()), bad);
  }
}

TEST_F(DataProtectionTest, AFolderInPlaceOfTheKeyIsUnusable) {
  // Makes a folder at the key's own path, not just the folder above it.
  ASSERT_TRUE(QDir().mkpath(env_.KeyFile()));
  EXPECT_EQ(DataProtection::Protect(QStringLiteral("hunter2")), std::nullopt);
  EXPECT_TRUE(QFileInfo(env_.KeyFile()).isDir());
}

TEST_F(DataProtectionTest, AKeyAnotherProcessMadeFirstIsTheOneUsed) {
  // A key already in place (as if another process won the race) is read, not replaced.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(env_.KeyFile()).absolutePath()));
  const QByteArray theirs(32, '\x5A');
  ASSERT_TRUE(WriteAll(env_.KeyFile(), theirs));
  const auto sealed = DataProtection::Protect(QStringLiteral("hunter2"));
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(ReadAll(env_.KeyFile()), theirs);
  EXPECT_EQ(DataProtection::Unprotect(*sealed), QStringLiteral("hunter2"));
}

// A key others can read, made so after it protected something.
QString ProtectUnderAKeyWithMode(const AppTestEnvironment& env, mode_t mode) {
  // Protect has to run before the chmod, since it is what makes the key file.
  const auto sealed = DataProtection::Protect(QStringLiteral("hunter2"));
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns one.
  // After a failure the empty text goes back, and the caller's comparison with "hunter2" fails
  // too.
  EXPECT_TRUE(sealed.has_value());
  EXPECT_EQ(::chmod(QFile::encodeName(env.KeyFile()).constData(), mode), 0);
  return sealed.value_or(QString());
}

TEST_F(DataProtectionTest, AKeyOfOursThatOthersCanReadIsMadeOwnerOnlyWithOneNotice) {
  // Each mode gives group or others some access beyond 0600. The trace prints it in decimal, so
  // 0644 shows as 420.
  for (const mode_t loose : {0644u, 0640u, 0604u, 0660u, 0666u}) {
    SCOPED_TRACE(loose);
    // A new environment for each round, so that every mode is tried on a key made for it.
    AppTestEnvironment env;
    const QString sealed = ProtectUnderAKeyWithMode(env, loose);
    EXPECT_EQ(DataProtection::Unprotect(sealed), QStringLiteral("hunter2"));
    EXPECT_EQ(ModeOf(env.KeyFile()), 0600);
    // A second use of the key, now owner-only again, must not add another notice.
    ASSERT_TRUE(DataProtection::Protect(QStringLiteral("again")).has_value());
    const QStringList notices = Notices::TakeAll();
    ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    EXPECT_TRUE(notices[0].contains(QStringLiteral("readable by you alone")));
  }
}

TEST_F(DataProtectionTest, AKeyWhoseModeCannotBeChangedIsUsedWithOneWarning) {
  const QString sealed = ProtectUnderAKeyWithMode(env_, 0644);
  // Set up only after the key exists with its loose mode. From here on each Permissions step
  // fails, while reading the key still works.
  AtomicFile::ScopedFailure refused(
      [](AtomicFile::Step step, const QString&) { return step == AtomicFile::Step::Permissions; });
  EXPECT_EQ(DataProtection::Unprotect(sealed), QStringLiteral("hunter2"));
  // Opened twice on purpose: the mode is still loose the second time, but the warning is not
  // repeated.
  EXPECT_EQ(DataProtection::Unprotect(sealed), QStringLiteral("hunter2"));
  EXPECT_EQ(ModeOf(env_.KeyFile()), 0644);
  const QStringList notices = Notices::TakeAll();
  ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
  EXPECT_TRUE(notices[0].contains(QStringLiteral("other users may read the saved passwords")));
  EXPECT_TRUE(notices[0].contains(QStringLiteral("cannot be changed")));
}

TEST_F(DataProtectionTest, AnotherUsersKeyIsUsedAsItIsWithOneWarning) {
  // Only root can hand a file to another user; elsewhere this cannot be set up.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the key another owner";
  const QString sealed = ProtectUnderAKeyWithMode(env_, 0600);
  const QByteArray key = QFile::encodeName(env_.KeyFile());
  // Any owner other than the running user would do. The mode stays 0600, so the owner is the only
  // thing wrong with the key.
  ASSERT_EQ(::chown(key.constData(), 65534, 65534), 0);
  EXPECT_EQ(DataProtection::Unprotect(sealed), QStringLiteral("hunter2"));
  ASSERT_TRUE(DataProtection::Protect(QStringLiteral("again")).has_value());
  struct stat info {};
  ASSERT_EQ(::stat(key.constData(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  // The mask cuts off the file type bits that st_mode also holds, leaving the permission bits to
  // compare.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  const QStringList notices = Notices::TakeAll();
  ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
  EXPECT_TRUE(notices[0].contains(QStringLiteral("belongs to another user")));
  EXPECT_TRUE(notices[0].contains(QStringLiteral("other users may read the saved passwords")));
}

TEST_F(DataProtectionTest, AnUnreadableKeyOpensNothingAndIsLeftAsItIs) {
  const auto sealed = DataProtection::Protect(QStringLiteral("hunter2"));
  ASSERT_TRUE(sealed.has_value());
  const QByteArray key = ReadAll(env_.KeyFile());
  {
    // Root reads any file: the seam stands in for a key without read permission.
    AtomicFile::ScopedFailure unreadable([&](AtomicFile::Step step, const QString& path) {
      return step == AtomicFile::Step::Read && path == env_.KeyFile();
    });
    QString error;
    EXPECT_EQ(DataProtection::Unprotect(*sealed, &error), std::nullopt);
    EXPECT_TRUE(error.contains(QStringLiteral("not 32 readable bytes")));
    // Protect must fail as well. Making a new key here would lose every value sealed under the one
    // that cannot be read now.
    EXPECT_EQ(DataProtection::Protect(QStringLiteral("other")), std::nullopt);
  }
  EXPECT_EQ(ReadAll(env_.KeyFile()), key);
  // Once the read works again the value opens, so the earlier failure was not remembered.
  EXPECT_EQ(DataProtection::Unprotect(*sealed), QStringLiteral("hunter2"));
}

}  // namespace
}  // namespace Quorvelle::App::Services
