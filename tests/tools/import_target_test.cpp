// import writes the file its FILE reaches, as the program's Config write does.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "helpers/file_owners.h"
#include "tool_test_support.h"

namespace tavelor::testing {
namespace {

// Imports one good JSON file onto targets of different kinds and checks both the bytes written and
// what became of the target itself. SetUp exports a corpus file to get the JSON and keeps that
// file's bytes as the expected result, with a different configuration as the old target. The cases
// cover a link, special files, a foreign owner and a folder that takes no new files.
class ImportTarget : public ScratchFolder {
protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    ::chmod(dir.c_str(), 0755);
    const ToolRun exported = runTool({"export", corpusPath("three_methods.ini")});
    ASSERT_EQ(exported.status, kToolOk) << exported.err;
    writeText(file("good.json"), exported.out);
    // Export followed by import has to give back the same bytes, so nothing of old.ini may show
    // through.
    expected = readBytes(corpusPath("three_methods.ini"));
    fs::copy_file(corpusPath("defaults.ini"), file("old.ini"));
  }
  // Gives back the write permission the last test may take away, without which the folder's files
  // could not be deleted.
  void TearDown() override { ::chmod(dir.c_str(), 0755); }

  ToolRun import(const std::string &target) {
    return runTool({"import", file("good.json"), target});
  }

  Bytes expected;
};

TEST_F(ImportTarget, ALinkStaysAndTheFileItLeadsToIsWritten) {
  // The link's text is relative, so it has to be resolved from the link's own folder and not from
  // the current one.
  fs::create_symlink("old.ini", file("korvent.ini"));
  const ToolRun run = import(file("korvent.ini"));
  ASSERT_EQ(run.status, kToolOk) << run.err;
  EXPECT_TRUE(fs::is_symlink(file("korvent.ini")));
  EXPECT_EQ(fs::read_symlink(file("korvent.ini")), "old.ini");
  EXPECT_EQ(readBytes(file("old.ini")), expected);
}

TEST_F(ImportTarget, ADeviceOrAFifoIsRefusedAndStaysWhatItIs) {
  ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0666), 0);
  std::vector<std::pair<std::string, fs::file_type>> targets = {
      {file("fifo"), fs::file_type::fifo}};
  // The same numbers as /dev/null, in the scratch folder: the test never risks the real one.
  if (runAsSuperuser() && ::mknod(file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    targets.emplace_back(file("null"), fs::file_type::character);
  for (const auto &[target, type] : targets) {
    // Nobody reads the FIFO, so a plain blocking open for writing would wait here; the refusal has
    // to come first.
    const ToolRun run = import(target);
    EXPECT_EQ(run.status, kToolBadInput) << target;
    EXPECT_EQ(run.err,
              "tavelor-config: cannot write " + target + ": not a regular file (error 5)\n");
    // symlink_status does not follow links, so a target replaced by a link would be noticed.
    EXPECT_EQ(fs::symlink_status(target).type(), type);
  }
}

TEST_F(ImportTarget, TheFileKeepsItsOwnerAndGroup) {
  if (!runAsSuperuser())
    GTEST_SKIP() << "another user's file needs the superuser";
  // A replacement file made by the superuser would belong to the superuser unless the old owner
  // and group are passed on.
  ASSERT_EQ(::chown(file("old.ini").c_str(), kOtherUid, kOtherGid), 0);
  ASSERT_EQ(import(file("old.ini")).status, kToolOk);
  EXPECT_EQ(statusOf(file("old.ini")).st_uid, kOtherUid);
  EXPECT_EQ(statusOf(file("old.ini")).st_gid, kOtherGid);
  EXPECT_EQ(readBytes(file("old.ini")), expected);
}

TEST_F(ImportTarget, AFolderThatRefusesANewFileHasTheFileWrittenInPlace) {
  // The saver owns the file but may not create others beside it: as superuser because the folder
  // is not the saver's, otherwise because the folder is made read-only.
  ASSERT_EQ(::chown(file("old.ini").c_str(), UnprivilegedSaver::uid(), UnprivilegedSaver::gid()),
            0);
  ::chmod(file("good.json").c_str(), 0644);
  if (!runAsSuperuser())
    ::chmod(dir.c_str(), 0555);
  const ino_t inode = statusOf(file("old.ini")).st_ino;
  ToolRun run;
  {
    UnprivilegedSaver saver;
    run = import(file("old.ini"));
  }
  ASSERT_EQ(run.status, kToolOk) << run.err;
  // The same inode means the old file was written into, not replaced by a new one under its name.
  EXPECT_EQ(statusOf(file("old.ini")).st_ino, inode);
  EXPECT_EQ(readBytes(file("old.ini")), expected);
}

} // namespace
} // namespace tavelor::testing
