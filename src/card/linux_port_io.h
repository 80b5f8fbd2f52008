#pragma once
// The card's ports on x86 Linux: each of the three raw accesses is one port instruction, made
// once the kernel has opened the port to this thread (ioperm).  Opening a pair is the only
// moment that needs CAP_SYS_RAWIO, raised around that one call.  A port the kernel will not
// open reads 0xFF, as an empty bus does, and takes no writes; one line says why.
//
// The kernel opens ports per thread: every access must come from the thread that made it.
// Builds only where the processor has port I/O.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "card/port_grants.h"
#include "card/port_io.h"

namespace tavelor {

class LinuxPortIo final : public PortIo {
public:
  // The kernel's ioperm for ports [first, first + count): 0, or the errno of the refusal.
  using Ioperm = std::function<int(std::uint16_t first, unsigned count)>;
  using Reporter = std::function<void(const std::string &line)>;

  static int kernelIoperm(std::uint16_t first, unsigned count);

  explicit LinuxPortIo(Reporter report, Ioperm ioperm = kernelIoperm);
  LinuxPortIo(const LinuxPortIo &) = delete; // its grants call back into this object
  LinuxPortIo &operator=(const LinuxPortIo &) = delete;

  void outWord(std::uint16_t port, std::uint16_t value) override;
  void outByte(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t inByte(std::uint16_t port) override;

private:
  int open(std::uint16_t first, unsigned count);
  void refused(std::uint16_t first, unsigned count, int error);
  // True when the pair of `card` is open.  Without a card, the access at stored `address`
  // is refused; the first such address is named.
  bool cardPair(std::optional<std::uint16_t> card, std::uint16_t address);

  Reporter reporter_;
  Ioperm ioperm_;
  bool heldAtLastOpen_ = false;
  bool foreignReported_ = false;
  PortGrants grants_;
};

} // namespace tavelor
