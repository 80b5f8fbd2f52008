// The queue window of the main window: opened from Setup, told by the queue when it changed.
#include "ui/main_window.h"
#include "ui/queue_window.h"

namespace tavelor {

void MainWindow::setRunQueue(RunQueue *queue) {
  queue_ = queue;
  if (queue == nullptr && queueWindow_ != nullptr) {
    delete queueWindow_;
    queueWindow_ = nullptr;
  }
}

void MainWindow::queueChanged() {
  if (queueWindow_ != nullptr && queueWindow_->isVisible())
    queueWindow_->queueChanged();
}

void MainWindow::showQueue() {
  if (queue_ == nullptr)
    return;
  if (queueWindow_ == nullptr) {
    queueWindow_ = new QueueWindow(*queue_, this);
    // Beside the main window's top right, as a tool window opens.
    queueWindow_->move(frameGeometry().topRight() + QPoint(8, 0));
  }
  queueWindow_->show();
}

} // namespace tavelor
