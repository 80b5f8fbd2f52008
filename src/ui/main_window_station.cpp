// The station window of the main window: opened from Setup, fed from the Station.
#include "station/station.h"
#include "ui/main_window.h"
#include "ui/station_window.h"

namespace tavelor {

void MainWindow::setStation(Station *station) {
  station_ = station;
  // With no station left there is nothing to show, so the window goes too, and the null pointer
  // lets showStation() build a new one later. A change from one station to another keeps the
  // window, because its callbacks read station_ at each call.
  if (station == nullptr && stationWindow_ != nullptr) {
    delete stationWindow_;
    stationWindow_ = nullptr;
  }
}

void MainWindow::setCardPositions(std::function<ValvePositions()> source) {
  cardPositions_ = std::move(source);
  if (stationWindow_ != nullptr)
    stationWindow_->setCardPositions(cardPositions_);
}

void MainWindow::showStation() {
  if (station_ == nullptr)
    return;
  // An existing window is shown again instead of rebuilt, so the connections below are made once
  // for each window.
  if (stationWindow_ != nullptr) {
    stationWindow_->show();
    return;
  }
  stationWindow_ = openStationWindow(
      [this](StationSnapshot &snapshot) {
        if (station_ != nullptr)
          station_->fillSnapshot(snapshot);
      },
      this, cardPositions_);
  // The valve number arrives counted from 1: the window adds 1 to its array index before it emits.
  connect(stationWindow_, &StationWindow::valvePositionSet, this, [this](int valve, int position) {
    if (station_ != nullptr)
      station_->setValvePosition(valve, position);
  });
  connect(stationWindow_, &StationWindow::valvePositionCountSet, this,
          [this](int valve, int positions) {
            if (station_ != nullptr)
              station_->setValvePositionCount(valve, positions);
          });
  connect(stationWindow_, &StationWindow::totalVolumeReset, this, [this] {
    if (station_ != nullptr)
      station_->resetTotalVolume();
  });
}

} // namespace tavelor
