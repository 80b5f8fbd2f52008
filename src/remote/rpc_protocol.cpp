/*
 * Turns a line of text into a checked JSON-RPC request and builds the lines that go back.
 * parseRequest yields either a Request or a BadRequest, whose id and error are the two arguments
 * errorLine takes. Replies, errors and a notification's method name all pass through dump, so
 * escaping is decided in one place. No state is kept between calls.
 */
#include "remote/rpc_protocol.h"

namespace tavelor::rpc {

namespace {

const char *standardMessage(int code) {
  switch (code) {
  case kParseError:
    return "Parse error";
  case kInvalidRequest:
    return "Invalid Request";
  case kMethodNotFound:
    return "Method not found";
  case kInvalidParams:
    return "Invalid params";
  case kRefused:
    return "Refused: a dialog is open";
  case kLineTooLong:
    return "Line too long";
  default:
    return "Error";
  }
}

bool isValidId(const Json &id) { return id.is_null() || id.is_string() || id.is_number(); }

} // namespace

Error errorOf(int code, std::string data) {
  // Empty text becomes null, which errorLine takes as "no data member".
  return {code, standardMessage(code), data.empty() ? Json() : Json(std::move(data))};
}

std::string dump(const Json &value) {
  // The indent of -1 keeps the text on one line, and a newline inside a string comes out escaped.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::variant<Request, BadRequest> parseRequest(std::string_view line) {
  // With exceptions off, malformed text gives a discarded value instead of a throw.
  Json doc = Json::parse(line.begin(), line.end(), nullptr, false);
  if (doc.is_discarded())
    return BadRequest{nullptr, errorOf(kParseError)};
  if (!doc.is_object())
    return BadRequest{nullptr, errorOf(kInvalidRequest, "one request object a line")};

  Request request;
  // Read before the other members, so that their errors can carry the request's id.
  const auto id = doc.find("id");
  if (id != doc.end()) {
    if (!isValidId(*id))
      return BadRequest{nullptr, errorOf(kInvalidRequest, "id must be a string, a number or null")};
    request.id = *id;
  } else {
    request.notification = true;
  }
  const auto version = doc.find("jsonrpc");
  // Only the string matches: a numeric 2.0 is refused.
  if (version == doc.end() || *version != "2.0")
    return BadRequest{request.id, errorOf(kInvalidRequest, "jsonrpc must be \"2.0\"")};
  const auto method = doc.find("method");
  if (method == doc.end() || !method->is_string())
    return BadRequest{request.id, errorOf(kInvalidRequest, "method must be a string")};
  request.method = method->get<std::string>();
  const auto params = doc.find("params");
  if (params != doc.end()) {
    // An explicit null is refused here, while absent params leave Request::params null.
    if (!params->is_object() && !params->is_array())
      return BadRequest{request.id,
                        errorOf(kInvalidRequest, "params must be an object or an array")};
    request.params = std::move(*params);
  }
  return request;
}

std::string replyLine(const Json &id, const Json &result) {
  return dump(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

std::string errorLine(const Json &id, const Error &error) {
  Json body{{"code", error.code}, {"message", error.message}};
  if (!error.data.is_null())
    body["data"] = error.data;
  return dump(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(body)}});
}

std::string notificationLine(std::string_view method, std::string_view paramsJson) {
  std::string line = R"({"jsonrpc":"2.0","method":)";
  line += dump(Json(std::string(method)));
  line += R"(,"params":)";
  // Spliced in unparsed, so the caller must pass valid JSON.
  line += paramsJson;
  line += '}';
  return line;
}

} // namespace tavelor::rpc
