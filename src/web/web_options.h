#pragma once
// Where the page is served (--http ADDR:PORT) and with what certificate: read and checked
// before anything starts, so that a wrong address ends the program with a clear line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelor {

struct HttpAddress {
  std::string host;       // a numeric address: "127.0.0.1", "::1", "0.0.0.0"
  std::uint16_t port = 0; // 0: a free port, picked at start
  bool loopback = true;
  bool ipv6 = false;
};

// "HOST:PORT", "[V6]:PORT", "localhost:PORT", ":PORT" or "PORT" (the last two on loopback).
// Why not, for anything else.
struct HttpAddressParse {
  std::optional<HttpAddress> address;
  std::string error;
};
HttpAddressParse parseHttpAddress(std::string_view text);

struct WebOptions {
  std::optional<HttpAddress> address; // none: no page
  std::string certFile, keyFile;      // both or neither; both: HTTPS and WSS
  bool secure() const { return !certFile.empty(); }
};

// The options as a whole: empty when they can be served, else why not (the program ends with
// exit code 2). A page off loopback is served over HTTPS only: the token travels in it.
std::string checkWebOptions(const WebOptions &options);

// The page's address without its token: "http://127.0.0.1:8080/".
std::string webBaseUrl(const WebOptions &options, std::uint16_t port);

} // namespace tavelor
