#pragma once
// A group box that owns the check logic of its radios. Every change of a radio's check, by a
// click or by the program, ends in exactly one groupCommand, sent before the change returns,
// so the group's handler always runs nested inside the call that made the change.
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

  QRadioButton *radio(int radioId) const;

  // The only way the program changes a check: the radio takes `checked`, then groupCommand is
  // emitted, also when the state did not change. Unknown ids change nothing and send nothing.
  void setRadioChecked(int radioId, bool checked);

signals:
  void groupCommand(int groupId);
  // A click on a member, after its checks were set and before groupCommand.
  void radioClicked(int radioId);

private:
  struct Member {
    int id;
    QPointer<QRadioButton> button;
  };

  void onClicked(int radioId);

  int id_;
  std::vector<Member> members_;
};

} // namespace tavelor
