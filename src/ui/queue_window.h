#pragma once
// The queue window: the run queue's state, its entries with the present one marked, and the
// operator's Start, Pause, Resume, Skip and Clear.  A tool window that never takes the focus,
// like the station window; it has no timer: it looks again when the queue tells it changed,
// and sets a text only when it differs from the one shown.
#include <QWidget>

#include <array>
#include <string>

#include "station/run_queue.h"

class QLabel;
class QPushButton;

namespace tavelor {

class QueueWindow : public QWidget {
  Q_OBJECT

public:
  // A tool window of `owner`, closed and destroyed with it.
  QueueWindow(RunQueue &queue, QWidget *owner);

  // The queue changed: what differs is shown.
  void queueChanged();
  int textsSet() const { return textsSet_; }

protected:
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void act(std::string (RunQueue::*operation)());
  void showText(QLabel *label, std::string &shown, std::string text);

  RunQueue &queue_;
  QLabel *state_ = nullptr;
  QLabel *entries_ = nullptr;
  QLabel *refusal_ = nullptr;
  std::string stateShown_, entriesShown_, refusalShown_;
  std::array<QPushButton *, 5> buttons_{};
  int textsSet_ = 0;
};

} // namespace tavelor
