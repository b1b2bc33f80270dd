// How "settings.json" is written and where it lives: the exact default file,
// atomic saves, the rejected file kept aside, passwords never in clear, an
// unusable key, the profile folder rules and the modes of what we create.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <string>

#include "app/Services/Settings/AppFolders.h"
#include "app/Services/Settings/AppSettings.h"
#include "app/Services/Settings/AtomicFile.h"
#include "app/Services/Settings/DataProtection.h"
#include "app/Services/SignIn/SteamSessionStore.h"
#include "app/tests/app_test_environment.h"
#include "app/tests/support/steam_session_printer.h"
#include "tests/support/scratch_mount.h"

namespace Quorvelle::App::Services {
namespace {

using Testing::AppTestEnvironment;
using Testing::ModeOf;
using Testing::ReadAll;
using Testing::ScopedEnvironmentVariable;
using Testing::WriteAll;

// Builds the path from QV_SOURCE_DIR, so the test run must set that variable to the root of the
// source tree. The result is the raw bytes, with no conversion of line ends or encoding, which a
// byte-for-byte comparison depends on.
QByteArray Fixture(const char* name) {
  return ReadAll(qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/app/tests/fixtures/") +
                 QString::fromLatin1(name));
}

// Gives bare names sorted by name, so a caller can compare the result with an exact list. Hidden
// and System are included so that a leftover with a dot in front, or a special entry such as a
// pipe, is not missed; folders are left out.
QStringList FilesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Both passwords hold the word "secret", so one search of a saved file finds either of them in
// clear. The tag and the two prefixes make every password different: tag "a" gives
// "server-secret-a" and "channel-secret-a", so a value restored into the wrong place fails the
// comparison.
Bookmark BookmarkWithSecrets(const QString& tag) {
  Bookmark bookmark;
  bookmark.Label = tag;
  bookmark.ServerPassword = QStringLiteral("server-secret-") + tag;
  bookmark.ChannelPassword = QStringLiteral("channel-secret-") + tag;
  return bookmark;
}

// GoogleTest builds a new fixture object for each test, so each one gets an environment of its own
// in env_ and can look at the folders from their first use.
class SettingsStoreTest : public testing::Test {
 protected:
  AppTestEnvironment env_;
};

TEST_F(SettingsStoreTest, TheDefaultFileIsTheCommittedFixtureByteForByte) {
  const QByteArray expected = Fixture("settings-default.json");
  // Stops when the fixture could not be read, so that the saved file is never compared with
  // nothing.
  ASSERT_FALSE(expected.isEmpty());
  ASSERT_TRUE(AppSettings().Save());
  EXPECT_EQ(ReadAll(env_.SettingsFile()), expected);
  EXPECT_EQ(ModeOf(env_.SettingsFile()), 0600);
  EXPECT_EQ(ModeOf(env_.ConfigRoot()), 0700);
  // Nothing secret to protect: no key is made.
  EXPECT_FALSE(QFileInfo::exists(env_.KeyFile()));
}

TEST_F(SettingsStoreTest, ValuesAreWrittenInTheirOwnFormsAndReadBack) {
  AppSettings settings;
  // The bytes C3 AB are one letter, U+00EB, in UTF-8. The characters after the blank are ones that
  // JSON would mostly allow as they are but that the file is expected to escape.
  settings.Nickname = QString::fromUtf8("Zo\xC3\xAB <\"&'+`>");
  settings.InputMode = Interop::InputMode::PushToTalk;
  settings.VadThresholdDb = -37.5f;
  // 0.3 has no exact binary form: widened to a double, 0.3f is about 0.3000000119. The file must
  // hold the short form "0.3" and still read back as the same float. -37.5 above is exact and has
  // no such trouble.
  settings.NotificationVolume = 0.3f;
  settings.ShowTimestamps = false;
  Bookmark bookmark;
  bookmark.Label = QStringLiteral("Home");
  bookmark.Port = 65535;
  // 2^64 - 1 does not fit a double, which holds whole numbers exactly only up to 2^53. Passing
  // through one would turn it into 18446744073709551616, so writer and reader must both keep it as
  // an integer.
  bookmark.DefaultChannel = std::numeric_limits<uint64_t>::max();
  settings.Bookmarks = {bookmark, Bookmark()};
  ASSERT_TRUE(settings.Save());

  const QByteArray file = ReadAll(env_.SettingsFile());
  EXPECT_TRUE(file.contains(R"("Nickname": "Zo\u00EB \u003C\u0022\u0026\u0027\u002B\u0060\u003E",)"));
  EXPECT_TRUE(file.contains(R"("InputMode": "PushToTalk",)"));
  EXPECT_TRUE(file.contains(R"("VadThresholdDb": -37.5,)"));
  EXPECT_TRUE(file.contains(R"("NotificationVolume": 0.3,)"));
  EXPECT_TRUE(file.contains(R"("DefaultChannel": 18446744073709551615)"));
  // Pins the layout: two blanks for each level and a bare line feed at the end of a line.
  EXPECT_TRUE(file.contains("  \"Bookmarks\": [\n    {\n      \"Label\": \"Home\",\n"));
  EXPECT_FALSE(file.contains('\r'));
  EXPECT_TRUE(AppSettings::Load() == settings);
}

TEST_F(SettingsStoreTest, AModeWithoutANameIsWrittenAsItsNumber) {
  AppSettings settings;
  settings.InputMode = static_cast<Interop::InputMode>(7);
  ASSERT_TRUE(settings.Save());
  // The number stands without quotes, unlike a named mode, and the load must take that form back
  // instead of rejecting the file or choosing a default.
  EXPECT_TRUE(ReadAll(env_.SettingsFile()).contains("\"InputMode\": 7,"));
  EXPECT_EQ(static_cast<int>(AppSettings::Load().InputMode), 7);
}

TEST_F(SettingsStoreTest, AcceptedOtherFormsAreWrittenBackInTheCanonicalForm) {
  // Called for its side effect: it creates the settings folder, without which the write on the
  // next line would have nowhere to go.
  ASSERT_TRUE(AppSettings::DirectoryPath().has_value());
  // Three departures from the written form: a property name in another case, a mode name in lower
  // case and a property that the settings do not have. None of them may cause the file to be
  // rejected.
  ASSERT_TRUE(WriteAll(env_.SettingsFile(), R"({"inputmode": "continuous", "EXTRA": 1, "theme": "Light"})"));
  ASSERT_TRUE(AppSettings::Load().Save());
  const QByteArray file = ReadAll(env_.SettingsFile());
  EXPECT_TRUE(file.contains("\"InputMode\": \"Continuous\","));
  EXPECT_TRUE(file.contains("\"Theme\": \"Light\","));
  // An unknown property does not survive a load and a save.
  EXPECT_FALSE(file.contains("EXTRA"));
}

TEST_F(SettingsStoreTest, PasswordsAreNeverWrittenInClearAndReadBack) {
  AppSettings settings;
  settings.Bookmarks = {BookmarkWithSecrets("a"), BookmarkWithSecrets("b")};
  settings.LastConnection = BookmarkWithSecrets("last");
  ASSERT_TRUE(settings.Save());
  const QByteArray file = ReadAll(env_.SettingsFile());
  EXPECT_FALSE(file.contains("secret")) << file.constData();
  // Two bookmarks and the last connection, with two passwords each, make 3 x 2 = 6 protected
  // values. The quote in the search ties the prefix to the start of a JSON string.
  EXPECT_EQ(file.count("\"qvp1:"), 6);
  EXPECT_EQ(ModeOf(env_.KeyFile()), 0600);
  EXPECT_TRUE(AppSettings::Load() == settings);
  // No temporary file is left beside the settings.
  EXPECT_EQ(FilesIn(env_.ConfigRoot()), QStringList({"settings.json"}));
}

TEST_F(SettingsStoreTest, ClearPasswordsOfAnOlderFileAreReadAndProtectedAtTheNextSave) {
  ASSERT_TRUE(AppSettings::DirectoryPath().has_value());
  ASSERT_TRUE(
      WriteAll(env_.SettingsFile(), R"({"Bookmarks": [{"ServerPassword": "old-clear-one", "ChannelPassword": ""}]})"));
  AppSettings loaded = AppSettings::Load();
  ASSERT_EQ(loaded.Bookmarks.size(), 1);
  // The value lacks the "qvp1:" prefix of a protected password and is taken as the password
  // itself.
  EXPECT_EQ(loaded.Bookmarks[0].ServerPassword, "old-clear-one");
  ASSERT_TRUE(loaded.Save());
  const QByteArray file = ReadAll(env_.SettingsFile());
  EXPECT_FALSE(file.contains("old-clear-one"));
  // An empty password is written as an empty string and not as a protected form of nothing.
  EXPECT_TRUE(file.contains(R"("ChannelPassword": "",)"));
  EXPECT_EQ(AppSettings::Load().Bookmarks[0].ServerPassword, "old-clear-one");
}

TEST_F(SettingsStoreTest, APasswordThatDoesNotOpenReadsAsEmptyWithANotice) {
  AppSettings settings;
  settings.Bookmarks = {BookmarkWithSecrets("a")};
  ASSERT_TRUE(settings.Save());
  // The key is lost (another machine, a restored backup): a new one is made later.
  ASSERT_TRUE(QFile::remove(env_.KeyFile()));
  const AppSettings loaded = AppSettings::Load();
  ASSERT_EQ(loaded.Bookmarks.size(), 1);
  // QString compares a null string equal to an empty one, so this check holds for both.
  EXPECT_EQ(loaded.Bookmarks[0].ServerPassword, QString());
  EXPECT_EQ(loaded.Bookmarks[0].ChannelPassword, QString());
  EXPECT_EQ(loaded.Bookmarks[0].Label, "a");
  const QStringList notices = Notices::TakeAll();
  // One notice for each password that did not open. The passwords of LastConnection are empty here
  // and add none.
  EXPECT_EQ(notices.size(), 2);
  // Both passwords of the bookmark end in "secret-a", so one search over the joined notices covers
  // the two.
  EXPECT_FALSE(notices.join(u' ').contains(QStringLiteral("secret-a")));
}

// What can be wrong with the key when the settings are loaded; each is put
// right again afterwards by writing the right key back.
struct KeyTrouble {
  // Also becomes the last part of the test's name, so it must be unique among the rows and hold
  // nothing but ASCII letters, digits and underscores.
  const char* label;
  // Given the key file and its right bytes.
  std::function<void(const QString& key_file, const QByteArray& right_key)> apply;
  // Root reads any file: this one stands in for a key without read permission.
  bool unreadable = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in its messages; without
// it a row would show up as raw bytes. It has to stay in the same namespace as the struct.
void PrintTo(const KeyTrouble& trouble, std::ostream* os) { *os << trouble.label; }

class UnopenedSecretsTest : public testing::TestWithParam<KeyTrouble> {
 protected:
  AppTestEnvironment env_;
};

// Saves under the right key, spoils the key, loads and saves without it, then puts the key back
// and expects every password again. This works only if a password that did not open carries its
// stored form through the load and is written back unchanged.
TEST_P(UnopenedSecretsTest, ComeBackWithTheRightKeyAfterSavesWithoutIt) {
  AppSettings settings;
  settings.Bookmarks = {BookmarkWithSecrets("a"), BookmarkWithSecrets("b")};
  settings.LastConnection = BookmarkWithSecrets("last");
  ASSERT_TRUE(settings.Save());
  const SteamSession session{QStringLiteral("ticket.sig"), QStringLiteral("7656"), QStringLiteral("Zoe"),
                             QStringLiteral("av")};
  ASSERT_TRUE(SteamSessionStore::Save(session));
  const QByteArray right_key = ReadAll(env_.KeyFile());
  // The rows below rely on this length: one cuts the key to 31 bytes, another writes 32 different
  // bytes, which have the right size and the wrong value.
  ASSERT_EQ(right_key.size(), 32);

  GetParam().apply(env_.KeyFile(), right_key);
  {
    // Optional, so that only the row that asks for it installs the failure. It ends with this
    // block, before the key is written back and read again.
    std::optional<AtomicFile::ScopedFailure> unreadable;
    if (GetParam().unreadable) {
      // Matches both the step and the path, so the settings and the session can still be read
      // while the key cannot.
      unreadable.emplace([key = env_.KeyFile()](AtomicFile::Step step, const QString& path) {
        return step == AtomicFile::Step::Read && path == key;
      });
    }
    AppSettings loaded = AppSettings::Load();
    ASSERT_EQ(loaded.Bookmarks.size(), 2);
    EXPECT_EQ(loaded.Bookmarks[0].ServerPassword, QString());
    EXPECT_EQ(loaded.LastConnection.ChannelPassword, QString());
    // Three bookmarks' worth of passwords, two in each, give six notices. Taking them also empties
    // the list.
    EXPECT_EQ(Notices::TakeAll().size(), 6);
    // The theme button and the shutdown save, both without the key.
    loaded.Theme = QStringLiteral("Light");
    // Saved twice on purpose: the first save must leave the unopened forms in the object as well
    // as in the file, or the second would write empty passwords over them.
    ASSERT_TRUE(loaded.Save());
    ASSERT_TRUE(loaded.Save());
    EXPECT_FALSE(ReadAll(env_.SettingsFile()).contains("secret"));

    EXPECT_EQ(SteamSessionStore::Load(), std::nullopt);
    // A session saved without a token keeps the one that did not open.
    ASSERT_TRUE(SteamSessionStore::Save(SteamSession{QString(), session.SteamId, session.Name, session.Avatar}));
  }

  // Returns true for a folder that already exists too, so the same steps repair the key for every
  // row.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(env_.KeyFile()).absolutePath()));
  ASSERT_TRUE(WriteAll(env_.KeyFile(), right_key));
  const AppSettings restored = AppSettings::Load();
  EXPECT_EQ(restored.Theme, "Light");
  ASSERT_EQ(restored.Bookmarks.size(), 2);
  for (qsizetype i = 0; i < 2; ++i) {
    EXPECT_EQ(restored.Bookmarks[i], settings.Bookmarks[i]) << i;
  }
  EXPECT_EQ(restored.LastConnection, settings.LastConnection);
  // The token was last saved as empty, yet the whole session must equal the first one, with the
  // old token in it.
  EXPECT_EQ(SteamSessionStore::Load(), session);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, UnopenedSecretsTest, testing::Values(
    KeyTrouble{"missing", [](const QString& key, const QByteArray&) { ASSERT_TRUE(QFile::remove(key)); }},
    KeyTrouble{"another_users", [](const QString& key, const QByteArray&) {
      // A key of the right length, so it cannot be refused for its size; the passwords simply do
      // not open with it.
      ASSERT_TRUE(WriteAll(key, QByteArray(32, '\x42')));
    }},
    KeyTrouble{"short", [](const QString& key, const QByteArray& right) { ASSERT_TRUE(WriteAll(key, right.left(31))); }},
    KeyTrouble{"unreadable", [](const QString&, const QByteArray&) {}, true}),
    [](const testing::TestParamInfo<KeyTrouble>& row) { return std::string(row.param.label); });
// clang-format on

TEST_F(SettingsStoreTest, SettingAPasswordThatDidNotOpenReplacesItEvenWithNothing) {
  AppSettings settings;
  settings.Bookmarks = {BookmarkWithSecrets("a")};
  settings.LastConnection = BookmarkWithSecrets("last");
  ASSERT_TRUE(settings.Save());
  const QByteArray right_key = ReadAll(env_.KeyFile());
  ASSERT_TRUE(WriteAll(env_.KeyFile(), QByteArray(32, '\x42')));

  AppSettings loaded = AppSettings::Load();
  // Assigning a password counts as setting it, even with an empty string, and drops the stored
  // form kept from the load. The channel password of the same bookmark is left alone, and so it
  // must come back with the right key.
  loaded.Bookmarks[0].ServerPassword = QString();
  loaded.LastConnection.ChannelPassword = QStringLiteral("typed again");
  ASSERT_TRUE(loaded.Save());
  ASSERT_TRUE(WriteAll(env_.KeyFile(), right_key));
  const AppSettings restored = AppSettings::Load();
  EXPECT_EQ(restored.Bookmarks[0].ServerPassword, QString());
  // Neither this password nor the one on the next line was assigned, so their old stored forms
  // went through the save untouched.
  EXPECT_EQ(restored.Bookmarks[0].ChannelPassword, settings.Bookmarks[0].ChannelPassword);
  EXPECT_EQ(restored.LastConnection.ServerPassword, settings.LastConnection.ServerPassword);
  // Protected under the key that was in place then: it does not open now.
  EXPECT_EQ(restored.LastConnection.ChannelPassword, QString());
  // The stored form tells a password that did not open from one that really is empty, though both
  // read as an empty string.
  EXPECT_TRUE(restored.LastConnection.ChannelPassword.UnopenedStoredForm().has_value());
}

TEST_F(SettingsStoreTest, AnUnusableKeyLeavesTheFileUntouched) {
  ASSERT_TRUE(AppSettings().Save());
  const QByteArray before = ReadAll(env_.SettingsFile());
  // The save above had no secret to protect and made no key, so the key's folder may not exist
  // yet.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(env_.KeyFile()).absolutePath()));
  ASSERT_TRUE(WriteAll(env_.KeyFile(), QByteArray(31, 'k')));
  ASSERT_EQ(::chmod(QFile::encodeName(env_.KeyFile()).constData(), 0600), 0);

  AppSettings settings;
  // A newly set password has to be protected and needs a usable key, so this save must fail. The
  // saves in UnopenedSecretsTest succeed with the same kind of short key because they only write
  // back stored forms.
  settings.Bookmarks = {BookmarkWithSecrets("a")};
  EXPECT_FALSE(settings.Save());
  EXPECT_EQ(ReadAll(env_.SettingsFile()), before);
  // The bad key must stay as it was: a failed save does not put a fresh key in its place.
  EXPECT_EQ(ReadAll(env_.KeyFile()), QByteArray(31, 'k'));
  const QStringList notices = Notices::TakeAll();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].startsWith(QStringLiteral("The settings were not saved")));
}

TEST_F(SettingsStoreTest, AFailedWriteLeavesTheOldFileWhole) {
  AppSettings first;
  first.Theme = QStringLiteral("Light");
  ASSERT_TRUE(first.Save());
  const QByteArray before = ReadAll(env_.SettingsFile());
  {
    // Returning true makes that step fail. The path is ignored, so every write fails until the
    // block ends.
    AtomicFile::ScopedFailure full_disk(
        [](AtomicFile::Step step, const QString&) { return step == AtomicFile::Step::Write; });
    AppSettings second;
    // Makes the new content differ from the old, so that a partly written file would show in the
    // comparison below.
    second.Bookmarks = {Bookmark(), Bookmark()};
    EXPECT_FALSE(second.Save());
  }
  EXPECT_EQ(ReadAll(env_.SettingsFile()), before);
  EXPECT_EQ(FilesIn(env_.ConfigRoot()), QStringList({"settings.json"}));
  EXPECT_EQ(Notices::TakeAll().size(), 1);
}

TEST_F(SettingsStoreTest, ANonFiniteFloatFailsTheSaveAndKeepsTheFile) {
  ASSERT_TRUE(AppSettings().Save());
  const QByteArray before = ReadAll(env_.SettingsFile());
  AppSettings settings;
  // JSON has no number for NaN. The save has to notice this before the old file is replaced.
  settings.InputVolume = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(settings.Save());
  EXPECT_EQ(ReadAll(env_.SettingsFile()), before);
}

TEST_F(SettingsStoreTest, TheFirstSaveAfterARejectedLoadKeepsTheOldFileAside) {
  ASSERT_TRUE(AppSettings::DirectoryPath().has_value());
  // Port 70000 is above 65535, the highest port. One bad value rejects the whole document, so the
  // label, though well formed, is not loaded either and would be lost without the copy.
  const QByteArray broken = R"({"Bookmarks": [{"Label": "precious", "Port": 70000}]})";
  ASSERT_TRUE(WriteAll(env_.SettingsFile(), broken));

  AppSettings loaded = AppSettings::Load();
  EXPECT_EQ(FilesIn(env_.ConfigRoot()), QStringList({"settings.json"}));  // Load never writes
  // Drops the notice of the load, so that the count further down covers the save alone.
  Notices::TakeAll();
  ASSERT_TRUE(loaded.Save());
  QStringList files = FilesIn(env_.ConfigRoot());
  ASSERT_EQ(files.size(), 2);
  // The folder holds two names, so whichever is not the settings file is the copy.
  const QString aside = files[0] == "settings.json" ? files[1] : files[0];
  EXPECT_TRUE(aside.startsWith(QStringLiteral("settings.json.rejected-")));
  EXPECT_EQ(ReadAll(env_.ConfigRoot() + u'/' + aside), broken);
  // The rejected load gave defaults, and those are what the save wrote. This load accepts the file
  // and adds no notice to the count below.
  EXPECT_TRUE(AppSettings::Load() == AppSettings());
  const QStringList notices = Notices::TakeAll();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].contains(aside));

  // Only the first save keeps a copy.
  ASSERT_TRUE(loaded.Save());
  // The object must remember that its rejected file has been kept, or each save would put another
  // copy aside.
  EXPECT_EQ(FilesIn(env_.ConfigRoot()).size(), 2);

  // A second rejection in the same second never overwrites the earlier copy.
  ASSERT_TRUE(WriteAll(env_.SettingsFile(), "[broken again"));
  // A new load carries a rejection of its own, so its first save keeps a copy again, under a name
  // that is not yet taken.
  ASSERT_TRUE(AppSettings::Load().Save());
  files = FilesIn(env_.ConfigRoot());
  ASSERT_EQ(files.size(), 3);
  EXPECT_EQ(ReadAll(env_.ConfigRoot() + u'/' + aside), broken);
  EXPECT_EQ(files.filter(QStringLiteral("rejected")).size(), 2);
}

// Gives the full path when there is exactly one copy. None and several both give an empty string,
// so a caller that gets a path also knows that it is the only one.
QString RejectedCopyIn(const QString& folder) {
  const QStringList copies = FilesIn(folder).filter(QStringLiteral("settings.json.rejected-"));
  return copies.size() == 1 ? folder + u'/' + copies[0] : QString();
}

TEST_F(SettingsStoreTest, ARejectedFileBehindALinkIsKeptAsARealCopyAndTheLinkStays) {
  ASSERT_TRUE(AppSettings::DirectoryPath().has_value());
  ASSERT_TRUE(QDir().mkpath(env_.Path("store")));
  const QString target = env_.Path("store/real.json");
  // The port of LastConnection is out of range and rejects the file. The line break inside the
  // text is part of the bytes that the copy must repeat.
  const QByteArray rejected = R"({"Bookmarks": [{"Label": "precious", "Host": "voice.example"}], "Port": 1,
    "LastConnection": {"Port": 70000}})";
  ASSERT_TRUE(WriteAll(target, rejected));
  // The first argument is the file pointed to and the second the link to create.
  ASSERT_TRUE(QFile::link(target, env_.SettingsFile()));

  AppSettings loaded = AppSettings::Load();
  ASSERT_TRUE(loaded == AppSettings());
  ASSERT_TRUE(loaded.Save());

  const QString copy = RejectedCopyIn(env_.ConfigRoot());
  ASSERT_FALSE(copy.isEmpty()) << FilesIn(env_.ConfigRoot()).join(u' ').toStdString();
  EXPECT_EQ(ReadAll(copy), rejected);
  // If the link itself were put aside, the "copy" would lead to the target, which the save has
  // just overwritten, and the rejected text would be gone.
  EXPECT_FALSE(QFileInfo(copy).isSymLink());
  EXPECT_EQ(ModeOf(copy), 0600);
  // The save went through the link into its target, as every save does.
  EXPECT_TRUE(QFileInfo(env_.SettingsFile()).isSymLink());
  EXPECT_EQ(QFileInfo(env_.SettingsFile()).symLinkTarget(), target);
  EXPECT_TRUE(AppSettings::Load() == AppSettings());
  EXPECT_EQ(ReadAll(target), ReadAll(env_.SettingsFile()));
  const QStringList notices = Notices::TakeAll();
  EXPECT_EQ(notices.filter(copy).size(), 1) << notices.join(u'\n').toStdString();
}

TEST_F(SettingsStoreTest, ARejectedFileIsKeptWhereNoHardLinkCanBeMade) {
  // A file left by a run under another user, with the kernel's protected
  // links, or a file system without links: every link fails with EPERM.
  AtomicFile::ScopedFailure no_links(
      [](AtomicFile::Step step, const QString&) { return step == AtomicFile::Step::Link; });
  ASSERT_TRUE(AppSettings::DirectoryPath().has_value());
  // The port is a string here, which is enough to reject the file. The failing link step stays in
  // force until the test ends, so the later saves run under it too.
  const QByteArray rejected = R"({"Bookmarks": [{"Label": "precious", "Port": "9987"}]})";
  ASSERT_TRUE(WriteAll(env_.SettingsFile(), rejected));

  AppSettings loaded = AppSettings::Load();
  loaded.Theme = QStringLiteral("Light");
  ASSERT_TRUE(loaded.Save());
  EXPECT_EQ(ReadAll(RejectedCopyIn(env_.ConfigRoot())), rejected);
  EXPECT_EQ(AppSettings::Load().Theme, "Light");
  // And the saves after it go on as usual.
  loaded.Theme = QStringLiteral("Dark");
  ASSERT_TRUE(loaded.Save());
  EXPECT_EQ(AppSettings::Load().Theme, "Dark");
  // The settings file and the one copy: the second save must not keep another.
  EXPECT_EQ(FilesIn(env_.ConfigRoot()).size(), 2);
}

TEST_F(SettingsStoreTest, ACopyThatCannotBeWrittenFailsTheSaveAndLeavesTheRejectedFile) {
  ASSERT_TRUE(AppSettings::DirectoryPath().has_value());
  const QByteArray rejected = R"({"Theme": 1})";
  ASSERT_TRUE(WriteAll(env_.SettingsFile(), rejected));
  AppSettings loaded = AppSettings::Load();
  Notices::TakeAll();
  {
    // Only writes to the copy fail; a write to "settings.json" would succeed. The save must
    // therefore make the copy first and give up when that fails, or it would replace the only
    // remaining text.
    AtomicFile::ScopedFailure full_disk([](AtomicFile::Step step, const QString& path) {
      return step == AtomicFile::Step::Write && path.contains(QStringLiteral(".rejected-"));
    });
    EXPECT_FALSE(loaded.Save());
  }
  EXPECT_EQ(ReadAll(env_.SettingsFile()), rejected);
  // No partial copy is left to be taken for the kept one.
  EXPECT_EQ(FilesIn(env_.ConfigRoot()), QStringList({"settings.json"}));
  const QStringList notices = Notices::TakeAll();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].contains(QStringLiteral("cannot keep a copy of the rejected file")));
  // The notice has to carry the system's own text for the error, here the one for a full disk.
  EXPECT_TRUE(notices[0].contains(qt_error_string(ENOSPC)));
  // The next save, with room again, keeps the copy then.
  ASSERT_TRUE(loaded.Save());
  // The failed attempt must not count as a copy kept: the object still holds the rejection and
  // tries again.
  EXPECT_EQ(ReadAll(RejectedCopyIn(env_.ConfigRoot())), rejected);
}

// A settings file left by a run under sudo: root's, 0644, in the user's own
// folder. The user may not write it but may replace it, so saves go on.
struct ForeignFileCase {
  const char* label;
  bool behind_link;  // "settings.json" links to the file in another folder of the user's
};

void PrintTo(const ForeignFileCase& row, std::ostream* os) { *os << row.label; }

class ForeignSettingsFileTest : public testing::TestWithParam<ForeignFileCase> {
 protected:
  // The id that the child process takes and that owns the folders. It must not be 0, or the child
  // would still be root and could write the file in place.
  static constexpr uid_t kUser = 65534;
  static constexpr gid_t kGroup = 65534;

  // The order matters: the link comes first so that root's save goes through it, and the folders
  // change owner last, so that the file inside them stays root's.
  void SetUp() override {
    // Only root can leave a file of another user behind and then become that user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user and to drop to a user";
    ASSERT_TRUE(AppSettings::DirectoryPath().has_value());
    ASSERT_TRUE(QDir().mkpath(store_));
    // The target does not exist yet, and a symbolic link may point at nothing. Root's save then
    // creates the file behind it.
    if (GetParam().behind_link) {
      ASSERT_TRUE(QFile::link(file_, env_.SettingsFile()));
    }
    AppSettings by_root;
    by_root.Nickname = QStringLiteral("root-run");
    ASSERT_TRUE(by_root.Save());
    // Saves create the file with mode 0600, which the user could not even read; the wider mode
    // lets the child load it.
    ASSERT_EQ(::chmod(QFile::encodeName(file_).constData(), 0644), 0);
    // The user reaches the test's folder and owns every folder below it.
    ASSERT_EQ(::chmod(QFile::encodeName(env_.Path(".")).constData(), 0755), 0);
    // Only the folders are handed over, not the file. Replacing a file by renaming needs write
    // permission on its folder and not on the file itself.
    for (const QString& folder : {env_.Path("config"), env_.ConfigRoot(), store_}) {
      ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kUser, kGroup), 0);
    }
  }

  // Saves a new nickname as kUser in a child process, with failing (if set)
  // failing through the file seam; the exit status says whether the save
  // succeeded (0), was refused (1) or the child could not become the user (2).
  static int SaveAsTheUser(const QString& nickname, std::optional<AtomicFile::Step> failing = std::nullopt) {
    // Giving up root cannot be undone, so it happens in a child, and the test process stays root
    // for the checks and for the rows that follow.
    const pid_t child = ::fork();
    if (child == 0) {
      // Groups go first and the user last, because a process that is no longer root may not change
      // its groups. _exit ends the child without running the exit handlers or flushing the output
      // buffers it inherited from the test process.
      if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0) ::_exit(2);
      // Compares a step with an optional. An empty optional equals no step, so without an argument
      // nothing is made to fail.
      AtomicFile::ScopedFailure failure([failing](AtomicFile::Step step, const QString&) { return step == failing; });
      AppSettings settings = AppSettings::Load();
      settings.Nickname = nickname;
      ::_exit(settings.Save() ? 0 : 1);
    }
    int status = 0;
    // Keeps a failed fork, a failed wait and a child ended by a signal apart from the three exit
    // codes, so none of them can pass for a refused save.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // The settings file's folders hold nothing but what they held at the start.
  void ExpectNoStrayFiles() const {
    // The store folder exists in both rows but stays empty when there is no link.
    EXPECT_EQ(FilesIn(store_), GetParam().behind_link ? QStringList({"real.json"}) : QStringList());
    EXPECT_EQ(FilesIn(env_.ConfigRoot()), QStringList({"settings.json"}));
    EXPECT_EQ(QFileInfo(env_.SettingsFile()).isSymLink(), GetParam().behind_link);
  }

  // Looks at file_, which in the link row is the target itself, so owner and mode are those of the
  // real file and not of the link.
  struct stat Stat() const {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(file_).constData(), &info), 0);
    return info;
  }

  // The order of these members is fixed: the initialiser of store_ uses env_, and that of file_
  // uses both. Members are initialised in the order of their declaration.
  AppTestEnvironment env_;
  const QString store_ = env_.Path("store");
  const QString file_ = GetParam().behind_link ? store_ + QStringLiteral("/real.json") : env_.SettingsFile();
};

TEST_P(ForeignSettingsFileTest, IsReplacedByTheUsersSave) {
  ASSERT_EQ(SaveAsTheUser(QStringLiteral("mine")), 0);
  EXPECT_EQ(AppSettings::Load().Nickname, "mine");
  // The new owner shows that the file was replaced by one that the user created; writing into
  // root's file would have left its owner as it was.
  EXPECT_EQ(Stat().st_uid, kUser);
  // The mask removes the file type and leaves the permission bits with setuid, setgid and sticky.
  EXPECT_EQ(Stat().st_mode & 07777, 0600u);
  ExpectNoStrayFiles();
  // Later saves are ordinary ones again.
  ASSERT_EQ(SaveAsTheUser(QStringLiteral("again")), 0);
  EXPECT_EQ(AppSettings::Load().Nickname, "again");
}

TEST_P(ForeignSettingsFileTest, AFailedReplacementLeavesItWhole) {
  const QByteArray before = ReadAll(file_);
  // Fails the save at three different steps in turn. Each round must leave everything as it was,
  // since the next one starts from the same file. The expected status is 1, as 2 would mean that
  // the save was never tried.
  for (const auto step : {AtomicFile::Step::Open, AtomicFile::Step::Write, AtomicFile::Step::Commit}) {
    EXPECT_EQ(SaveAsTheUser(QStringLiteral("mine"), step), 1) << static_cast<int>(step);
    EXPECT_EQ(ReadAll(file_), before);
    // Owner and mode are checked as well as the bytes, since a replacement with equal content
    // would still change them.
    EXPECT_EQ(Stat().st_uid, 0u);
    EXPECT_EQ(Stat().st_mode & 07777, 0644u);
    ExpectNoStrayFiles();
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, ForeignSettingsFileTest, testing::Values(
    ForeignFileCase{"plain", false},
    ForeignFileCase{"behind_a_link", true}),
    [](const testing::TestParamInfo<ForeignFileCase>& row) { return std::string(row.param.label); });
// clang-format on

TEST_F(SettingsStoreTest, ANullDocumentIsNotKeptAside) {
  ASSERT_TRUE(AppSettings::DirectoryPath().has_value());
  // The text is valid JSON without any settings in it. It is not treated as a rejected file, so
  // the save replaces it and keeps no copy.
  ASSERT_TRUE(WriteAll(env_.SettingsFile(), "null"));
  ASSERT_TRUE(AppSettings::Load().Save());
  EXPECT_EQ(FilesIn(env_.ConfigRoot()), QStringList({"settings.json"}));
}

TEST_F(SettingsStoreTest, ASettingsFolderThatCannotBeMadeGivesDefaultsAndAFailedSave) {
  // A regular file where the folder should be (root ignores permissions, not this).
  ASSERT_TRUE(QDir().mkpath(QFileInfo(env_.ConfigRoot()).absolutePath()));
  ASSERT_TRUE(WriteAll(env_.ConfigRoot(), "not a folder"));
  QString error;
  EXPECT_EQ(AppSettings::DirectoryPath(&error), std::nullopt);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(AppSettings::Load() == AppSettings());
  EXPECT_FALSE(AppSettings().Save());
  // The file in the way must survive both the load and the save; neither may remove it to make
  // room for the folder.
  EXPECT_EQ(ReadAll(env_.ConfigRoot()), "not a folder");
}

// Binding creates the entry in the file system, and closing the descriptor does not remove it.
// What stays behind is a socket with nobody listening.
bool MakeSocketAt(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts out zeroed and the copy stops one byte short of the array, so the path
  // always ends in a zero byte.
  std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return bound;
}

struct InTheWayCase {
  const char* label;
  // The exact words used for this kind of entry in both notices, the one of the load and the one
  // of the save.
  const char* kind;
  std::function<bool(const QString&)> make;
  // Run on the entry after it was moved. A copy of its contents into a regular file would fail it.
  std::function<bool(const QFileInfo&)> is_same_kind;
};

// Takes env_ from SettingsStoreTest and the rows from WithParamInterface, since the base is an
// ordinary fixture without parameters.
class SettingsFileInTheWayTest : public SettingsStoreTest, public testing::WithParamInterface<InTheWayCase> {};

// A load still blocked after the bound is released by opening the pipe's
// other end, and reported as blocked.
std::optional<AppSettings> LoadWithinBound(const QString& path) {
  // The launch policy must be given: by default the call may be deferred until get(), and wait_for
  // would then never report it as ready.
  auto loading = std::async(std::launch::async, [] { return AppSettings::Load(); });
  if (loading.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return loading.get();
  // Opening the write end lets a reader that is blocked in open() go on. With O_NONBLOCK this open
  // fails at once when there is no reader, so the test cannot hang here itself.
  const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
  // Waits for the thread to end before the test goes on. The write end is already closed, so a
  // reader finds the end of the data and not an open pipe.
  loading.get();
  return std::nullopt;
}

TEST_P(SettingsFileInTheWayTest, LoadsTheDefaultsAtOnceAndTheSaveMovesItAside) {
  const InTheWayCase& c = GetParam();
  ASSERT_TRUE(AppSettings::DirectoryPath().has_value());
  ASSERT_TRUE(c.make(env_.SettingsFile())) << std::strerror(errno);

  const std::optional<AppSettings> loaded = LoadWithinBound(env_.SettingsFile());
  ASSERT_TRUE(loaded.has_value()) << "the load blocked opening the file";
  EXPECT_TRUE(*loaded == AppSettings());
  // Compares the whole list, so the load must give this one notice and no other.
  EXPECT_EQ(Notices::TakeAll(), QStringList({QStringLiteral("The settings file %1 was not loaded (it is %2, not a "
                                                            "regular file); the defaults are used.")
                                                 .arg(env_.SettingsFile(), QString::fromLatin1(c.kind))}));

  AppSettings saved = *loaded;
  saved.Theme = QStringLiteral("Light");
  QString error;
  ASSERT_TRUE(saved.Save(&error)) << error.toStdString();
  EXPECT_TRUE(QFileInfo(env_.SettingsFile()).isFile());
  EXPECT_EQ(AppSettings::Load().Theme, "Light");
  // The System filter is needed for the pipe and the socket, which AllEntries alone does not list.
  const QStringList aside =
      QDir(env_.ConfigRoot()).entryList({QStringLiteral("settings.json.rejected-*")}, QDir::AllEntries | QDir::System);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_TRUE(c.is_same_kind(QFileInfo(env_.ConfigRoot() + u'/' + aside[0]))) << "moved, not copied";
  EXPECT_EQ(Notices::TakeAll(),
            QStringList({QStringLiteral("The settings file was %1, not a regular file; it was moved aside as %2.")
                             .arg(QString::fromLatin1(c.kind), env_.ConfigRoot() + u'/' + aside[0])}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Entries, SettingsFileInTheWayTest, testing::Values(
    InTheWayCase{"folder", "a directory",
                 [](const QString& p) { return QDir().mkpath(p + QStringLiteral("/inside")); },
                 [](const QFileInfo& i) { return i.isDir() && QFileInfo::exists(i.filePath() + "/inside"); }},
    InTheWayCase{"named_pipe", "a named pipe",
                 [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
                 [](const QFileInfo& i) { return i.isFile() == false && i.isDir() == false && i.exists(); }},
    InTheWayCase{"socket", "a socket", MakeSocketAt,
                 [](const QFileInfo& i) { return i.isFile() == false && i.isDir() == false && i.exists(); }}),
    [](const testing::TestParamInfo<InTheWayCase>& row) { return std::string(row.param.label); });
// clang-format on

TEST_F(SettingsStoreTest, AFolderThatTookTheFilesPlaceAfterTheLoadIsMovedAsideByTheNextSave) {
  ASSERT_TRUE(AppSettings().Save());
  // This load finds a good file, so nothing in the object hints at trouble. The save has to look
  // at what is in the place now.
  AppSettings loaded = AppSettings::Load();
  ASSERT_TRUE(QFile::remove(env_.SettingsFile()));
  ASSERT_TRUE(QDir().mkpath(env_.SettingsFile()));
  loaded.Nickname = QStringLiteral("after");
  QString error;
  ASSERT_TRUE(loaded.Save(&error)) << error.toStdString();
  // By now a regular file is back, and this save must move nothing: the count at the end is still
  // one.
  ASSERT_TRUE(loaded.Save(&error)) << error.toStdString();
  EXPECT_EQ(AppSettings::Load().Nickname, "after");
  EXPECT_EQ(QDir(env_.ConfigRoot()).entryList({QStringLiteral("settings.json.rejected-*")}, QDir::Dirs).size(), 1);
}

TEST_F(SettingsStoreTest, ASaveOnAFullDiskSaysTheSystemsReason) {
  // Uses a real full file system instead of the simulated failure, so the error text comes from
  // the kernel's own refusal. The test is skipped where such a mount cannot be made.
  const qv::test::ScratchMount disk(qv::test::ScratchMount::Kind::full);
  if (!disk.ready()) GTEST_SKIP() << disk.refusal();
  // Moves the settings folder onto the full disk. Declared after the mount, so it is destroyed
  // first and the variable no longer points there when the mount goes away.
  const ScopedEnvironmentVariable config("XDG_CONFIG_HOME", QFile::encodeName(QString::fromStdString(disk.path())));
  AppSettings settings;
  settings.Bookmarks = {Bookmark(), Bookmark(), Bookmark()};
  QString error;
  EXPECT_FALSE(settings.Save(&error));
  EXPECT_TRUE(error.endsWith(QStringLiteral("settings.json: No space left on device"))) << error.toStdString();
  const QStringList notices = Notices::TakeAll();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].endsWith(QStringLiteral("No space left on device"))) << notices[0].toStdString();
}

TEST(BookmarkTest, ShowsItsLabelOrItsAddress) {
  Testing::AppTestEnvironment env;
  Bookmark bookmark;
  EXPECT_EQ(bookmark.ToString(), "127.0.0.1:9987");
  // A single blank counts as a label; only an empty one gives way to the address.
  bookmark.Label = QStringLiteral(" ");
  EXPECT_EQ(bookmark.ToString(), " ");
  bookmark.Label = QString();
  bookmark.Host = QStringLiteral("voice.example");
  bookmark.Port = 1;
  EXPECT_EQ(bookmark.ToString(), "voice.example:1");
  // An IPv6 address has colons of its own, so brackets set it apart from the port.
  bookmark.Host = QStringLiteral("2001:db8::7");
  EXPECT_EQ(bookmark.ToString(), "[2001:db8::7]:1");
}

struct ProfileCase {
  const char* label;
  QString profile;
  // Relative to the roaming folder; empty for the roaming folder itself.
  QString folder;
};

void PrintTo(const ProfileCase& row, std::ostream* os) { *os << row.label; }

class SettingsFolderTest : public testing::TestWithParam<ProfileCase> {
 protected:
  AppTestEnvironment env_;
};

// The rows show the rule: letters, digits, "_" and "-" are kept and other characters dropped, so
// "../Team A" becomes "TeamA" and cannot lead out of the profiles folder. A name with nothing
// left, such as "...", gives the roaming folder itself.
TEST_P(SettingsFolderTest, FollowsTheProfileRules) {
  AppSettings::SetProfileName(GetParam().profile);
  const auto path = AppSettings::DirectoryPath();
  ASSERT_TRUE(path.has_value());
  const QString expected =
      GetParam().folder.isEmpty() ? env_.ConfigRoot() : env_.ConfigRoot() + u'/' + GetParam().folder;
  EXPECT_EQ(*path, expected);
  EXPECT_TRUE(QFileInfo(expected).isDir());
  EXPECT_EQ(ModeOf(expected), 0700);
  // A second look creates nothing and gives the same folder.
  EXPECT_EQ(AppSettings::DirectoryPath(), path);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Profiles, SettingsFolderTest, testing::Values(
    ProfileCase{"no_letters_kept_from_path_parts", QStringLiteral("../Team A"), QStringLiteral("profiles/TeamA")},
    ProfileCase{"underscores", QStringLiteral("___"), QStringLiteral("profiles/___")},
    ProfileCase{"dots_only", QStringLiteral("..."), QString()},
    ProfileCase{"blanks_only", QStringLiteral("   "), QString()},
    ProfileCase{"empty", QString(), QString()},
    ProfileCase{"letters_outside_ascii", QString::fromUtf8("Zo\xC3\xAB-2"), QString::fromUtf8("profiles/Zo\xC3\xAB-2")},
    ProfileCase{"other_letters_and_digits", QString::fromUtf8("\xE6\x97\xA5\xD9\xA3"),
                QString::fromUtf8("profiles/\xE6\x97\xA5\xD9\xA3")},
    ProfileCase{"beyond_the_basic_plane_dropped", QString::fromUtf8("a\xF0\x9D\x90\x80" "b"), QStringLiteral("profiles/ab")},
    ProfileCase{"slashes_dropped", QStringLiteral("/etc/passwd"), QStringLiteral("profiles/etcpasswd")}),
    [](const testing::TestParamInfo<ProfileCase>& row) { return std::string(row.param.label); });
// clang-format on

TEST(SettingsFolderRootTest, AnEmptyOrRelativeXdgVariableFallsBackToTheHomeFolder) {
  AppTestEnvironment env;
  ScopedEnvironmentVariable home("HOME", QFile::encodeName(env.Path("home")));
  // The XDG rules ask for absolute paths, so a relative value must be ignored just like an empty
  // one and not be resolved against the working directory.
  for (const QByteArray& ignored : {QByteArray(), QByteArray("relative/config")}) {
    ScopedEnvironmentVariable xdg("XDG_CONFIG_HOME", ignored);
    EXPECT_EQ(AppSettings::DirectoryPath(), env.Path("home/.config/Quorvelle"));
  }
  ScopedEnvironmentVariable xdg_data("XDG_DATA_HOME", "");
  EXPECT_EQ(DataProtection::KeyPath(), env.Path("home/.local/share/Quorvelle/secret.key"));
  // The folder above the application's own is created on the way and must be private as well.
  EXPECT_EQ(ModeOf(env.Path("home/.config")), 0700);
}

TEST(SettingsFolderRootTest, WithoutAUsableHomeVariableTheAccountsHomeFolderIsUsed) {
  AppTestEnvironment env;
  ScopedEnvironmentVariable xdg("XDG_CONFIG_HOME", "");
  // A relative HOME is no more usable than a missing one, so the account's entry in the user
  // database has to supply the folder.
  ScopedEnvironmentVariable home("HOME", "relative/home");
  const passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  // Asks for the path through RoamingRoot because DirectoryPath would create the folder, here in
  // the real home of the account that runs the tests.
  EXPECT_EQ(AppFolders::RoamingRoot(), QFile::decodeName(account->pw_dir) + QStringLiteral("/.config/Quorvelle"));
}

}  // namespace
}  // namespace Quorvelle::App::Services
