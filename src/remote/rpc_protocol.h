#pragma once
// JSON-RPC 2.0 framing: one request object a line in, one reply object a line out.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace tavelor::rpc {

using Json = nlohmann::json;

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
// The program did not do the command: a dialog is open, or the command failed where its key
// would have shown a box (the message is the box's text, the data {"error": N} its number).
inline constexpr int kRefused = -32000;
inline constexpr int kLineTooLong = -32001; // sent just before the connection is closed

struct Error {
  int code = 0;
  std::string message;
  Json data; // the detail, when there is one: a text, or an object; null for none
};

struct Request {
  Json id;                   // null, a string or a number
  bool notification = false; // no "id": nothing is sent back, not even an error
  std::string method;
  Json params; // an object, an array, or null when absent
};

// A request, or the error to answer with; the error's id is the request's when it could be read.
struct BadRequest {
  Json id;
  Error error;
};
std::variant<Request, BadRequest> parseRequest(std::string_view line);

Error errorOf(int code, std::string data = {});
std::string replyLine(const Json &id, const Json &result);
std::string errorLine(const Json &id, const Error &error);
// A notification that carries `paramsJson`, one JSON object as text, unchanged.
std::string notificationLine(std::string_view method, std::string_view paramsJson);
// JSON text of any value; never throws (text is always taken as UTF-8, bad bytes replaced).
std::string dump(const Json &value);

} // namespace tavelor::rpc
