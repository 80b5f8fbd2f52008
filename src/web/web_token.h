#pragma once
// The page's token: 256 random bits as 64 hexadecimal digits in `tavelor-http.token` beside
// korvent.ini, made at the first start (owner only, 0600) and kept across starts. Whoever
// holds it may drive the station; it is never written anywhere else, nor logged.
#include <string>
#include <string_view>

namespace tavelor {

inline constexpr const char *kWebTokenFileName = "tavelor-http.token";
inline constexpr std::size_t kWebTokenDigits = 64;

struct WebTokenResult {
  std::string token; // empty when there is none
  std::string error; // why not, naming the file
};

// Reads the folder's token, or makes it when the file is missing. A file that is not the
// user's own, can be read by others, is a link or holds no token is refused, never replaced.
WebTokenResult loadOrMakeWebToken(const std::string &folder);

// Equal texts, in a time that depends on the lengths only.
bool tokensEqual(std::string_view given, std::string_view token);

} // namespace tavelor
