#pragma once
// Where the run record's lines go: a file, reached only from the record's writer thread.
#include <chrono>
#include <cstddef>
#include <string>

namespace tavelor {

class RecordOutput {
public:
  virtual ~RecordOutput() = default;
  // Writes all of `size` bytes, or none of them: on failure the output is as it was before
  // the call.  Returns 0 or the system's error number.
  virtual int append(const char *data, std::size_t size) = 0;
  // Makes what was appended durable.  Returns 0 or the system's error number.
  virtual int sync() = 0;
};

// An open file, appended to; the object owns the descriptor.
class FileRecordOutput final : public RecordOutput {
public:
  explicit FileRecordOutput(int fd);
  ~FileRecordOutput() override;
  FileRecordOutput(const FileRecordOutput &) = delete;
  FileRecordOutput &operator=(const FileRecordOutput &) = delete;

  int append(const char *data, std::size_t size) override;
  int sync() override;

private:
  int fd_;
  long long size_ = 0; // bytes of whole lines in the file
};

inline constexpr const char *kRecordFolderName = "records";

// "20261223T183122Z.jsonl": the name of the record of a program started at `start`.
std::string recordFileName(std::chrono::system_clock::time_point start);

struct OpenedRecord {
  int fd = -1;      // -1: not opened, `error` says why
  std::string path; // the file, or the one that could not be made
  int error = 0;    // the system's error number
};

// Makes `records/` in `folder` when it is missing and creates the record of a start at
// `start` in it.  Never opens an existing file: a second start within the same second gets
// "-2", "-3" ... before the extension.
OpenedRecord createRecordFile(const std::string &folder,
                              std::chrono::system_clock::time_point start);

} // namespace tavelor
