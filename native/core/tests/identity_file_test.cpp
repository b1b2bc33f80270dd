// "identity.txt" on a real disk: what a load reads, what it makes, and that
// nothing the user had is ever lost or left readable to others.
#include "core/identity_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/scratch_mount.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Runs the identity loader and writer on real files and checks the returned identity, the bytes on
// disk, the permission bits and the names left in the folder. The fixture gives each test its own
// folder and one shared known identity. The tests prepare what sits at identity.txt, which may be
// nothing, a good line, broken content, a directory, a pipe or a socket, then call the loader once
// and look at the disk again. Failing disks come from scratch mounts instead of the folder. The
// small helpers here set up those files and read back modes and names.
void write_file(const fs::path& path, const std::string& content,
                fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  std::ofstream(path, std::ios::binary) << content;
  // Set explicitly because the mode at creation depends on the process's umask. The stream above
  // is a temporary, so the content is already written and closed by now.
  fs::permissions(path, perms);
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  // Keeps the nine permission bits and drops the file type, so results compare directly with
  // values such as 0600.
  return info.st_mode & 0777u;
}

std::vector<fs::path> backups_in(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
    if (entry.path().filename().string().rfind("identity.txt.bak-", 0) == 0) found.push_back(entry.path());
  }
  return found;
}

// Directory order is unspecified, so a check on more than one name must not rely on the order of
// this list.
std::vector<fs::path> entries_in(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
  return found;
}

class IdentityFileTest : public ::testing::Test {
 protected:
  Identity known() {
    // Static, so the key is generated once and each call returns the same identity. Tests call
    // known() again after a load to compare keys, which a fresh key per call would break.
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
  // Success here includes creating the file: a missing one is no error, and the new identity is
  // already on disk when the call returns.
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

// IdentityFileTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class IdentityFileReadTest : public IdentityFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IdentityFileReadTest, LineThatParsesIsUsedAndTheFileLeftAlone) {
  const std::string content = GetParam().prefix + known().serialize() + GetParam().suffix;
  // Mode 0644 is part of the check: the writer leaves 0600, so a needless rewrite would show in
  // the mode even if the content came out the same.
  write_file(path(), content,
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  Identity loaded;
  ASSERT_TRUE(load_identity_file(path(), loaded));
  EXPECT_EQ(loaded.secret_key, known().secret_key);
  EXPECT_EQ(loaded.counter, 42u);
  EXPECT_EQ(test::ReadFileText(path()), content);
  EXPECT_EQ(mode_of(path()), 0644u);
}

// A byte order mark, blanks around the line, a CRLF ending and further lines are all tolerated,
// and the file keeps them byte for byte.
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
  // An ASSERT, since backups[0] below would be out of range if no backup had been made.
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(test::ReadFileText(backups[0]), old_content);
  // The old file was 0644. The backup must be tightened as well, because broken content can still
  // hold a secret key.
  EXPECT_EQ(mode_of(backups[0]), 0600u);
}

// A file of blanks counts as content and is backed up, unlike the zero-byte file in the next test.
// The 5000-character row shows that a line too long to read is still preserved in full.
INSTANTIATE_TEST_SUITE_P(
    Table, IdentityFileReplaceTest,
    ::testing::Values(ReplaceCase{"spaces_only", "   \n"}, ReplaceCase{"hand_edited_magic", "qvid1:abc:1\n"},
                      ReplaceCase{"torn_write", "QVID1:AAAA"}, ReplaceCase{"empty_first_line", "\nQVID1:x:1\n"},
                      ReplaceCase{"first_line_over_the_read_limit", std::string(5000, 'A') + "\n"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& row) { return std::string(row.param.name); });

TEST_F(IdentityFileTest, EmptyFileIsReplacedWithoutABackup) {
  // Zero bytes leave nothing to preserve, so a new identity is written and no backup appears.
  write_file(path(), "");
  Identity loaded;
  ASSERT_TRUE(load_identity_file(path(), loaded));
  EXPECT_EQ(test::ReadFileText(path()), loaded.serialize() + "\n");
  EXPECT_TRUE(backups_in(folder_.path()).empty());
}

TEST_F(IdentityFileTest, SecondReplacementInTheSameSecondKeepsBothBackups) {
  // The second round overwrites the good identity that the first one created, so just the two
  // broken texts can end up in backups. Both loads normally fall within one second, so backup
  // names must stay distinct without the clock's help.
  for (const char* content : {"first broken\n", "second broken\n"}) {
    write_file(path(), content);
    Identity loaded;
    ASSERT_TRUE(load_identity_file(path(), loaded));
  }
  std::vector<std::string> kept;
  for (const auto& backup : backups_in(folder_.path())) kept.push_back(test::ReadFileText(backup));
  EXPECT_THAT(kept, ::testing::UnorderedElementsAre("first broken\n", "second broken\n"));
}

TEST_F(IdentityFileTest, UnwritableLocationFailsWithTheReasonAndLeavesTheOutputAlone) {
  // The parent is a regular file: no permission bits involved, so it holds as root too.
  write_file(folder_ / "not-a-folder", "x");
  const std::string inside = folder_ / "not-a-folder" / "identity.txt";
  // Filled beforehand, so a failed load that cleared or replaced its output would be noticed.
  Identity loaded = known();
  std::string error;
  EXPECT_FALSE(load_identity_file(inside, loaded, &error));
  EXPECT_EQ(error, "cannot write the identity file " + inside + ": Not a directory");
  EXPECT_EQ(loaded.secret_key, known().secret_key);
  // Cleared so that the next check cannot pass on the message left by the load.
  error.clear();
  EXPECT_FALSE(write_identity_file(inside, known(), &error));
  EXPECT_EQ(error, "cannot write the identity file " + inside + ": Not a directory");
}

// Runs the load on its own thread; a load still blocked after the bound is
// released by opening the pipe's other end, and reported as blocked.
struct BoundedLoad {
  bool returned_in_time = false;
  bool result = false;
  std::string error;
};

BoundedLoad load_within_bound(const fs::path& path, Identity& out) {
  BoundedLoad load;
  // The thread writes to load.error and out by reference, so both may be read only after
  // running.get().
  auto running = std::async(std::launch::async, [&] { return load_identity_file(path, out, &load.error); });
  load.returned_in_time = running.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!load.returned_in_time) {
    // Opening a pipe for reading waits for a writer, and this open supplies one. O_NONBLOCK makes
    // it fail at once, instead of hanging too, when no reader is waiting.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  // Must come after the release above, or a blocked load would hang the whole test run here.
  load.result = running.get();
  return load;
}

struct InTheWayCase {
  const char* label;
  // The words the error message uses for the entry, article included.
  const char* kind;
  std::function<bool(const fs::path&)> make;
};

class IdentityFileInTheWayTest : public IdentityFileTest, public ::testing::WithParamInterface<InTheWayCase> {};

TEST_P(IdentityFileInTheWayTest, IsNeitherWaitedOnNorReplacedAndTheMessageSaysWhatItIs) {
  ASSERT_TRUE(GetParam().make(path())) << std::strerror(errno);
  Identity loaded;
  const BoundedLoad load = load_within_bound(path(), loaded);
  EXPECT_TRUE(load.returned_in_time) << "the load blocked opening the file";
  EXPECT_FALSE(load.result);
  EXPECT_EQ(load.error,
            "the identity file " + path().string() + " is " + GetParam().kind + ", not a regular file; move it away");
  EXPECT_FALSE(loaded.loaded());
  // symlink_status looks at the entry itself without following links. Together with the single
  // name below, it shows that the obstacle was left where it was.
  EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(path())));
  EXPECT_THAT(entries_in(folder_.path()), ::testing::ElementsAre("identity.txt")) << "no backup, no temporary";
}

bool make_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the copy stops one byte short, so the path stays terminated. A
  // path longer than the field would be cut, and the socket would be bound under another name.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // Closing the descriptor does not remove the name that bind created, so the socket entry stays
  // for the loader to find.
  if (fd >= 0) ::close(fd);
  return bound;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Entries, IdentityFileInTheWayTest, ::testing::Values(
    InTheWayCase{"folder", "a directory", [](const fs::path& p) { return fs::create_directory(p); }},
    InTheWayCase{"named_pipe", "a named pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
    InTheWayCase{"socket", "a socket", make_socket}),
    [](const ::testing::TestParamInfo<InTheWayCase>& row) { return std::string(row.param.label); });
// clang-format on

struct FailingDiskCase {
  const char* label;
  test::ScratchMount::Kind kind;
  const char* reason;
};
void PrintTo(const FailingDiskCase& row, std::ostream* os) { *os << row.label; }

class IdentityFileFailingDiskTest : public ::testing::TestWithParam<FailingDiskCase> {};

TEST_P(IdentityFileFailingDiskTest, ANewIdentityThatCannotBeWrittenFailsWithTheSystemsReason) {
  const test::ScratchMount disk(GetParam().kind);
  // Where the mount cannot be set up the test is skipped with the reason given, so a skip says
  // nothing about the loader.
  if (!disk.ready()) GTEST_SKIP() << disk.refusal();
  const fs::path path = disk.path() / "identity.txt";
  Identity loaded;
  std::string error;
  EXPECT_FALSE(load_identity_file(path, loaded, &error));
  EXPECT_EQ(error, "cannot write the identity file " + path.string() + ": " + GetParam().reason);
  EXPECT_FALSE(loaded.loaded());
  // On the full disk this also rules out a partly written identity.txt.
  EXPECT_FALSE(fs::exists(path));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Disks, IdentityFileFailingDiskTest, ::testing::Values(
    FailingDiskCase{"full", test::ScratchMount::Kind::full, "No space left on device"},
    FailingDiskCase{"read_only", test::ScratchMount::Kind::read_only, "Read-only file system"}),
    [](const ::testing::TestParamInfo<FailingDiskCase>& row) { return std::string(row.param.label); });
// clang-format on

TEST_F(IdentityFileTest, RewriteMakesA0644FileOwnerOnly) {
  write_file(path(), known().serialize() + "\n",
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  Identity improved = known();
  improved.counter = 43;
  ASSERT_TRUE(write_identity_file(path(), improved));
  EXPECT_EQ(test::ReadFileText(path()), improved.serialize() + "\n");
  EXPECT_EQ(mode_of(path()), 0600u);
  // A direct rewrite makes no backup, unlike a load that replaces broken content, and leaves no
  // temporary file.
  EXPECT_THAT(entries_in(folder_.path()), ::testing::ElementsAre("identity.txt"));
}

}  // namespace
}  // namespace qv
