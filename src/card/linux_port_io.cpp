#include "card/linux_port_io.h"

#include <sys/io.h>

#include <cerrno>

#include "card/card_addresses.h"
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

bool LinuxPortIo::cardPair(std::optional<std::uint16_t> card, std::uint16_t address) {
  if (card)
    return grants_.allowWord(*card); // the card's two ports, opened together
  if (!foreignReported_ && reporter_) {
    foreignReported_ = true;
    reporter_(describeForeignAddress(address));
  }
  return false;
}

// Each access goes only where the card has that register: the DAC word at a base, the
// control byte at base+1, reads at either (the identification, the valve pulse's waits).
// A read at base+1 never opens the pair: the pulse reads a card already written, and a
// stored address one above a card's base must not probe that card's control register.
void LinuxPortIo::outWord(std::uint16_t port, std::uint16_t value) {
  const auto card = cardAddressHolding(port);
  if (cardPair(card == port ? card : std::nullopt, port))
    outw(value, port);
}

void LinuxPortIo::outByte(std::uint16_t port, std::uint8_t value) {
  const auto base = static_cast<std::uint16_t>(port - 1);
  const auto card = cardAddressHolding(port);
  if (cardPair(card == base ? card : std::nullopt, base))
    outb(value, port);
}

std::uint8_t LinuxPortIo::inByte(std::uint16_t port) {
  const auto card = cardAddressHolding(port);
  if (card && *card != port)
    return grants_.isOpen(port) ? inb(port) : kNoAnswer;
  return cardPair(card, port) ? inb(port) : kNoAnswer;
}

} // namespace tavelor
