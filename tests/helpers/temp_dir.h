#pragma once
// A fresh folder for one test, removed with everything in it when the test is done.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tavelor::testing {

class TempDir {
public:
  explicit TempDir(const char *prefix = "tavelor") {
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (::mkdtemp(pattern.data()))
      path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

} // namespace tavelor::testing
