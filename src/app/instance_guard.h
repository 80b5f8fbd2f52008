#pragma once
// What the programs do with their instance locks at start: a second `tavelor` on one card
// is refused with a message box and ends; a second program in one folder is warned and goes
// on.  A lock that cannot be taken safely gives one line on stderr and is done without.
#include <cstdint>
#include <string>

#include "app/instance_locks.h"

namespace tavelor {

struct InstanceGuard {
  InstanceLock card;   // `tavelor` only
  InstanceLock folder; // either program

  // The first program of its folder: the one that may open the folder's control socket.
  bool firstInFolder() const { return folder.held(); }
};

// False when another process drives the card: the box has been shown and the program ends.
bool guardCard(InstanceGuard &guard, const char *program, const std::string &lockFolder,
               const std::string &key, const std::string &cardName);
// Warns when another program works in `folder`; the program goes on either way, and only the
// one that holds the lock writes the state file.
void guardFolder(InstanceGuard &guard, const char *program, const std::string &folder);

} // namespace tavelor
