#pragma once
// A group box of radios whose checks the program decides: the controller holds them and runs
// the group's action, and the group only shows them.  A click checks the radio clicked, clears
// its partners and reports the click.
#include <QGroupBox>
#include <QPointer>
#include <QRadioButton>

#include <vector>

namespace tavelor {

class RadioGroup : public QGroupBox {
  Q_OBJECT

public:
  RadioGroup(int id, QWidget *parent);

  int id() const { return id_; }

  // Makes `r` a member of this group. Its auto-exclusive check is turned off: the group decides.
  // The radio stays a child of its own parent; one without a parent becomes the group's child.
  void addRadio(QRadioButton *r, int radioId);

  const QRadioButton *radio(int radioId) const;

  // The one way a check changes: the radio takes `checked`; the program may check both radios
  // or clear both.  Unknown ids change nothing.
  void setRadioChecked(int radioId, bool checked);

signals:
  // A click on a member, after its checks were set.
  void radioClicked(int radioId);

private:
  struct Member {
    int id;
    QPointer<QRadioButton> button;
  };

  void onClicked(int radioId);
  QRadioButton *member(int radioId) const;

  int id_;
  std::vector<Member> members_;
};

} // namespace tavelor
