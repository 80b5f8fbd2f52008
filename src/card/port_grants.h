#pragma once
// Which I/O ports the process may touch.  The kernel opens ports to a thread on request; each
// port pair is asked for once, at the first access to its first port, and a pair the kernel
// refused stays refused: asking again at every access would cost a kernel call per read of a
// valve pulse and change nothing.  The first refusal is reported, later ones are not.
#include <bitset>
#include <cstdint>
#include <functional>

namespace tavelor {

class PortGrants {
public:
  // Opens ports [first, first + count); 0 when they are open, else the errno of the refusal.
  using Opener = std::function<int(std::uint16_t first, unsigned count)>;
  using Reporter = std::function<void(std::uint16_t first, unsigned count, int error)>;

  PortGrants(Opener open, Reporter report);

  // True when `port` may be accessed; asks for its pair when it has not been asked for yet.
  bool allow(std::uint16_t port) {
    if (open_[port])
      return true;
    return !refused_[port] && openPair(port);
  }

  // A word access reaches the port and the one above it; the processor faults unless both are
  // open, and the top port has none above it.
  bool allowWord(std::uint16_t port) {
    return port != kPorts - 1 && allow(port) && allow(static_cast<std::uint16_t>(port + 1));
  }

  // True when `port` is open already; asks for nothing.
  bool isOpen(std::uint16_t port) const { return open_[port]; }

private:
  static constexpr std::size_t kPorts = 1u << 16;

  bool openPair(std::uint16_t port);

  Opener opener_;
  Reporter reporter_;
  std::bitset<kPorts> open_;
  std::bitset<kPorts> refused_;
  bool reported_ = false;
};

} // namespace tavelor
