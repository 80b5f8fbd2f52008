/*
 * Reads and sets the calling thread's capabilities through the raw capget and capset system calls,
 * and words the messages about ports that cannot be opened. confineToRawIo leaves the raw I/O bit
 * in the permitted set, and a RawIoRaised object lifts it from there into the effective set until
 * its own end. The describe functions ask the kernel nothing: they choose their text from the
 * values passed in, such as those kernelLockdown and programPath return.
 */
#include "card/raw_io_capability.h"

#include "card/card_addresses.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tavelor {

// The header spells the number out without including the kernel's header; the build stops here if
// the two ever differ.
static_assert(kRawIoCapability == CAP_SYS_RAWIO);

namespace {

using CapData = std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3>;

// The kernel passes each 64-bit set as two 32-bit halves. The high half is widened before the
// shift, since shifting a 32-bit value by 32 is undefined.
std::uint64_t join(std::uint32_t low, std::uint32_t high) {
  return static_cast<std::uint64_t>(high) << 32 | low;
}

std::uint32_t lowHalf(std::uint64_t bits) { return static_cast<std::uint32_t>(bits); }
std::uint32_t highHalf(std::uint64_t bits) { return static_cast<std::uint32_t>(bits >> 32); }

__user_cap_header_struct header() {
  // pid 0: the calling thread.
  return {_LINUX_CAPABILITY_VERSION_3, 0};
}

// A single quote cannot stand inside single quotes, so each one closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string quotedForShell(const std::string &text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// The end of the range is inclusive: first 0x300 with count 2 gives "ports 0x300-0x301".
std::string portRange(std::uint16_t first, unsigned count) {
  char text[32];
  if (count <= 1)
    std::snprintf(text, sizeof text, "port 0x%X", first);
  else
    std::snprintf(text, sizeof text, "ports 0x%X-0x%X", first,
                  static_cast<unsigned>(first + count - 1));
  return text;
}

} // namespace

std::optional<CapabilitySets> threadCapabilities() {
  __user_cap_header_struct head = header();
  CapData data{};
  if (syscall(SYS_capget, &head, data.data()) != 0)
    return std::nullopt;
  // data[0] carries capabilities 0 to 31 and data[1] those from 32 up, so bit 17 comes from the
  // first.
  return CapabilitySets{join(data[0].effective, data[1].effective),
                        join(data[0].permitted, data[1].permitted),
                        join(data[0].inheritable, data[1].inheritable)};
}

// capset replaces all three sets at once, so a caller changing one bit has to start from the sets
// the thread holds now.
bool setThreadCapabilities(const CapabilitySets &sets) {
  __user_cap_header_struct head = header();
  CapData data{};
  data[0] = {lowHalf(sets.effective), lowHalf(sets.permitted), lowHalf(sets.inheritable)};
  data[1] = {highHalf(sets.effective), highHalf(sets.permitted), highHalf(sets.inheritable)};
  return syscall(SYS_capset, &head, data.data()) == 0;
}

// prctl answers 1 for set, 0 for not set and -1 on an error, so a kernel without ambient
// capabilities counts as not set.
bool rawIoAmbient() {
  return prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, kRawIoCapability, 0, 0) == 1;
}

bool confineToRawIo() {
  // Kernels without ambient capabilities answer EINVAL: then there is nothing to clear.
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
    return false;
  const auto now = threadCapabilities();
  if (!now)
    return false;
  // Masking the present permitted set asks for no bit the thread lacks. Permitted 0x20001 becomes
  // 0x20000; without the raw I/O bit it becomes 0, and the call can still succeed.
  return setThreadCapabilities({0, now->permitted & kRawIoBit, 0});
}

RawIoRaised::RawIoRaised() {
  const auto now = threadCapabilities();
  // Nothing is changed without the permitted bit, and raised_ stays false so that the destructor
  // leaves the sets alone too.
  if (!now || (now->permitted & kRawIoBit) == 0)
    return;
  CapabilitySets raised = *now;
  raised.effective |= kRawIoBit;
  raised_ = setThreadCapabilities(raised);
}

RawIoRaised::~RawIoRaised() {
  if (!raised_)
    return;
  const int saved = errno; // the caller reads the errno of the call made while raised
  // The sets are read afresh, so other changes made since the constructor survive. This must run
  // on the thread that raised the bit, as both calls act on the calling thread.
  if (auto now = threadCapabilities()) {
    now->effective &= ~kRawIoBit;
    setThreadCapabilities(*now);
  }
  errno = saved;
}

// The file lists the modes with the active one in brackets: "none [integrity] confidentiality"
// gives "integrity". Without an opening bracket the second find starts at npos and finds nothing
// either.
std::string selectedLockdown(std::string_view fileText) {
  const auto open = fileText.find('[');
  const auto close = fileText.find(']', open);
  if (open == std::string_view::npos || close == std::string_view::npos)
    return {};
  const std::string_view mode = fileText.substr(open + 1, close - open - 1);
  return mode == "none" ? std::string() : std::string(mode);
}

std::string kernelLockdown() {
  std::FILE *file = std::fopen("/sys/kernel/security/lockdown", "r");
  if (!file)
    return {};
  char text[128] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  return selectedLockdown(std::string_view(text, n));
}

std::string programPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  // readlink adds no terminator and cuts a long path silently, so a completely filled buffer
  // counts as a failure and the bare name is used.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path)
    return "tavelor";
  return std::string(path, static_cast<std::size_t>(n));
}

std::string describePortRefusal(const PortRefusal &r) {
  std::string line = "tavelor: no access to the card's I/O " + portRange(r.first, r.count) + ": ";
  // The order of the cases matters: lockdown is tested before the capability, because granting the
  // capability would not help while the kernel is locked down.
  if (r.error == ENOSYS) {
    line += "this kernel gives programs no port access (ioperm is not available); the card "
            "needs an x86 kernel with I/O port permissions, tavelor-sim runs without one";
  } else if (r.error == EPERM && !r.lockdown.empty()) {
    line += "the kernel is in lockdown (" + r.lockdown +
            "), which forbids direct port access; start a kernel without lockdown (for "
            "instance with Secure Boot off) to use the card";
  } else if (r.error == EPERM && !r.capabilityHeld) {
    // The +p grants the permitted set only, which is all RawIoRaised needs to raise the bit.
    line += "the program lacks the CAP_SYS_RAWIO capability; grant it with: sudo setcap "
            "cap_sys_rawio+p " +
            quotedForShell(r.program);
  } else if (r.error == EPERM) {
    line += "the kernel refused although the program holds CAP_SYS_RAWIO, as it does inside "
            "a user namespace (a rootless container); start tavelor outside it";
  } else {
    line += std::string("ioperm failed: ") + std::strerror(r.error);
  }
  return line;
}

std::string describeForeignAddress(std::uint16_t address) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%X", address);
  std::string line = std::string("tavelor: no card can be at address ") + text +
                     ": the card's ports are opened only at its own addresses";
  const char *separator = " ";
  for (const std::uint16_t allowed : kCardAddresses) {
    std::snprintf(text, sizeof text, "%s0x%X", separator, allowed);
    line += text;
    // The separator is chosen for the next address: after the last but one it is " and ", so three
    // entries read "A, B and C". This needs at least two addresses in the list, all different,
    // since the place is found by value.
    separator = allowed == kCardAddresses[kCardAddresses.size() - 2] ? " and " : ", ";
  }
  return line + "; choose one with Setup, Interface setup";
}

} // namespace tavelor
