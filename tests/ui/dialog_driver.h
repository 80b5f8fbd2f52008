#pragma once
// Driving a template dialog from inside its own loop: arm the driver, then run the code that
// opens the dialog. A dialog the driver leaves open is cancelled, and a modal that is no
// template dialog is closed, so that a failing test never hangs.
#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "modal_helpers.h"
#include "ui/dialog_template.h"

namespace tavelor::test {

inline std::shared_ptr<bool> whenTemplateDialog(std::function<void(TemplateDialog &)> drive) {
  return whenModal([drive = std::move(drive)](QWidget *modal) {
    auto *dialog = qobject_cast<TemplateDialog *>(modal);
    if (dialog == nullptr) {
      ADD_FAILURE() << "not a template dialog: " << modal->metaObject()->className();
      modal->close();
      return;
    }
    // The offscreen platform has no window manager to activate the dialog.
    QApplication::setActiveWindow(dialog);
    drive(*dialog);
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog was left open";
      dialog->reject();
    }
  });
}

// Chooses `command` and drives the dialog it opens.
inline void withTemplateDialog(QAction *command, std::function<void(TemplateDialog &)> drive) {
  auto ran = whenTemplateDialog(std::move(drive));
  command->trigger();
  EXPECT_TRUE(*ran) << "no dialog for " << command->text().toStdString();
}

} // namespace tavelor::test
