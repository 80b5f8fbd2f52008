/*
 * Calls the two tools' entry functions inside the test process, with string streams in place of
 * the terminal, and hands back the exit status and both output texts as one ToolRun. ScratchFolder
 * has its folder ready before a test body starts. Files are read and written in binary mode, so
 * images compare byte for byte.
 */
#pragma once
// What the tools' tests share: the corpus, a scratch folder, and running the configuration
// tool and the record tool as their command lines do.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "config_tool.h"
#include "helpers/temp_dir.h"
#include "model/records.h"
#include "record_tool.h"

namespace tavelor::testing {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline std::string corpusPath(const std::string &name) {
  return std::string(TAVELOR_CORPUS_DIR) + "/" + name;
}

// A file that cannot be opened gives an empty vector, not an error.
inline Bytes readBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is closed when the statement ends and can be read at
// once.
inline void writeText(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline ToolRun runTool(const std::vector<std::string> &args, const std::string &input = {}) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  run.status = runConfigTool(args, in, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

inline ToolRun runRecord(const std::vector<std::string> &args) {
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  run.status = runRecordTool(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// A fresh folder for each test.
class ScratchFolder : public ::testing::Test {
protected:
  // A fatal failure in SetUp keeps GoogleTest from running the test body without its folder.
  void SetUp() override {
    ASSERT_TRUE(temp.ok()) << std::strerror(errno);
    dir = temp.path();
  }
  std::string file(const std::string &name) const { return temp.file(name); }

  TempDir temp{"tavelor-tool"};
  std::string dir;
};

} // namespace tavelor::testing
