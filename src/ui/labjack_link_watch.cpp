#include "ui/labjack_link_watch.h"

#include <utility>

#include "model/ids.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

namespace tavelor {

QString labJackLostText(const QString &host) {
  return QStringLiteral("Connection to the LabJack at %1 lost; the cycle was stopped.").arg(host);
}

LabJackLinkWatch::LabJackLinkWatch(QString host, Report report, QObject *parent)
    : QObject(parent), host_(std::move(host)), report_(std::move(report)) {}

void LabJackLinkWatch::attach(MainWindow *window) { window_ = window; }

void LabJackLinkWatch::post(const LinkEvent &event) {
  if (report_)
    report_(event.line);
  if (event.change != LinkChange::kLost)
    return;
  QMetaObject::invokeMethod(
      this, [this, change = event.change] { handle(change); }, Qt::QueuedConnection);
}

void LabJackLinkWatch::handle(LinkChange change) {
  if (change != LinkChange::kLost || !window_ || window_->controller().runState() != kCycleRunning)
    return;
  window_->command(id::kStop, CommandSource::kMenu);
  emit cycleStoppedOnLoss();
  showMessageBox(window_, QString(), labJackLostText(host_), QMessageBox::Warning);
}

} // namespace tavelor
