#pragma once
// The card's identification read as the program asks for it.  A card on the ports answers
// before the call returns; a card over the network answers later, on the thread that asked,
// so that thread (the window's) never waits on the network.
#include <cstdint>
#include <functional>

#include "card/interface_card.h"
#include "card/port_io.h"

namespace tavelor {

class CardProber {
public:
  // Whether a card answered 0x1C.
  using Answer = std::function<void(bool answers)>;

  virtual ~CardProber() = default;
  // Calls `answer` once, at once or later on the asking thread; never once the prober is gone.
  virtual void probe(std::uint16_t port, Answer answer) = 0;
};

// One read of the port, answered before it returns: the card's access sequence as it was.
class PortProber final : public CardProber {
public:
  explicit PortProber(PortIo &io) : io_(io) {}
  void probe(std::uint16_t port, Answer answer) override { answer(probeInterface(io_, port)); }

private:
  PortIo &io_;
};

} // namespace tavelor
