/*
 * Takes the card and folder locks into the caller's InstanceGuard and reports what each lock's
 * state means on stderr and, when another process holds it, in a message box. Only a refused card
 * lock ends the start. A lock lasts as long as the guard that owns its descriptor, so the guard
 * must live until the program is done with the card and the folder.
 */
#include "app/instance_guard.h"

#include <QMessageBox>
#include <QString>

#include <cstdio>

#include "model/message_text.h"
#include "ui/message_box.h"

namespace tavelor {

namespace {

// flockHolder gives 0 when /proc/locks lists no holder, hence the second wording.
QString processText(pid_t holder) {
  return holder > 0 ? QStringLiteral("process id %1").arg(holder)
                    : QStringLiteral("process id unknown");
}

void reportUnavailable(const char *program, const InstanceLock &lock) {
  std::fprintf(stderr, "%s: %s; going on without that lock\n", program,
               messageText(lock.problem).c_str());
}

} // namespace

bool guardCard(InstanceGuard &guard, const char *program, const std::string &lockFolder,
               const std::string &key, const std::string &cardName) {
  guard.card = lockCard(lockFolder, key);
  switch (guard.card.state) {
  case LockState::kHeld:
    if (!guard.card.problem.empty())
      reportUnavailable(program, guard.card);
    return true;
  case LockState::kUnavailable:
    // Failing to take the lock does not show that another program has it, so the start goes on.
    reportUnavailable(program, guard.card);
    return true;
  case LockState::kRefused:
    break;
  }
  std::fprintf(stderr, "%s: another Tavelor (%s) drives the card at %s; this one ends\n", program,
               processText(guard.card.holder).toUtf8().constData(), cardName.c_str());
  // One arg call fills both places in a single pass, so a "%1" inside the card name stays as
  // written.
  showMessageBox(nullptr, QString(),
                 QStringLiteral("Another Tavelor (%1) drives the card at %2.\n"
                                "Only one program may drive a card; this one ends.")
                     .arg(processText(guard.card.holder), QString::fromStdString(cardName)),
                 QMessageBox::Critical);
  return false;
}

void guardFolder(InstanceGuard &guard, const char *program, const std::string &folder) {
  // A relative folder is resolved here, against the current directory. Until this assignment
  // firstInFolder() is false, since a fresh lock starts as kUnavailable.
  guard.folder = lockFolder(folder);
  if (guard.folder.state == LockState::kUnavailable) {
    // Without the lock no program can be told first: this one writes no state file.
    std::fprintf(stderr,
                 "%s: %s; going on without that lock, and without keeping the valve positions "
                 "and volume\n",
                 program, messageText(guard.folder.problem).c_str());
    return;
  }
  // Past this test the state is kRefused.
  if (guard.folder.held())
    return;
  std::fprintf(stderr,
               "%s: another Tavelor (%s) works in this folder; this one's valve positions and "
               "volume are not kept\n",
               program, processText(guard.folder.holder).toUtf8().constData());
  showMessageBox(nullptr, QString(),
                 QStringLiteral("Another Tavelor (%1) works in this folder.\n"
                                "A Config write in either program replaces the methods the "
                                "other wrote to korvent.ini.\n"
                                "This one's valve positions and volume are not kept: only "
                                "the other writes tavelor-state.json.")
                     .arg(processText(guard.folder.holder)),
                 QMessageBox::Warning);
}

} // namespace tavelor
