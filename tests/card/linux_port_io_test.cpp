// Reaching the card's real ports: which pairs are asked for and when, what the operator is told
// when the kernel refuses, and CAP_SYS_RAWIO held in the permitted set alone.  Whatever touches
// the thread's capabilities runs in a child process, so the result does not depend on who runs
// the tests, and no test ever reaches a real port.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "card/card_addresses.h"
#include "card/interface_card.h"
#include "card/port_grants.h"
#include "card/raw_io_capability.h"

#if defined(__x86_64__) || defined(__i386__)
#include "card/linux_port_io.h"
#endif

namespace tavelor {
namespace {

struct OpenCall {
  std::uint16_t first;
  unsigned count;
  friend bool operator==(const OpenCall &, const OpenCall &) = default;
};

void PrintTo(const OpenCall &c, std::ostream *os) { *os << c.first << "+" << c.count; }

// Runs `body` in a child process; the child's failure text, if any, is the test's failure.
void inChild(const std::function<std::string()> &body) {
  EXPECT_EXIT(
      {
        const std::string failure = body();
        std::fputs(failure.c_str(), stderr);
        std::_Exit(failure.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

std::string expectSets(const char *when, std::uint64_t effective, std::uint64_t permitted) {
  const auto sets = threadCapabilities();
  if (!sets)
    return std::string(when) + ": capget failed\n";
  if (sets->effective != effective || sets->permitted != permitted || sets->inheritable != 0)
    return std::string(when) + ": effective " + std::to_string(sets->effective) + ", permitted " +
           std::to_string(sets->permitted) + ", inheritable " + std::to_string(sets->inheritable) +
           "\n";
  return {};
}

// Drops CAP_SYS_RAWIO from every set of this thread, as a program without the file capability.
bool dropRawIo() {
  auto sets = threadCapabilities();
  if (!sets)
    return false;
  sets->effective &= ~kRawIoBit;
  sets->permitted &= ~kRawIoBit;
  sets->inheritable &= ~kRawIoBit;
  return setThreadCapabilities(*sets);
}

TEST(PortGrants, AsksOncePerPairAndNeverAgainAfterARefusal) {
  std::vector<OpenCall> calls;
  std::vector<OpenCall> reports;
  int answer = 0;
  PortGrants grants(
      [&](std::uint16_t first, unsigned count) {
        calls.push_back({first, count});
        return answer;
      },
      [&](std::uint16_t first, unsigned count, int error) {
        EXPECT_EQ(error, EPERM);
        reports.push_back({first, count});
      });

  // The card's base opens with the control register above it.
  EXPECT_TRUE(grants.allow(0x23A));
  EXPECT_TRUE(grants.allow(0x23B));
  EXPECT_TRUE(grants.allow(0x23A));
  // Below an open port only the port itself is asked for; the top port has no neighbour.
  EXPECT_TRUE(grants.allow(0x239));
  EXPECT_TRUE(grants.allow(0xFFFF));
  EXPECT_EQ(calls, (std::vector<OpenCall>{{0x23A, 2}, {0x239, 1}, {0xFFFF, 1}}));
  // A word needs the port above too: at a base one above an open pair, and never at the top.
  calls.clear();
  EXPECT_TRUE(grants.allowWord(0x23A));
  EXPECT_TRUE(grants.allowWord(0x23B));
  EXPECT_FALSE(grants.allowWord(0xFFFF));
  EXPECT_EQ(calls, (std::vector<OpenCall>{{0x23C, 2}}));
  EXPECT_TRUE(reports.empty());

  // Refused: reported once, and neither that pair nor its second port is asked again.
  calls.clear();
  answer = EPERM;
  EXPECT_FALSE(grants.allow(0x282));
  EXPECT_FALSE(grants.allow(0x283));
  EXPECT_FALSE(grants.allow(0x282));
  EXPECT_FALSE(grants.allow(0x300));
  EXPECT_TRUE(grants.allow(0x23B));
  EXPECT_EQ(calls, (std::vector<OpenCall>{{0x282, 2}, {0x300, 2}}));
  EXPECT_EQ(reports, (std::vector<OpenCall>{{0x282, 2}}));
}

TEST(PortRefusal, SaysWhyAndWhatToDo) {
  struct Case {
    int error;
    bool held;
    const char *lockdown;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {EPERM,
       false,
       "",
       {"ports 0x23A-0x23B: ", "lacks the CAP_SYS_RAWIO capability",
        "sudo setcap cap_sys_rawio+p '/opt/it'\\''s/tavelor'"}},
      {EPERM, false, "integrity", {"lockdown (integrity)", "without lockdown"}},
      {EPERM, true, "confidentiality", {"lockdown (confidentiality)"}},
      {EPERM, true, "", {"holds CAP_SYS_RAWIO", "user namespace"}},
      {ENOSYS, false, "", {"no port access", "tavelor-sim"}},
      {EINVAL, true, "", {"ioperm failed: Invalid argument"}},
  };
  for (const Case &c : cases) {
    const std::string line =
        describePortRefusal({0x23A, 2, c.error, c.held, c.lockdown, "/opt/it's/tavelor"});
    EXPECT_EQ(line.rfind("tavelor: no access to the card's I/O ", 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    for (const std::string &part : c.says)
      EXPECT_NE(line.find(part), std::string::npos) << line << "\n  lacks: " << part;
  }
  EXPECT_NE(describePortRefusal({0xFFFF, 1, EPERM, false, "", "t"}).find("port 0xFFFF: "),
            std::string::npos);
}

TEST(PortRefusal, ReadsTheSelectedLockdownMode) {
  const std::pair<const char *, const char *> cases[] = {
      {"none [integrity] confidentiality\n", "integrity"},
      {"none integrity [confidentiality]\n", "confidentiality"},
      {"[none] integrity confidentiality\n", ""},
      {"", ""},
      {"integrity confidentiality", ""},
      {"none [integrity", ""},
  };
  for (const auto &[text, mode] : cases)
    EXPECT_EQ(selectedLockdown(text), mode) << text;
}

TEST(RawIoCapability, ConfinedToThePermittedSetAndRaisedOnlyForItsScope) {
  inChild([] {
    const auto before = threadCapabilities();
    if (!before)
      return std::string("capget failed\n");
    if (!confineToRawIo())
      return std::string("confineToRawIo failed\n");
    // Whoever runs the tests: at most CAP_SYS_RAWIO remains, and only as permitted.
    const std::uint64_t kept = before->permitted & kRawIoBit;
    std::string failures = expectSets("confined", 0, kept);
    if (rawIoAmbient())
      failures += "ambient CAP_SYS_RAWIO after confining\n";
    {
      const RawIoRaised raised;
      if (raised.raised() != (kept != 0))
        failures += "raised() does not say whether it was permitted\n";
      failures += expectSets("raised", kept, kept);
    }
    failures += expectSets("lowered", 0, kept);
    // Without the capability nothing can be raised, and asking changes nothing.
    if (!dropRawIo())
      return failures + "could not drop CAP_SYS_RAWIO\n";
    {
      const RawIoRaised raised;
      if (raised.raised())
        failures += "raised a capability that is not permitted\n";
      failures += expectSets("not permitted", 0, 0);
    }
    return failures;
  });
}

#if defined(__x86_64__) || defined(__i386__)

struct PortsWithoutCard {
  std::vector<std::string> lines;
  std::vector<OpenCall> calls;
  std::vector<std::uint64_t> effectiveAtCall;
};

// A LinuxPortIo whose kernel calls are recorded; `kernel` answers them.
LinuxPortIo recordingPorts(PortsWithoutCard &seen, LinuxPortIo::Ioperm kernel) {
  return LinuxPortIo([&seen](const std::string &line) { seen.lines.push_back(line); },
                     [&seen, kernel](std::uint16_t first, unsigned count) {
                       seen.calls.push_back({first, count});
                       const auto sets = threadCapabilities();
                       seen.effectiveAtCall.push_back(sets ? sets->effective : ~0ull);
                       return kernel(first, count);
                     });
}

// Start-up as the program makes it, then a valve pulse, then a candidate in the address list.
std::string runCardWithoutAccess(PortIo &io, const PortsWithoutCard &seen) {
  std::string failures;
  InterfaceCard card{io, 0x23A};
  card.applyOutputs(kCycleRunning, kLeft, Real6::fromDouble(1.5), kModeVoltage, DeviceSettings{});
  if (probeInterface(io, 0x23A))
    failures += "the probe answered true without the ports\n";
  card.pulseValves(true, true);
  if (card.latch() != 0x03)
    failures += "the latch changed: " + std::to_string(card.latch()) + "\n";
  if (probeInterface(io, 0x282))
    failures += "the candidate's probe answered true\n";
  if (seen.lines.size() != 1)
    failures += std::to_string(seen.lines.size()) + " report lines instead of one\n";
  if (seen.calls != std::vector<OpenCall>{{0x23A, 2}, {0x282, 2}})
    failures += std::to_string(seen.calls.size()) + " kernel calls instead of 2\n";
  return failures;
}

TEST(LinuxPortIo, WithoutTheCapabilityTheCardIsAbsentAndOneLineSaysWhy) {
  inChild([] {
    if (!confineToRawIo() || !dropRawIo())
      return std::string("could not drop CAP_SYS_RAWIO\n");
    // The kernel's own ioperm: without the capability it refuses, so nothing reaches a port.
    PortsWithoutCard seen;
    LinuxPortIo io = recordingPorts(seen, LinuxPortIo::kernelIoperm);
    std::string failures = runCardWithoutAccess(io, seen);
    for (const std::string &line : seen.lines)
      if (line.find("sudo setcap cap_sys_rawio+p ") == std::string::npos &&
          line.find("lockdown") == std::string::npos &&
          line.find("no port access") == std::string::npos)
        failures += "the line does not say what to do: " + line + "\n";
    return failures + expectSets("after the accesses", 0, 0);
  });
}

TEST(LinuxPortIo, OpensOnlyTheCardsOwnPortsWhateverTheStoredAddress) {
  inChild([] {
    PortsWithoutCard seen;
    LinuxPortIo io = recordingPorts(seen, [](std::uint16_t, unsigned) { return EPERM; });
    std::string failures;
    // The keyboard controller, PCI configuration, a card's control port taken as a base, a
    // port two below a base, and both ends of the range: each is a card that does not answer.
    for (const std::uint16_t stored : {0x300, 0x64, 0xCF8, 0xCFC, 0x223, 0x220, 0x0, 0xFFFF}) {
      InterfaceCard card{io, stored};
      card.applyOutputs(kCycleRunning, kLeft, Real6::fromDouble(2.0), kModeVoltage,
                        DeviceSettings{});
      card.pulseValves(true, false);
      if (probeInterface(io, stored))
        failures += "a foreign address answered\n";
    }
    // Accesses that miss the card's registers: a word at base+1, a byte at a base.
    io.outWord(0x23B, 1);
    io.outByte(0x282, 1);
    if (!seen.calls.empty())
      failures += "the kernel was asked for " + std::to_string(seen.calls.front().first) + "\n";
    if (seen.lines.size() != 1 ||
        seen.lines[0] != "tavelor: no card can be at address 0x300: the card's ports are opened "
                         "only at its own addresses 0x222, 0x22A, 0x232, 0x23A, 0x242, 0x24A, "
                         "0x282 and 0x28A; choose one with Setup, Interface setup")
      failures += "foreign address lines: " + ::testing::PrintToString(seen.lines) + "\n";

    // Every one of the eight opens as its pair, whichever of its registers is reached first;
    // a read of base+1 alone opens nothing.
    std::vector<OpenCall> expected;
    for (const std::uint16_t address : kCardAddresses) {
      io.inByte(static_cast<std::uint16_t>(address + 1));
      const bool controlFirst = expected.size() % 2 == 1;
      if (controlFirst)
        io.outByte(static_cast<std::uint16_t>(address + 1), 0);
      else
        probeInterface(io, address);
      expected.push_back({address, 2});
    }
    if (seen.calls != expected)
      failures += "kernel calls: " + ::testing::PrintToString(seen.calls) + "\n";
    return failures;
  });
}

TEST(LinuxPortIo, RaisesTheCapabilityOnlyAroundTheKernelCall) {
  const auto sets = threadCapabilities();
  if (!sets || (sets->permitted & kRawIoBit) == 0)
    GTEST_SKIP() << "needs CAP_SYS_RAWIO in the permitted set, as the tests have when run as root";
  inChild([] {
    if (!confineToRawIo())
      return std::string("confineToRawIo failed\n");
    // A stand-in kernel that refuses: it sees the raised capability, and no port is reached.
    PortsWithoutCard seen;
    LinuxPortIo io = recordingPorts(seen, [](std::uint16_t, unsigned) { return EPERM; });
    std::string failures = runCardWithoutAccess(io, seen);
    for (const std::uint64_t effective : seen.effectiveAtCall)
      if (effective != kRawIoBit)
        failures += "effective set at the kernel call: " + std::to_string(effective) + "\n";
    if (!seen.lines.empty() &&
        seen.lines[0].find("CAP_SYS_RAWIO, as it does inside") == std::string::npos &&
        seen.lines[0].find("lockdown") == std::string::npos)
      failures += "the refusal was not told as one with the capability: " + seen.lines[0] + "\n";
    return failures + expectSets("after the accesses", 0, kRawIoBit);
  });
}

#endif

} // namespace
} // namespace tavelor
