#pragma once
// A whole file's bytes, read back by a test; empty when it cannot be read.
#include <fstream>
#include <iterator>
#include <string>

namespace tavelor::testing {

inline std::string fileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace tavelor::testing
