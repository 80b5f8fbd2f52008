#pragma once
// The run records the page lists and lets download: the files of the records folder whose
// names the record writer gives, and no other. A name is looked up in the list, never joined
// to a path as it came, so "/", ".." and links find nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavelor {

struct RecordFile {
  std::string name;       // "20261225T050000Z.jsonl", "20261225T050000Z-2.jsonl"
  std::uint64_t size = 0; // bytes
  std::string startUtc;   // "2026-12-25T05:00:00Z", from the name
};

// The records of `dir`, newest first; regular files only (a link is left out).
std::vector<RecordFile> listRecordFiles(const std::string &dir);

// The record `name` of `dir` opened for reading when the list holds it; -1 otherwise.
int openListedRecord(const std::string &dir, std::string_view name);

} // namespace tavelor
