#include "ui/tool_window.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "ui/window_cover_watch.h"

namespace tavelor {

namespace {

// The tool windows that exist, for the ticks; all on the window's thread.
std::vector<ToolWindow *> &toolWindows() {
  static std::vector<ToolWindow *> windows;
  return windows;
}

} // namespace

ToolWindow::ToolWindow(QWidget *owner, const QString &title, int refreshMs)
    : QWidget(owner, Qt::Tool | Qt::WindowDoesNotAcceptFocus), refreshMs_(refreshMs) {
  setWindowTitle(title);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  timer_.setInterval(refreshMs);
  timer_.setTimerType(Qt::PreciseTimer); // a coarse timer may come up to 5 % early
  connect(&timer_, &QTimer::timeout, this, &ToolWindow::refreshNow);
  coverWatch_ = new WindowCoverWatch(this, [this](bool covered) {
    covered_ = covered;
    followSight();
  });
  toolWindows().push_back(this);
}

ToolWindow::~ToolWindow() { std::erase(toolWindows(), this); }

void ToolWindow::cycleTicked(int periodMs) {
  // By index: a window that went during a refresh only costs another its turn at this tick.
  const std::vector<ToolWindow *> &windows = toolWindows();
  for (std::size_t i = 0; i < windows.size(); ++i)
    windows[i]->onCycleTick(periodMs);
}

void ToolWindow::onCycleTick(int periodMs) {
  if (!timer_.isActive()) // out of sight
    return;
  sinceRefreshMs_ += periodMs;
  if (sinceRefreshMs_ >= refreshMs_)
    refreshNow();
  timer_.start(); // due only once the ticks have stopped
}

void ToolWindow::refreshNow() {
  sinceRefreshMs_ = 0;
  refresh();
}

void ToolWindow::followSight() {
  const QWindow *window = windowHandle();
  const bool seen = isVisible() && window && window->isExposed() && !covered_;
  if (seen == timer_.isActive())
    return;
  if (!seen) {
    timer_.stop();
    return;
  }
  // The show has just refreshed it: once is enough.
  if (!freshFromShow_)
    refreshNow();
  freshFromShow_ = false;
  timer_.start();
}

void ToolWindow::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  refreshNow();
  freshFromShow_ = true;
  // The platform window exists from the first show on; its exposure says when the window is
  // on the screen (an unmapped or minimized window is not exposed).
  if (QWindow *window = windowHandle()) {
    window->removeEventFilter(this);
    window->installEventFilter(this);
  }
  coverWatch_->attach();
  followSight();
}

void ToolWindow::hideEvent(QHideEvent *event) {
  timer_.stop();
  QWidget::hideEvent(event);
}

void ToolWindow::setVisible(bool visible) {
  // Closed while a field of it had the keys: they go back to the main window, which the
  // platform need not pick by itself (the window is no longer active by its hide event).
  const bool hadKeys = !visible && isActiveWindow();
  QWidget::setVisible(visible);
  if (hadKeys && parentWidget() != nullptr && parentWidget()->isVisible())
    parentWidget()->activateWindow();
}

bool ToolWindow::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Expose && watched == windowHandle())
    followSight();
  return QWidget::eventFilter(watched, event);
}

void ToolWindow::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // Where the platform activates a window that asked not to be (offscreen, some compositors),
  // the activation goes straight back to the main window and its keys.
  if (event->type() == QEvent::ActivationChange && !keysTaken_ &&
      QApplication::activeWindow() == this && parentWidget())
    parentWidget()->activateWindow();
}

void ToolWindow::takeKeys() {
  keysTaken_ = true;
  // The platform window's own flag, not the widget's: changing the widget's flags would make
  // the window anew.
  if (QWindow *window = windowHandle())
    window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
  activateWindow();
}

void ToolWindow::giveKeysBack() {
  if (!keysTaken_)
    return;
  keysTaken_ = false;
  if (QWindow *window = windowHandle())
    window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
  if (QApplication::activeWindow() == this && parentWidget())
    parentWidget()->activateWindow();
}

} // namespace tavelor
