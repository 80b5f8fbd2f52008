#pragma once
// What the program does when the LabJack's link changes: one line on standard error for each
// change, and on a loss during a cycle the cycle stops as Stop does, with one message box.
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <utility>

#include "card/modbus_card_io.h"

namespace tavelor {

class Controller;
class Station;

// "Connection to the LabJack at HOST lost; the cycle was stopped."
QString labJackLostText(const QString &host);
// "Connection to the Modbus device at WHERE lost; the cycle was stopped."
QString modbusLostText(const QString &where);

class LabJackLinkWatch : public QObject {
  Q_OBJECT
public:
  using Report = std::function<void(const std::string &line)>;

  // `card` names the card in the run record ("labjack:HOST:PORT").
  LabJackLinkWatch(QString host, Report report, std::string card = {}, QObject *parent = nullptr);

  // The controller whose cycle a loss stops and the station that notes each change; until
  // then (and after nullptrs) a change only gives its line.  The station may be absent.
  void attach(Controller *controller, Station *station = nullptr);

  // The loss's message in place of the LabJack's, for a device by its map.
  void setLostText(QString text) { lostText_ = std::move(text); }

  // From any thread (the card's worker): the line at once, the rest on the window's thread.
  void post(const LinkEvent &event);

private:
  void handle(LinkChange change, const std::string &line);

  QString lostText_;
  Report report_;
  std::string card_;
  Controller *controller_ = nullptr;
  Station *station_ = nullptr;
};

} // namespace tavelor
