// Request lines from a client, cut by the line reader and answered by the dispatcher over a
// target that writes down its calls: no crash, no exception, at most one reply a line and
// every reply one JSON-RPC object; with a dialog open nothing changes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "remote/fake_target.h"
#include "remote/line_reader.h"
#include "remote/rpc_dispatcher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  tavelor::testing::FakeTarget target;
  target.dialogOpen = (data[0] & 1) != 0;
  tavelor::RpcDispatcher dispatcher(target);
  tavelor::RpcSession session;
  tavelor::LineReader reader;
  reader.feed(std::string_view(reinterpret_cast<const char *>(data) + 1, size - 1));
  reader.feed("\n");
  std::string line;
  while (reader.next(line) == tavelor::LineReader::Result::Line) {
    const auto reply = dispatcher.handle(line, session);
    if (!reply)
      continue;
    const auto parsed = nlohmann::json::parse(*reply, nullptr, false);
    if (!parsed.is_object() || parsed.value("jsonrpc", "") != "2.0" ||
        parsed.contains("result") == parsed.contains("error"))
      std::abort();
  }
  if (target.dialogOpen && !target.calls.empty())
    std::abort();
  return 0;
}
