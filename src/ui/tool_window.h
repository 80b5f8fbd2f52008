#pragma once
// A tool window beside the main window (the card monitor, the station window): it never takes
// the focus when it opens or refreshes, so the main window keeps its keys, and it refreshes only
// while it can be seen: not hidden, not unmapped or minimized, not wholly covered.  Hidden or
// closed it costs nothing; shown again, it catches up at once.
//
// While a cycle runs, the program hands every tick to the tool windows once the tick's card
// work is done, and a window in sight refreshes from the tick at which its refresh is due: the
// program then wakes once per tick for the cycle and every window together.  The window's own
// timer is restarted at every tick, so it comes only once the ticks have stopped.
#include <QTimer>
#include <QWidget>

namespace tavelor {

class WindowCoverWatch;

class ToolWindow : public QWidget {
public:
  // A tool window of `owner`, closed and destroyed with it, titled `title`.
  ToolWindow(QWidget *owner, const QString &title, int refreshMs);
  ~ToolWindow() override;

  // The cycle has ticked, `periodMs` after its tick before: every tool window in sight hears
  // it, and refreshes once `refreshMs` have gone by since its last refresh.
  static void cycleTicked(int periodMs);

  // Reads what it shows once; the ticks or the timer call it while the window can be seen.
  virtual void refresh() = 0;
  // Whether it refreshes (from the ticks or from its timer).
  bool refreshing() const { return timer_.isActive(); }

  // A field of the window is edited: the window takes the keys while it is, and gives them
  // back to the main window afterwards.
  void takeKeys();
  void giveKeysBack();
  bool hasKeys() const { return keysTaken_; }

  void setVisible(bool visible) override;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Starts or stops the timer as the window comes into sight or leaves it.
  void followSight();
  void refreshNow();
  void onCycleTick(int periodMs);

  QTimer timer_;
  int refreshMs_;
  int sinceRefreshMs_ = 0; // of ticks heard since the last refresh
  WindowCoverWatch *coverWatch_ = nullptr;
  bool covered_ = false;
  bool freshFromShow_ = false; // refreshed at the show, not yet by the timer
  bool keysTaken_ = false;
};

} // namespace tavelor
