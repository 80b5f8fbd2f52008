#pragma once
// A valve position field of a tool window that takes typed numbers.  It never takes the keys
// by itself: a click in it lends it the keys until Enter, Esc or the operator leaves it, and
// then the main window has them again.  While it is not edited it follows the position it is
// given, so it shows where the valve stands without fighting what the operator types.
#include <QSpinBox>

namespace tavelor {

class ToolWindow;

class PositionField : public QSpinBox {
  Q_OBJECT

public:
  PositionField(ToolWindow &window, const QString &name);

  // Shows `position` of 1..`positions` when it differs from the one last followed, unless
  // the operator edits.  Only a change touches the box: a new range lays out the window and
  // stops an arrow held down.
  void follow(int position, int positions);
  bool editing() const { return editing_; }
  // The keys go back to the main window; what was typed stays.
  void finishEdit();
  // What the operator chose, typed or stepped to; the keys go back to the main window.
  int takeValue();

signals:
  // The operator pressed Enter: value() is what was typed.
  void entered();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

private:
  void startEdit();

  ToolWindow &window_;
  bool editing_ = false;
  int followed_ = -1; // none yet
};

} // namespace tavelor
