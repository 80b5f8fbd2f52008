// Every file of the corpus that holds a whole image comes back byte for byte from export
// then import: texts, codes, indexes, port, factors, free slots and the bytes after zeros.
#include <algorithm>

#include "tool_test_support.h"

namespace tavelor::testing {
namespace {

std::vector<std::string> corpusFiles() {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(TAVELOR_CORPUS_DIR))
    if (entry.path().extension() == ".ini")
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class RoundTrip : public ScratchFolder, public ::testing::WithParamInterface<std::string> {};

TEST_P(RoundTrip, ExportThenImportGivesBackTheFirstImage) {
  const std::string source = corpusPath(GetParam());
  const Bytes original = readBytes(source);
  if (original.size() < kConfigImageSize) {
    EXPECT_EQ(runTool({"export", source}).status, kToolBadInput);
    return;
  }
  const ToolRun exported = runTool({"export", source});
  ASSERT_EQ(exported.status, kToolOk) << exported.err;
  writeText(file("backup.json"), exported.out);

  const ToolRun imported = runTool({"import", file("backup.json"), file("korvent.ini")});
  ASSERT_EQ(imported.status, kToolOk) << imported.err;
  const Bytes back = readBytes(file("korvent.ini"));
  const Bytes image(original.begin(), original.begin() + kConfigImageSize);
  EXPECT_EQ(back, image);

  // Standard input serves as well as a file, and the second export says the same.
  ASSERT_EQ(runTool({"import", "-", file("again.ini")}, exported.out).status, kToolOk);
  EXPECT_EQ(readBytes(file("again.ini")), image);
  EXPECT_EQ(runTool({"export", file("korvent.ini")}).out, exported.out);
}

INSTANTIATE_TEST_SUITE_P(Corpus, RoundTrip, ::testing::ValuesIn(corpusFiles()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                           std::string name = info.param.substr(0, info.param.size() - 4);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(Corpus, HoldsTheFilesTheTestsNeed) {
  const std::vector<std::string> names = corpusFiles();
  for (const char *needed : {"defaults.ini", "three_methods.ini", "short.ini", "long.ini",
                             "random_bytes.ini", "random_free_slots.ini"})
    EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed;
}

} // namespace
} // namespace tavelor::testing
