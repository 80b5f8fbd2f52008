#pragma once
// The LabJack's identification read without a wait on the window's thread: the card's worker
// reads the device, and its answer comes back to this thread as an event.  When the card's
// probe wait runs out first, the answer is that no card answers; the device's later answer
// is then dropped.
#include <QObject>

#include <memory>

#include "card/card_prober.h"
#include "card/modbus_card_io.h"

namespace tavelor {

class LabJackProber final : public QObject, public CardProber {
  Q_OBJECT
public:
  explicit LabJackProber(ModbusCardIo &io, QObject *parent = nullptr);

  void probe(std::uint16_t port, Answer answer) override;

private:
  ModbusCardIo &io_;
  // The worker's answers find the prober gone when this is (they post to the application).
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

} // namespace tavelor
