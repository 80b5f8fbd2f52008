#include "ui/labjack_prober.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

namespace tavelor {

LabJackProber::LabJackProber(ModbusCardIo &io, QObject *parent) : QObject(parent), io_(io) {}

void LabJackProber::probe(std::uint16_t port, Answer answer) {
  // The device's answer and the end of the wait race; the first takes the answer.  Only this
  // thread touches it.
  auto pending = std::make_shared<Answer>(std::move(answer));
  QTimer::singleShot(io_.probeWait(), this, [pending] {
    if (Answer first = std::exchange(*pending, {}))
      first(false);
  });
  io_.inByteLater(port, [pending, alive = std::weak_ptr(alive_)](std::uint8_t byte) {
    // On the worker thread: the application outlives the card, the prober may not.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pending, alive, byte] {
          Answer first = std::exchange(*pending, {});
          if (first && alive.lock())
            first(byte == kCardIdentification);
        },
        Qt::QueuedConnection);
  });
}

} // namespace tavelor
