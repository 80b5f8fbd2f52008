#pragma once
// SHA-256 from OpenSSL's libcrypto, for naming a folder's control socket and for chaining what
// the program writes; nothing hashed here is secret.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavelor {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
// Lower-case hexadecimal digits of the digest.
std::string sha256Hex(std::string_view bytes);

} // namespace tavelor
