/*
 * Turns the text of --http into an address, checks it together with the certificate options, and
 * builds the URL that is shown for it. Parsing decides whether the address is loopback, and the
 * check relies on that flag to demand HTTPS elsewhere. Failures come back as text for the user,
 * and an empty text means success.
 */
#include "web/web_options.h"

#include <arpa/inet.h>

#include <charconv>

namespace tavelor {

namespace {

std::optional<std::uint16_t> portOf(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "80x" stops early, "+80" does not start, and more than five
  // characters fail even when the value is small, as in "000080".
  if (text.empty() || text.size() > 5 || error != std::errc() || end != text.data() + text.size() ||
      value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

} // namespace

HttpAddressParse parseHttpAddress(std::string_view text) {
  const std::string wrong =
      "--http takes ADDR:PORT with a numeric address (127.0.0.1:8080, [::1]:8080) or a port";
  std::string_view host, port = text;
  bool bracketed = false;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find("]:");
    if (close == std::string_view::npos)
      return {std::nullopt, wrong};
    // For "[::1]:8080" the "]:" is at 4, so the host is the 3 characters from 1 and the port
    // starts at 6.
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    bracketed = true;
  } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.find(':') != std::string_view::npos)
      return {std::nullopt, wrong}; // an IPv6 address goes in brackets
  }
  const auto number = portOf(port);
  if (!number)
    return {std::nullopt, "--http: the port must be a number from 0 to 65535"};
  HttpAddress address;
  address.port = *number;
  if (host.empty() || host == "localhost") {
    address.host = bracketed ? "::1" : "127.0.0.1";
    address.ipv6 = bracketed;
    return {address, {}};
  }
  address.host = std::string(host);
  unsigned char bytes[16];
  if (bracketed && ::inet_pton(AF_INET6, address.host.c_str(), bytes) == 1) {
    static const unsigned char kLoop6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    address.ipv6 = true;
    address.loopback = std::equal(bytes, bytes + 16, kLoop6);
    return {address, {}};
  }
  if (!bracketed && ::inet_pton(AF_INET, address.host.c_str(), bytes) == 1) {
    address.loopback = bytes[0] == 127;
    return {address, {}};
  }
  return {std::nullopt, wrong};
}

std::string checkWebOptions(const WebOptions &options) {
  if (options.certFile.empty() != options.keyFile.empty())
    return "--http-cert and --http-key go together";
  // Past the first test both files are set or neither is, so looking at one is enough.
  if (!options.address)
    return options.certFile.empty() ? std::string() : "--http-cert and --http-key need --http";
  if (!options.address->loopback && !options.secure())
    return "--http " + options.address->host +
           " is not a loopback address: serving it needs --http-cert and --http-key (HTTPS)";
  return {};
}

// The port is a parameter because the one asked for may be 0, while the URL needs the one really
// bound.
std::string webBaseUrl(const WebOptions &options, std::uint16_t port) {
  if (!options.address)
    return {};
  const HttpAddress &a = *options.address;
  const std::string host = a.ipv6 ? "[" + a.host + "]" : a.host;
  return std::string(options.secure() ? "https" : "http") + "://" + host + ":" +
         std::to_string(port) + "/";
}

} // namespace tavelor
