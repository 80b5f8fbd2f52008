#pragma once
// CAP_SYS_RAWIO as `tavelor` holds it: granted to the program file for the permitted set only,
// raised into the effective set for nothing but the kernel call that opens a port pair, and
// lowered again at once.  Capabilities belong to a thread: confine them before any other thread
// exists, and raise them on the thread that makes the card accesses.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelor {

inline constexpr int kRawIoCapability = 17; // CAP_SYS_RAWIO
inline constexpr std::uint64_t kRawIoBit = std::uint64_t{1} << kRawIoCapability;

// One bit per capability number, as the kernel numbers them.
struct CapabilitySets {
  std::uint64_t effective = 0;
  std::uint64_t permitted = 0;
  std::uint64_t inheritable = 0;
  friend bool operator==(const CapabilitySets &, const CapabilitySets &) = default;
};

// The calling thread's sets; nullopt when the kernel will not tell (errno set).
std::optional<CapabilitySets> threadCapabilities();
// False when the kernel refused (errno set); it refuses any rise beyond the permitted set.
bool setThreadCapabilities(const CapabilitySets &sets);
bool rawIoAmbient();

// Leaves the thread with at most CAP_SYS_RAWIO, in the permitted set alone: every other
// capability goes, the effective and inheritable sets are emptied and the ambient set cleared,
// so neither the window nor a program started from it holds any.  False when the kernel
// refused (errno set).
bool confineToRawIo();

// Raises CAP_SYS_RAWIO into the effective set for its own lifetime, when it is permitted.
class RawIoRaised {
public:
  RawIoRaised();
  ~RawIoRaised();
  RawIoRaised(const RawIoRaised &) = delete;
  RawIoRaised &operator=(const RawIoRaised &) = delete;
  bool raised() const { return raised_; }

private:
  bool raised_ = false;
};

// The mode that the text of the kernel's lockdown file selects ("integrity",
// "confidentiality"); empty for "none" and for a text that selects nothing.
std::string selectedLockdown(std::string_view fileText);
// The running kernel's lockdown mode; empty when there is none or the kernel does not say.
std::string kernelLockdown();

// The path of the running program, for the line that grants it the capability.
std::string programPath();

// Why the kernel refused to open ports [first, first + count), as the operator is told.
struct PortRefusal {
  std::uint16_t first = 0;
  unsigned count = 0;
  int error = 0;               // errno of the refused call
  bool capabilityHeld = false; // CAP_SYS_RAWIO was raised for the call
  std::string lockdown;        // the kernel's lockdown mode, if any
  std::string program;         // where the program file is
};

// One line, without its newline: what failed, why, and what to do.
std::string describePortRefusal(const PortRefusal &refusal);

// One line, without its newline: `address` is not one of the card's, so no port is opened.
std::string describeForeignAddress(std::uint16_t address);

} // namespace tavelor
