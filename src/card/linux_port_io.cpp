#include "card/linux_port_io.h"

#include <sys/io.h>

#include <cerrno>

#include "card/raw_io_capability.h"

namespace tavelor {

namespace {
constexpr std::uint8_t kNoAnswer = 0xFF; // what an empty bus reads
} // namespace

int LinuxPortIo::kernelIoperm(std::uint16_t first, unsigned count) {
  return ioperm(first, count, 1) == 0 ? 0 : errno;
}

LinuxPortIo::LinuxPortIo(Reporter report, Ioperm ioperm)
    : reporter_(std::move(report)), ioperm_(std::move(ioperm)),
      grants_([this](std::uint16_t first, unsigned count) { return open(first, count); },
              [this](std::uint16_t first, unsigned count, int error) {
                refused(first, count, error);
              }) {}

int LinuxPortIo::open(std::uint16_t first, unsigned count) {
  const RawIoRaised raised;
  heldAtLastOpen_ = raised.raised();
  return ioperm_(first, count);
}

void LinuxPortIo::refused(std::uint16_t first, unsigned count, int error) {
  if (!reporter_)
    return;
  PortRefusal refusal{first, count, error, heldAtLastOpen_, {}, programPath()};
  if (error == EPERM)
    refusal.lockdown = kernelLockdown();
  reporter_(describePortRefusal(refusal));
}

void LinuxPortIo::outWord(std::uint16_t port, std::uint16_t value) {
  if (grants_.allowWord(port))
    outw(value, port);
}

void LinuxPortIo::outByte(std::uint16_t port, std::uint8_t value) {
  if (grants_.allow(port))
    outb(value, port);
}

std::uint8_t LinuxPortIo::inByte(std::uint16_t port) {
  return grants_.allow(port) ? inb(port) : kNoAnswer;
}

} // namespace tavelor
