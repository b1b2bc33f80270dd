// Putting a new build in the executable's place beside it, and undoing a
// swap that fails half-way. Failures come from a file-operation seam or
// from a folder where a file is expected: tests run as root, so
// permissions cannot make anything fail.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/Services/Update/UpdateInstall.h"
#include "app/Services/Update/Updater.h"
#include "app/tests/app_test_environment.h"
#include "app/tests/support/scripted_file_ops.h"
#include "tests/support/temp_dir.h"

namespace Quorvelle::App::Services {
namespace {

namespace fs = std::filesystem;
using Log = std::vector<std::string>;

class InstallUpdateTest : public ::testing::Test {
 protected:
  // 0751 gives owner, group and others different rights (rwx, r-x, --x), so a mode not copied from
  // the executable is likely to show.
  void SetUp() override {
    Write(exe_, "old build");
    ::chmod(exe_.c_str(), 0751);
  }

  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the next step reads it. Existing content is replaced.
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  // Gives nullopt for a missing file, a folder or a file that cannot be opened, so none of these
  // can be mistaken for an empty file.
  static std::optional<std::string> Read(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!fs::is_regular_file(path) || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll().toStdString();
  }

  // The caller picks the operations: the scripted ones log each step and can be made to fail, the
  // real ones meet actual obstacles on disk.
  bool Install(UpdateFileOps& files) {
    return InstallUpdate(QString::fromStdString(exe_.string()), QByteArray("new build"), files);
  }

  static int ModeOf(const fs::path& path) { return Testing::ModeOf(QString::fromStdString(path.string())); }

  void ExpectUntouched() {
    EXPECT_EQ(Read(exe_), "old build");
    EXPECT_FALSE(fs::exists(newFile_));
    EXPECT_FALSE(fs::exists(oldFile_));
  }

  qv::test::TempDir dir_;
  fs::path exe_ = dir_ / "quorvelle";
  fs::path newFile_ = dir_ / "quorvelle.new";
  fs::path oldFile_ = dir_ / "quorvelle.old";
  qv::test::ScriptedFileOps files_;
};

TEST_F(InstallUpdateTest, NewBuildTakesTheNameWithTheSameModeAndTheOldOneIsKept) {
  ASSERT_TRUE(Install(files_));
  EXPECT_EQ(Read(exe_), "new build");
  // The build arrives as bytes without a mode, so 0751 can only have been taken from the
  // executable it replaces.
  EXPECT_EQ(ModeOf(exe_), 0751);
  EXPECT_EQ(Read(oldFile_), "old build");
  EXPECT_FALSE(fs::exists(newFile_));
  // The name is never free: a link keeps the old build, one rename replaces.
  EXPECT_EQ(files_.log, (Log{"write quorvelle.new", "remove quorvelle.old", "link quorvelle quorvelle.old",
                             "rename quorvelle.new quorvelle"}));
}

TEST_F(InstallUpdateTest, StaleFilesFromAnEarlierUpdateAreReplaced) {
  Write(oldFile_, "stale old");
  Write(newFile_, "stale new");
  ::chmod(newFile_.c_str(), 0600);
  ASSERT_TRUE(Install(files_));
  EXPECT_EQ(Read(exe_), "new build");
  // The stale file had mode 0600. The result must be 0751, so the mode has to be set even when the
  // new file's name was already in use.
  EXPECT_EQ(ModeOf(exe_), 0751);
  EXPECT_EQ(Read(oldFile_), "old build");
}

TEST_F(InstallUpdateTest, FailedRenameIsRolledBack) {
  // By the time of the rename the new file is written and the link to the old build exists, so the
  // rollback has to remove both.
  files_.fails = [](const std::string& op, const std::string&, const std::string&) { return op == "rename"; };
  EXPECT_FALSE(Install(files_));
  ExpectUntouched();
}

TEST_F(InstallUpdateTest, WithoutHardLinksTheExecutableIsMovedAsideFirst) {
  // Only linking fails. The log then shows two renames in place of one, and between them the
  // executable's name is briefly free.
  files_.fails = [](const std::string& op, const std::string&, const std::string&) { return op == "link"; };
  ASSERT_TRUE(Install(files_));
  EXPECT_EQ(Read(exe_), "new build");
  EXPECT_EQ(Read(oldFile_), "old build");
  EXPECT_EQ(files_.log, (Log{"write quorvelle.new", "remove quorvelle.old", "link quorvelle quorvelle.old",
                             "rename quorvelle quorvelle.old", "rename quorvelle.new quorvelle"}));
}

TEST_F(InstallUpdateTest, WithoutHardLinksAFailedMoveInIsMovedBack) {
  files_.fails = [](const std::string& op, const std::string& from, const std::string&) {
    // Only the move of the new build fails. Moving the executable aside starts from "quorvelle"
    // and moving it back from "quorvelle.old", so both of those still work.
    return op == "link" || (op == "rename" && from.ends_with(".new"));
  };
  EXPECT_FALSE(Install(files_));
  ExpectUntouched();
}

TEST_F(InstallUpdateTest, WhenMovingBackFailsTooBothBuildsAreLeftForRecovery) {
  files_.fails = [](const std::string& op, const std::string& from, const std::string&) {
    // Lets through only renames that start from the executable's own name. Moving it aside works;
    // then moving "quorvelle.new" in and moving "quorvelle.old" back both fail.
    return op == "link" || (op == "rename" && !from.ends_with("quorvelle"));
  };
  EXPECT_FALSE(Install(files_));
  // The one outcome here in which the executable's name stays free. The side files must not be
  // cleaned up then, since they are the remaining copies of the two builds.
  EXPECT_FALSE(fs::exists(exe_));
  EXPECT_EQ(Read(oldFile_), "old build");
  EXPECT_EQ(Read(newFile_), "new build");
}

TEST_F(InstallUpdateTest, FailedWriteTouchesNothing) {
  // Writing is the first step of the swap, so nothing exists yet that would need undoing.
  files_.fails = [](const std::string& op, const std::string&, const std::string&) { return op == "write"; };
  EXPECT_FALSE(Install(files_));
  ExpectUntouched();
}

TEST_F(InstallUpdateTest, FolderWhereTheNewFileGoesStopsBeforeTheSwap) {
  // The inner folder makes this one non-empty, so a plain remove cannot clear it out of the way
  // and the write has to fail.
  fs::create_directories(newFile_ / "inside");
  EXPECT_FALSE(Install(UpdateFileOps::Real()));
  EXPECT_EQ(Read(exe_), "old build");
  EXPECT_FALSE(fs::exists(oldFile_));
  EXPECT_TRUE(fs::is_directory(newFile_));
}

TEST_F(InstallUpdateTest, FolderWhereTheOldFileGoesLeavesTheExecutableAndCleansUp) {
  fs::create_directories(oldFile_ / "inside");
  EXPECT_FALSE(Install(UpdateFileOps::Real()));
  EXPECT_EQ(Read(exe_), "old build");
  // The new file is written before the old name is cleared, so this failure comes after the write
  // and the new file has to be removed again.
  EXPECT_FALSE(fs::exists(newFile_));
  EXPECT_TRUE(fs::is_directory(oldFile_));
}

TEST_F(InstallUpdateTest, MissingExecutableWritesNothing) {
  // Without an executable there is nothing to replace, and the failure must come before the new
  // file is written.
  fs::remove(exe_);
  EXPECT_FALSE(Install(UpdateFileOps::Real()));
  EXPECT_FALSE(fs::exists(newFile_));
}

TEST_F(InstallUpdateTest, CleanupRemovesTheOldBuildAndIgnoresFailures) {
  Write(oldFile_, "old build");
  Updater::CleanupAfterUpdate(QString::fromStdString(exe_.string()));
  EXPECT_FALSE(fs::exists(oldFile_));
  EXPECT_EQ(Read(exe_), "old build");
  Updater::CleanupAfterUpdate(QString::fromStdString(exe_.string()));  // nothing left: no effect
  // A folder with content stands where the old build would be, so the removal fails; the call must
  // return normally and leave it in place.
  fs::create_directories(oldFile_ / "inside");
  Updater::CleanupAfterUpdate(QString::fromStdString(exe_.string()));  // cannot remove: ignored
  EXPECT_TRUE(fs::is_directory(oldFile_));
  Updater::CleanupAfterUpdate(QString());  // no path known: nothing to do
}

}  // namespace
}  // namespace Quorvelle::App::Services
