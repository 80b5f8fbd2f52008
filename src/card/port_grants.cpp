#include "card/port_grants.h"

namespace tavelor {

PortGrants::PortGrants(Opener open, Reporter report)
    : opener_(std::move(open)), reporter_(std::move(report)) {}

bool PortGrants::openPair(std::uint16_t port) {
  // The pair is the port and the one above it, where the card's second register sits; the
  // top port has none above it, and a port above that is already open is not asked again.
  const unsigned count = port == kPorts - 1 || open_[port + 1u] ? 1 : 2;
  const int error = opener_(port, count);
  for (unsigned i = 0; i < count; ++i)
    (error == 0 ? open_ : refused_).set(port + i);
  if (error != 0 && !reported_) {
    reported_ = true;
    if (reporter_)
      reporter_(port, count, error);
  }
  return error == 0;
}

} // namespace tavelor
