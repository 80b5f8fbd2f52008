/*
 * Checks the listing and the opening of record files against real directories, with decoys placed
 * beside the genuine records. Both functions must agree on what a record is: a regular file whose
 * name has the exact timestamp form.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "helpers/temp_dir.h"
#include "web/record_files.h"

namespace tavelor {
namespace {

using testing::TempDir;

TEST(RecordFiles, TheListHoldsTheRecordsNewestFirstAndNothingElse) {
  TempDir dir;
  // The decoys include a time one digit short and the suffix -0.
  for (const char *name : {"20261224T100000Z.jsonl", "20261225T050000Z.jsonl",
                           "20261225T050000Z-2.jsonl", "20261225T050000Z-10.jsonl", "notes.txt",
                           "20261225T05000Z.jsonl", "20261225T050000Z-0.jsonl", "korvent.ini"})
    std::ofstream(dir.file(name)) << "{}\n";
  // Both names are well formed and later than the rest, so they would head the list if only names
  // were checked.
  ASSERT_EQ(::mkdir(dir.file("20261226T000000Z.jsonl").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/etc/passwd", dir.file("20261227T000000Z.jsonl").c_str()), 0);

  std::vector<std::string> names;
  for (const RecordFile &f : listRecordFiles(dir.path()))
    names.push_back(f.name);
  // Suffixes compare as numbers: -10 is newer than -2, though text order says otherwise.
  EXPECT_EQ(names,
            (std::vector<std::string>{"20261225T050000Z-10.jsonl", "20261225T050000Z-2.jsonl",
                                      "20261225T050000Z.jsonl", "20261224T100000Z.jsonl"}));
  const RecordFile first = listRecordFiles(dir.path()).back();
  EXPECT_EQ(first.size, 3u);
  EXPECT_EQ(first.startUtc, "2026-12-24T10:00:00Z");
  EXPECT_TRUE(listRecordFiles(dir.file("missing")).empty());
}

TEST(RecordFiles, OnlyAListedNameOpens) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("records").c_str(), 0755), 0);
  const std::string records = dir.file("records");
  std::ofstream(records + "/20261225T050000Z.jsonl") << "{}\n";
  // A real record outside the directory, so refusing the ../ name cannot be put down to a missing
  // file.
  std::ofstream(dir.file("20261225T060000Z.jsonl")) << "{}\n";
  ASSERT_EQ(::symlink("/etc/passwd", (records + "/20261227T000000Z.jsonl").c_str()), 0);

  // The caller owns the descriptor and closes it.
  const int fd = openListedRecord(records, "20261225T050000Z.jsonl");
  EXPECT_GE(fd, 0);
  ::close(fd);
  for (const char *name :
       {"../20261225T060000Z.jsonl", "/etc/passwd", "20261227T000000Z.jsonl", "",
        "./20261225T050000Z.jsonl", "20261225T050000Z.jsonl/", "..", "20261225T070000Z.jsonl"})
    EXPECT_EQ(openListedRecord(records, name), -1) << name;
}

} // namespace
} // namespace tavelor
