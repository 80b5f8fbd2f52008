#pragma once
// The station window: what the run has done, as the program counts it — run state, method,
// elapsed time, speed, the valves' expected positions (which the operator can correct after
// looking at a valve), the volume pumped, the record file and its newest events.
//
// It is a tool window that never takes the focus when it opens or refreshes, and it reads its
// snapshot only while shown (from the cycle's ticks, or its own timer while none runs): hidden
// or closed, it costs nothing.  Its lines are read-outs of fixed size, so a refresh repaints
// only the texts that changed and never lays the window out again.  The Set
// position fields take the keys only while the operator edits in them.
//
// Where the program can see where the valves truly stand (the simulated card), the window
// shows that beside the expected positions, and says when the two disagree.
#include "ui/tool_window.h"

#include <array>
#include <functional>
#include <vector>

#include "station/station_snapshot.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace tavelor {

class EventTable;
class PositionField;
class ReadOut;

class StationWindow : public ToolWindow {
  Q_OBJECT

public:
  static constexpr int kRefreshMs = 250;
  // Fills the snapshot; it may keep what it held from the last call and change only the rest.
  using SnapshotSource = std::function<void(StationSnapshot &)>;
  // Where the valves truly stand, counted from 1 like the expected positions.
  using CardPositionSource = std::function<ValvePositions()>;

  // A tool window of `owner`, closed and destroyed with it.
  StationWindow(SnapshotSource source, QWidget *owner);

  // Reads the snapshot once and shows it; the timer calls it while the window can be seen.
  void refresh() override;
  int refreshCount() const { return refreshes_; }
  // Shows the card's own positions from now on; none: the column is hidden.
  void setCardPositions(CardPositionSource source);

signals:
  // The operator has looked at valve 1 or 2 and says where it stands.
  void valvePositionSet(int valve, int position);
  // The valve has this many positions.
  void valvePositionCountSet(int valve, int positions);
  // After the operator confirmed it.
  void totalVolumeReset();

protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  // A line of the window.
  ReadOut *readOut(const char *name);
  // The read-outs take the sizes the layout gives them now, and keep them.
  void settleReadOuts();
  void setPosition(int valve);
  void askResetTotal();
  void showCardPositions();

  SnapshotSource source_;
  StationSnapshot snapshot_;
  std::uint64_t eventsShown_ = 0;
  int refreshes_ = 0;
  std::vector<ReadOut *> readOuts_; // every line of the window
  bool settled_ = false;            // the read-outs keep the sizes of the first show
  ReadOut *runState_ = nullptr;
  ReadOut *method_ = nullptr;
  ReadOut *elapsed_ = nullptr;
  ReadOut *speed_ = nullptr;
  ReadOut *queue_ = nullptr; // the run queue's state
  ReadOut *alarms_ = nullptr; // the active alarms
  std::array<ReadOut *, 2> position_{};
  std::array<PositionField *, 2> setTo_{};
  CardPositionSource cardSource_;
  std::array<ReadOut *, 2> cardPosition_{};
  std::array<int, 2> disagrees_{-1, -1}; // as last shown; -1: not yet
  std::array<QSpinBox *, 2> positions_{};
  ReadOut *runVolume_ = nullptr;
  ReadOut *totalVolume_ = nullptr;
  ReadOut *recordPath_ = nullptr;
  QLabel *notices_ = nullptr;
  QLabel *cardCaption_ = nullptr;
  EventTable *events_ = nullptr;
};

// Opens the station window beside `owner` without activating it.
StationWindow *openStationWindow(StationWindow::SnapshotSource source, QWidget *owner,
                                 StationWindow::CardPositionSource cardPositions = {});

} // namespace tavelor
