/*
 * Shows the state and entries of a run queue and turns the operator's clicks into queue
 * operations. queueChanged() reads the queue's contents and formats them; a click runs an
 * operation and puts the text it returns into the refusal label. The click handlers do not redraw
 * the state or the entries themselves: those follow with the next queueChanged(). Both paths end
 * in showText(), which remembers each label's last text. The window keeps a reference to the
 * queue, so the queue has to live as long as the window is in use.
 */
#include "ui/queue_window.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "station/queue_file.h"

namespace tavelor {
namespace {

// One button: its caption, its object name and the queue operation it runs. A null operation
// stands for Pause, which needs an argument and so does not fit the pointer's signature.
struct Action {
  const char *text;
  const char *name;
  std::string (RunQueue::*operation)();
};

std::string pauseByOperator(RunQueue &queue) { return queue.pause("operator"); }

} // namespace

QueueWindow::QueueWindow(RunQueue &queue, QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::WindowDoesNotAcceptFocus), queue_(queue) {
  setWindowTitle(QStringLiteral("Queue"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  auto *layout = new QVBoxLayout(this);
  state_ = new QLabel;
  state_->setObjectName(QStringLiteral("queueState"));
  entries_ = new QLabel;
  entries_->setObjectName(QStringLiteral("queueEntries"));
  entries_->setTextFormat(Qt::PlainText);
  entries_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  refusal_ = new QLabel;
  refusal_->setObjectName(QStringLiteral("queueRefusal"));
  refusal_->setTextFormat(Qt::PlainText);
  // Room for the longest state and a few entries from the start: a new text never resizes
  // the window.
  const int line = fontMetrics().height();
  // The minimum width is measured from a sample text in the window's font, so it follows the font
  // instead of a fixed pixel count.
  state_->setMinimumWidth(
      fontMetrics().horizontalAdvance(QStringLiteral("interrupted at entry 10")));
  entries_->setMinimumSize(fontMetrics().horizontalAdvance(QString(48, QLatin1Char('M'))),
                           line * 6);
  layout->addWidget(state_);
  layout->addWidget(entries_, 1);
  auto *row = new QHBoxLayout;
  // The order here is the order of the buttons in the row, and the loop takes as many entries as
  // buttons_ has places, so the two must grow together.
  const Action actions[] = {{"Start", "queueStart", &RunQueue::start},
                            {"Pause", "queuePause", nullptr},
                            {"Resume", "queueResume", &RunQueue::resume},
                            {"Skip", "queueSkip", &RunQueue::skip},
                            {"Clear", "queueClear", &RunQueue::clear}};
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    auto *b = new QPushButton(QString::fromLatin1(actions[i].text));
    b->setObjectName(QString::fromLatin1(actions[i].name));
    b->setFocusPolicy(Qt::NoFocus); // a click leaves the keys with the main window
    b->setAutoDefault(false);
    // Copied out for the lambda to capture by value: actions is local to the constructor and gone
    // by the time of a click.
    const auto operation = actions[i].operation;
    connect(b, &QPushButton::clicked, this, [this, operation] {
      if (operation)
        act(operation);
      else
        showText(refusal_, refusalShown_, pauseByOperator(queue_));
    });
    row->addWidget(b);
    buttons_[i] = b;
  }
  layout->addLayout(row);
  layout->addWidget(refusal_);
  queueChanged();
}

// The returned text replaces the last one even when it is empty, so an operation that returns
// nothing to say clears an older refusal.
void QueueWindow::act(std::string (RunQueue::*operation)()) {
  showText(refusal_, refusalShown_, (queue_.*operation)());
}

// Compares with the stored copy instead of asking the label, and counts in textsSet_ just the
// texts that really changed.
void QueueWindow::showText(QLabel *label, std::string &shown, std::string text) {
  if (text == shown)
    return;
  shown = std::move(text);
  label->setText(QString::fromStdString(shown));
  ++textsSet_;
}

void QueueWindow::queueChanged() {
  const QueueContents &c = queue_.contents();
  showText(state_, stateShown_, queueStateText(c));
  std::string lines;
  // The present entry is marked unless the queue is idle: with current at 1 in any other state,
  // the second line starts with "> " and the others with blanks. When idle, current is ignored.
  for (std::size_t i = 0; i < c.entries.size(); ++i)
    lines += (c.state != QueueState::kIdle && i == c.current ? "> " : "   ") +
             queueEntryLine(i, c.entries[i]) + "\n";
  // Drops the last line break, which would show as an empty line. An empty queue has none, and
  // pop_back() on an empty string is undefined.
  if (!lines.empty())
    lines.pop_back();
  showText(entries_, entriesShown_, std::move(lines));
}

void QueueWindow::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // A platform that activates it all the same (offscreen, some compositors): the keys go
  // back to the main window at once.
  if (event->type() == QEvent::ActivationChange && QApplication::activeWindow() == this &&
      parentWidget())
    parentWidget()->activateWindow();
}

void QueueWindow::showEvent(QShowEvent *event) {
  // Brings the texts up to date before the window appears.
  queueChanged();
  QWidget::showEvent(event);
}

} // namespace tavelor
