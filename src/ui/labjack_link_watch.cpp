/*
 * Turns link events of a card into a log line, a station note and, on a loss, a stop of the cycle.
 * post() reports at once in the caller's thread and queues the rest, so handle() runs from the
 * event loop of the thread this object lives in.
 */
#include "ui/labjack_link_watch.h"

#include <utility>

#include "cycle/controller.h"
#include "station/station.h"

namespace tavelor {

QString labJackLostText(const QString &host) {
  return QStringLiteral("Connection to the LabJack at %1 lost; the cycle was stopped.").arg(host);
}

QString modbusLostText(const QString &where) {
  return QStringLiteral("Connection to the Modbus device at %1 lost; the cycle was stopped.")
      .arg(where);
}

LabJackLinkWatch::LabJackLinkWatch(QString host, Report report, std::string card, QObject *parent)
    : QObject(parent), lostText_(labJackLostText(host)), report_(std::move(report)),
      card_(std::move(card)) {}

void LabJackLinkWatch::attach(Controller *controller, Station *station) {
  controller_ = controller;
  // Without a controller the station is dropped as well, so attach(nullptr, ...) detaches both.
  station_ = controller ? station : nullptr;
}

void LabJackLinkWatch::post(const LinkEvent &event) {
  if (report_)
    report_(event.line);
  if (event.change == LinkChange::kNote)
    return;
  // The change and the line are copied, since the event may be gone when the queued call runs. The
  // pointers set by attach() are read only then, so a detach in between takes effect.
  QMetaObject::invokeMethod(
      this, [this, change = event.change, line = event.line] { handle(change, line); },
      Qt::QueuedConnection);
}

void LabJackLinkWatch::handle(LinkChange change, const std::string &line) {
  if (station_) {
    // Notes never get here, so what is neither lost nor up counts as unreachable.
    const CardLink state = change == LinkChange::kLost ? CardLink::kLost
                           : change == LinkChange::kUp ? CardLink::kUp
                                                       : CardLink::kUnreachable;
    station_->noteCardLink(state, card_, line);
  }
  if (change != LinkChange::kLost || !controller_)
    return;
  controller_->stopForLostCard(lostText_.toStdString());
}

} // namespace tavelor
