// "identity.txt" on a real disk: what a load reads, what it makes, and that
// nothing the user had is ever lost or left readable to others.
#include "core/identity_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& content,
                fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  std::ofstream(path, std::ios::binary) << content;
  fs::permissions(path, perms);
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 0777u;
}

std::vector<fs::path> backups_in(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("identity.txt.bak-", 0) == 0) found.push_back(entry.path());
  }
  return found;
}

std::vector<fs::path> entries_in(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
  return found;
}

class IdentityFileTest : public ::testing::Test {
 protected:
  Identity known() {
    static const Identity identity = [] {
      Identity made = Identity::generate();
      made.counter = 42;
      return made;
    }();
    return identity;
  }
  fs::path path() const { return folder_ / "identity.txt"; }
  test::TempDir folder_;
};

TEST_F(IdentityFileTest, MissingFileGetsANewIdentityWrittenOwnerOnly) {
  Identity loaded;
  ASSERT_TRUE(load_identity_file(path(), loaded));
  ASSERT_TRUE(loaded.loaded());
  EXPECT_GE(loaded.security_level(), kNewIdentityLevel);
  EXPECT_EQ(test::ReadFileText(path()), loaded.serialize() + "\n");
  EXPECT_EQ(mode_of(path()), 0600u);
  // No temporary file is left behind, and nothing needed a backup.
  EXPECT_THAT(entries_in(folder_.path()), ::testing::ElementsAre("identity.txt"));
}

struct ReadCase {
  const char* name;
  std::string prefix;  // before the identity line
  std::string suffix;  // after it
};

void PrintTo(const ReadCase& row, std::ostream* os) { *os << row.name; }

class IdentityFileReadTest : public IdentityFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IdentityFileReadTest, LineThatParsesIsUsedAndTheFileLeftAlone) {
  const std::string content = GetParam().prefix + known().serialize() + GetParam().suffix;
  write_file(path(), content,
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  Identity loaded;
  ASSERT_TRUE(load_identity_file(path(), loaded));
  EXPECT_EQ(loaded.secret_key, known().secret_key);
  EXPECT_EQ(loaded.counter, 42u);
  EXPECT_EQ(test::ReadFileText(path()), content);
  EXPECT_EQ(mode_of(path()), 0644u);
}

INSTANTIATE_TEST_SUITE_P(Table, IdentityFileReadTest,
                         ::testing::Values(ReadCase{"plain_line", "", "\n"}, ReadCase{"no_line_feed", "", ""},
                                           ReadCase{"crlf_line_end", "", "\r\n"},
                                           ReadCase{"byte_order_mark", "\xEF\xBB\xBF", "\n"},
                                           ReadCase{"spaces_around", "  \t", "  \nsecond line\n"}),
                         [](const ::testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

struct ReplaceCase {
  const char* name;
  std::string content;
};

void PrintTo(const ReplaceCase& row, std::ostream* os) { *os << row.name; }

class IdentityFileReplaceTest : public IdentityFileTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(IdentityFileReplaceTest, OldContentIsKeptAsAnOwnerOnlyBackup) {
  const std::string& old_content = GetParam().content;
  write_file(path(), old_content,
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  Identity loaded;
  ASSERT_TRUE(load_identity_file(path(), loaded));
  EXPECT_EQ(test::ReadFileText(path()), loaded.serialize() + "\n");
  EXPECT_EQ(mode_of(path()), 0600u);
  const auto backups = backups_in(folder_.path());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(test::ReadFileText(backups[0]), old_content);
  EXPECT_EQ(mode_of(backups[0]), 0600u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdentityFileReplaceTest,
    ::testing::Values(ReplaceCase{"spaces_only", "   \n"}, ReplaceCase{"hand_edited_magic", "qvid1:abc:1\n"},
                      ReplaceCase{"torn_write", "QVID1:AAAA"}, ReplaceCase{"empty_first_line", "\nQVID1:x:1\n"},
                      ReplaceCase{"first_line_over_the_read_limit", std::string(5000, 'A') + "\n"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& row) { return std::string(row.param.name); });

TEST_F(IdentityFileTest, EmptyFileIsReplacedWithoutABackup) {
  write_file(path(), "");
  Identity loaded;
  ASSERT_TRUE(load_identity_file(path(), loaded));
  EXPECT_EQ(test::ReadFileText(path()), loaded.serialize() + "\n");
  EXPECT_TRUE(backups_in(folder_.path()).empty());
}

TEST_F(IdentityFileTest, SecondReplacementInTheSameSecondKeepsBothBackups) {
  for (const char* content : {"first broken\n", "second broken\n"}) {
    write_file(path(), content);
    Identity loaded;
    ASSERT_TRUE(load_identity_file(path(), loaded));
  }
  std::vector<std::string> kept;
  for (const auto& backup : backups_in(folder_.path())) kept.push_back(test::ReadFileText(backup));
  EXPECT_THAT(kept, ::testing::UnorderedElementsAre("first broken\n", "second broken\n"));
}

TEST_F(IdentityFileTest, UnwritableLocationFailsAndLeavesTheOutputAlone) {
  // The parent is a regular file: no permission bits involved, so it holds as root too.
  write_file(folder_ / "not-a-folder", "x");
  Identity loaded = known();
  EXPECT_FALSE(load_identity_file(folder_ / "not-a-folder" / "identity.txt", loaded));
  EXPECT_EQ(loaded.secret_key, known().secret_key);
  EXPECT_FALSE(write_identity_file(folder_ / "not-a-folder" / "identity.txt", known()));
}

TEST_F(IdentityFileTest, UnreadableFileThatCannotBeBackedUpIsNotReplaced) {
  // A folder where the file should be: it cannot be read, copied or replaced.
  fs::create_directory(path());
  Identity loaded;
  EXPECT_FALSE(load_identity_file(path(), loaded));
  EXPECT_TRUE(fs::is_directory(path()));
  EXPECT_FALSE(loaded.loaded());
}

TEST_F(IdentityFileTest, RewriteMakesA0644FileOwnerOnly) {
  write_file(path(), known().serialize() + "\n",
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  Identity improved = known();
  improved.counter = 43;
  ASSERT_TRUE(write_identity_file(path(), improved));
  EXPECT_EQ(test::ReadFileText(path()), improved.serialize() + "\n");
  EXPECT_EQ(mode_of(path()), 0600u);
  EXPECT_THAT(entries_in(folder_.path()), ::testing::ElementsAre("identity.txt"));
}

}  // namespace
}  // namespace qv
