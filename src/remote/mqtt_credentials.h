#pragma once
// The MQTT user name and password, read from a file that only its owner may read.
#include <optional>
#include <string>

namespace tavelor {

struct MqttCredentials {
  std::string username;
  std::string password;
};

struct MqttCredentialsResult {
  std::optional<MqttCredentials> credentials;
  std::string error; // why the file is refused; never holds the password
};

// One line, "username:password" (the password may hold ':'). Refused unless the file is a
// regular file of the program's user that neither group nor others may read or write.
MqttCredentialsResult readMqttCredentials(const std::string &path);

} // namespace tavelor
