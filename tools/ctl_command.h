#pragma once
// tavelor-ctl: the command line turned into one request, and its answer into text.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavelor {

inline constexpr int kCtlOk = 0;
inline constexpr int kCtlRefused = 1;
inline constexpr int kCtlUsage = 2;    // also: no program running there
inline constexpr int kCtlNoAnswer = 3; // the program took the request but did not answer in time

struct CtlRequest {
  std::string command; // the tavelor-ctl command word ("status", "select", ...)
  std::string method;  // the request's method
  nlohmann::json params;
  bool json = false;
  std::string folder = ".";
  std::string station;     // --station: the service's socket instead of the folder's
  int timeoutSeconds = 10; // how long a request waits for its answer
  bool help = false;
  bool version = false;
};

struct CtlParse {
  std::optional<CtlRequest> request;
  std::string error;      // why not
  int status = kCtlUsage; // kCtlRefused for an operand the program could not take
};

CtlParse parseCtlArguments(const std::vector<std::string> &args);
// An operand as a request carries a text (UTF-8 of the stored Latin-1 bytes); nothing when it
// holds a character that has no 8-bit code.
std::optional<std::string> ctlOperandText(const std::string &arg);
const char *ctlUsage();

// Prints a successful result as the command shows it; the exit code.
int printCtlResult(const CtlRequest &request, const nlohmann::json &result, std::ostream &out,
                   std::ostream &err);

// The whole program after main(): connects, asks, prints; returns the exit code.
int runCtl(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace tavelor
