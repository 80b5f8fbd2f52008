#pragma once
// The menu bar built from a menu table. Every item is a checkable action that reports its
// identifier as command(id); a check mark changes only through setChecked, never by itself
// when the item is chosen.
#include <QObject>
#include <QString>

#include <map>
#include <vector>

#include "resources/main_window_resources.h"

class QAction;
class QMenu;
class QMenuBar;

namespace tavelor {

// The items that show a check mark: rotation, direction, output mode and the method entries.
// Only they are checkable, so that no other item shows an empty box.
bool carriesCheckMark(int id);

class CommandMenu : public QObject {
  Q_OBJECT

public:
  CommandMenu(QMenuBar *bar, const std::vector<MenuPopupDef> &defs, QObject *parent);

  // nullptr for an unknown id.
  QAction *action(int id) const;

  void setChecked(int id, bool checked);
  bool isChecked(int id) const;
  void setText(int id, const QString &text);
  QString text(int id) const;

  // Puts a new item directly above the item `beforeId`, in the same popup. Refused (false)
  // when `beforeId` is unknown or `newId` is taken.
  bool insertBefore(int newId, int beforeId, const QString &text);
  // Deletes the item; an unknown id is ignored.
  void remove(int id);

  // A popup by its exact title (with its "&") or by its index from the left; nullptr if none.
  QMenu *popup(const QString &title) const;
  QMenu *popup(int index) const;

signals:
  void command(int id);

private:
  struct Item {
    QAction *action;
    QMenu *menu;
  };

  QAction *addItem(QMenu *menu, int id, const QString &text, QAction *before);

  std::vector<QMenu *> popups_;
  std::map<int, Item> items_;
};

} // namespace tavelor
