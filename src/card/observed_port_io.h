#pragma once
// A PortIo that passes each raw access on to the card behind it, unchanged, and tells a
// listener of it as it happens (a read with the value the card answered).  The trace and the
// card monitor hang on it, whichever card is behind: the ports, a LabJack, the simulated card.
#include <functional>

#include "card/access_entry.h"
#include "card/port_io.h"

namespace tavelor {

class ObservedPortIo final : public PortIo {
public:
  using Listener = std::function<void(const AccessEntry &)>;

  explicit ObservedPortIo(PortIo &card) : card_(card) {}

  void outWord(std::uint16_t port, std::uint16_t value) override;
  void outByte(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t inByte(std::uint16_t port) override;

  // Hears every access, read by read, each with a count of 1; none: nobody listens.
  void setListener(Listener listener) { listener_ = std::move(listener); }

private:
  void tell(AccessKind kind, std::uint16_t port, std::uint16_t value) {
    if (!listener_)
      return;
    // Rewritten only when it changes: a listener that reads an entry just written piece by
    // piece waits on the store, a delay each of a pulse's 1001 reads would pay.
    if (told_.kind != kind || told_.port != port || told_.value != value)
      told_ = {kind, port, value, 1};
    listener_(told_);
  }

  PortIo &card_;
  Listener listener_;
  AccessEntry told_{AccessKind::kOutWord, 0, 0, 1};
};

} // namespace tavelor
