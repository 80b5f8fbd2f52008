#pragma once
// A tool window beside the main window (the card monitor, the station window): it never takes
// the focus when it opens or refreshes, so the main window keeps its keys, and it refreshes on
// its own timer only while it can be seen: not hidden, not unmapped or minimized, not wholly
// covered.  Hidden or closed it costs nothing; shown again, it catches up at once.
#include <QTimer>
#include <QWidget>

namespace tavelor {

class WindowCoverWatch;

class ToolWindow : public QWidget {
public:
  // A tool window of `owner`, closed and destroyed with it, titled `title`.
  ToolWindow(QWidget *owner, const QString &title, int refreshMs);

  // Reads what it shows once; the timer calls it while the window can be seen.
  virtual void refresh() = 0;
  // Whether its timer runs.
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

  QTimer timer_;
  WindowCoverWatch *coverWatch_ = nullptr;
  bool covered_ = false;
  bool freshFromShow_ = false; // refreshed at the show, not yet by the timer
  bool keysTaken_ = false;
};

} // namespace tavelor
