#pragma once
// Where the run record's lines go: a file, reached only from the record's writer thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tavelor {

// What a file held before the record went on writing it, for the chain to go on from.
struct RecordTail {
  std::uint64_t lines = 0; // a last line without its line feed counts
  std::string lastLine;    // without its line feed
  bool endsInLineFeed = true;
};

class RecordOutput {
public:
  virtual ~RecordOutput() = default;
  // Writes all of `size` bytes, or none of them: on failure the output is as it was before
  // the call.  Returns 0 or the system's error number.
  virtual int append(const char *data, std::size_t size) = 0;
  // Makes what was appended durable.  Returns 0 or the system's error number.
  virtual int sync() = 0;
  // What the output held before the first append (none, unless the output says otherwise).
  virtual RecordTail tail() { return {}; }
};

// An open file, appended to; the object owns the descriptor, which must be open for reading
// too when the file holds lines already, so that the chain goes on from its last one.
class FileRecordOutput final : public RecordOutput {
public:
  explicit FileRecordOutput(int fd);
  ~FileRecordOutput() override;
  FileRecordOutput(const FileRecordOutput &) = delete;
  FileRecordOutput &operator=(const FileRecordOutput &) = delete;

  int append(const char *data, std::size_t size) override;
  int sync() override;
  RecordTail tail() override;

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
