#pragma once
// The main window's 35 child controls, built from the control table in creation order at
// their pixel positions. A push button's click (its id) and an edit field's report (962 to 967)
// come out as command(id), a click on a radio as radioClicked(id).
#include <QObject>

#include <vector>

class QLabel;
class QPushButton;
class QWidget;

namespace tavelor {

class CommandLineEdit;
class DescriptionEdit;
class RadioGroup;

class MainControls : public QObject {
  Q_OBJECT

public:
  // The controls become children of `clientArea` (this object too, so it goes with them).
  MainControls(QWidget *clientArea, int screenWidth);

  // By creation order, 0 to 34; nullptr outside.
  QWidget *control(int index) const;
  int count() const { return static_cast<int>(controls_.size()); }
  // By identifier; nullptr for an unknown id and for -1.
  QWidget *byId(int id) const;

  QLabel *statusText = nullptr;
  QLabel *currentTimeText = nullptr;
  QPushButton *runButton = nullptr;
  QPushButton *stopButton = nullptr;
  QPushButton *nextSpeedButton = nullptr;
  QPushButton *fastButton = nullptr;
  QPushButton *valve1NextButton = nullptr;
  QPushButton *valve2NextButton = nullptr;
  RadioGroup *rotationGroup = nullptr;
  RadioGroup *directionGroup = nullptr;
  CommandLineEdit *cycleEdit = nullptr;
  CommandLineEdit *valve1Edit = nullptr;
  CommandLineEdit *valve2Edit = nullptr;
  CommandLineEdit *pumpEdit = nullptr;
  CommandLineEdit *speedEdit = nullptr;
  DescriptionEdit *descriptionEdit = nullptr;

signals:
  void command(int id);
  // A click on one of the radios (204 to 207); the controller decides the checks.
  void radioClicked(int radioId);

private:
  std::vector<QWidget *> controls_;
  std::vector<int> ids_;
};

} // namespace tavelor
