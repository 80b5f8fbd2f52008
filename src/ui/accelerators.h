#pragma once
// The main window's keyboard: the accelerator table acts for the main window's own keys only,
// and never while a modal dialog runs. Tab, Backtab and the arrow keys do not move the focus
// between the window's controls; Tab is left to the description, which takes it as text, and
// the arrows still move the caret in the edit fields.
//
// Qt also moves the focus from focusNextPrevChild; the filter keeps every key that would call it
// from the window, and the main window should still override it to return false, so that no
// other path can move the focus either.
#include <QObject>
#include <QPointer>

#include <vector>

#include "resources/main_window_resources.h"

class QKeyEvent;
class QWidget;

namespace tavelor {

class AcceleratorFilter : public QObject {
  Q_OBJECT

public:
  // Installs itself on the application; a child of `mainWindow`, it ends with the window.
  AcceleratorFilter(QWidget *mainWindow, const std::vector<AcceleratorDef> &table);
  ~AcceleratorFilter() override;

  // The command of the table entry that `e` matches, 0 if none.
  int match(const QKeyEvent &e) const;

signals:
  void command(int id);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  bool ownsTarget(QObject *watched) const;

  QPointer<QWidget> mainWindow_;
  std::vector<AcceleratorDef> table_;
};

} // namespace tavelor
